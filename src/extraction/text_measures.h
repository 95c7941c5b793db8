// Text measures over the parser's UTF-8, the class and id names that mark a page's parts, and
// what each tag means for the body: the small judgements the other parts of the extractor weigh.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ArticleExtractor::detail {

// The end of a sentence (for a short block that may still be body text).
bool endsSentence(char32_t c);

struct TextMeasure
{
    int weight = 0; // visible characters; a Han character counts twice (it holds about a word)
    int punct = 0;
    char32_t last = 0; // the last visible character
};

TextMeasure measure(const char *s, size_t n);

// Class and id names.
std::string lowerAscii(const char *s);
const char *attr(const GumboNode *n, const char *name);
bool positiveName(std::string_view n);
bool negativeName(std::string_view n);
bool unlikelyName(std::string_view n);
bool commentName(std::string_view n);
bool embedName(std::string_view n);
bool maybeCandidateName(std::string_view n);
// Names of a page's footer, copyright and disclaimer.
bool footerName(std::string_view n);

// Tags.
bool isInline(GumboTag t);
bool isDropped(GumboTag t);
bool isParagraph(GumboTag t);
bool isHeading(GumboTag t);
int tagScore(GumboTag t);
bool isHidden(const GumboNode *n);
bool boilerplateRole(const GumboNode *n);

} // namespace ArticleExtractor::detail
