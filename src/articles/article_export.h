// Export of articles as text files: one file per article in a chosen folder, named after the
// trimmed title with ".txt", holding the trimmed content between double quotes and a CR LF, in
// GB18030. Characters a file name cannot hold become "_"; a title that holds control characters
// gives no file; a title too long for a file name is shortened at a character boundary. Within
// one export every article gets a file of its own.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace ArticleExport {

// The longest file name, in bytes of the file system's encoding, that file systems accept.
constexpr int MaxNameBytes = 255;

// Leading and trailing blanks (spaces) removed.
QString trimBlanks(const QString &text);

// A file-system failure (an errno value) in words for the user.
QString reasonText(int code);

// Creates folder with its missing parents; false with the reason in *error when it cannot.
bool createFolder(const QString &folder, QString *error = nullptr);

// The file name for an article's title, or nothing when no file may be written for it: a
// control character (C0, DEL, C1), a bidirectional override or isolate, an unpaired surrogate,
// or the title "." or "..". Each of \ / : * ? " < > | becomes "_". A number above 1 goes before
// the suffix ("标题(2).txt"). A name longer than MaxNameBytes is cut at the last whole
// character (grapheme) that fits with the suffix.
std::optional<QString> fileName(const QString &title, int number = 1);

// The bytes of one exported article.
QByteArray fileBytes(const QString &content);

// A title as one line a user can read: control characters and bidirectional controls shown as
// escapes ("\n", "\t", "\x1b", "\u202e").
QString visibleTitle(const QString &title);

enum class Result { Written, Skipped, Failed };

// Writes one article into folder, replacing a file of the same name. Skipped for a title that
// gives no file name; Failed (with the reason in *error) when the file could not be written.
// *name receives the file name used.
Result write(const QString &folder, const QString &title, const QString &content,
             QString *error = nullptr, QString *name = nullptr);
// Writes one article under the file name given; *replaced tells whether a file of that name was
// there before.
Result writeFile(const QString &folder, const QString &name, const QString &content,
                 QString *error = nullptr, bool *replaced = nullptr);

// Removes the temporary files that an export killed in the middle left in folder; files of an
// export still running in another process are kept. Returns how many were removed.
int removeStaleTemporaries(const QString &folder);

// What becomes of a file of the folder that has the name an article's file gets: replaced, or
// kept beside the new file, which then takes the next free number ("标题(2).txt").
enum class Existing { Replace, KeepBoth };

// How many of the articles (their titles, in the order of the export) would get the name of a
// file that is in folder now: the files an export with Existing::Replace would replace.
qint64 countReplaced(const QString &folder, const QStringList &titles);

struct Failure
{
    QString title;
    QString reason;
};

// One export into one folder: cleans what an earlier killed export left there, writes the
// articles handed to it, and counts what happened to each.
class Session
{
public:
    explicit Session(const QString &folder);

    // Replace (the default) or keep the files that were in the folder before this export.
    void setExisting(Existing existing) { m_existing = existing; }

    Result add(const QString &title, const QString &content);

    // Files written: one per article written.
    qint64 written() const { return m_written; }
    // Of those, the files that replaced a file that was in the folder before this export.
    qint64 overwritten() const { return m_overwritten; }
    // The file name of the article last added.
    QString lastName() const { return m_lastName; }
    // Titles that give no file name.
    const QStringList &skipped() const { return m_skipped; }
    const QList<Failure> &failed() const { return m_failed; }

private:
    QString m_folder;
    // Names written so far, by hash: a million titles cost a few megabytes, not a hundred.
    QSet<size_t> m_names;
    qint64 m_written = 0;
    qint64 m_overwritten = 0;
    QStringList m_skipped;
    QList<Failure> m_failed;
    QString m_lastName;
    Existing m_existing = Existing::Replace;
};

} // namespace ArticleExport
