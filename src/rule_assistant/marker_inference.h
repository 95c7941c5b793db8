// Finding a rule's four markers from sample pages of one site template: the samples are aligned on
// the markup they share, the varying parts give the title and the body, and for each of them the
// shortest text is chosen whose first occurrence on every sample cuts exactly that part. The
// markers are then proved with CutBetween on every sample. The samples are fetched by
// SampleFetcher (sample_fetcher.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the user knows of one sample: its title and a piece of the first and of the last sentence
// of its body. Used when the samples are too few or too alike to tell title and body apart.
struct MarkerHint
{
    int sample = 0;
    QString title;
    QString bodyFirst;
    QString bodyLast;

    bool isEmpty() const { return title.isEmpty() && bodyFirst.isEmpty() && bodyLast.isEmpty(); }
};

// One sample checked against the markers.
struct SampleCheck
{
    QString expectedTitle; // the parts found on the sample
    QString expectedBody;
    QString title; // what CutBetween gives with the markers
    QString body;
    bool known = true; // false: the sample had no part of its own to compare with (hint mode)
    bool holds = false;
    // The body was chosen with the main text found without a rule (the samples alone did not
    // decide it); the check line says so.
    bool bodyByMainText = false;
};

struct InferredMarkers
{
    bool found = false; // the four markers were chosen
    QString reason;     // why no markers, or why a sample fails (the user reads it)
    QString titleStart;
    QString titleEnd;
    QString contentStart;
    QString contentEnd;
    QList<SampleCheck> samples;
    bool bodyByMainText = false; // see SampleCheck

    // Markers were found and cut the right title and body on every sample.
    bool holdsEverywhere() const;
};

namespace MarkerInference {

// At most this many pages of the page list are fetched by the rule page.
constexpr int MaxRulePageSamples = 5;

// pages: decoded page texts (as GetHtml gives them). One is enough with a hint that names its
// title and body; without one, the page's main text found without a rule gives the hint. When
// several varying parts of similar size could be the body, the main text of the samples decides.
InferredMarkers infer(const QStringList &pages, const MarkerHint &hint = MarkerHint());

// n indexes spread evenly over 0 .. count-1, first and last included, without repeats.
QList<int> spread(int count, int n);

// A one-line account of a sample's check, for logs and standard error.
QString describe(const SampleCheck &check, int index, int bodyChars = 40);

} // namespace MarkerInference
