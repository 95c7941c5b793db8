// Export of articles as text files: one file per article in a chosen folder, named after the
// trimmed title with ".txt", holding the trimmed content between double quotes and a CR LF, in
// GB18030. A title that would name a path rather than a file, or that holds control characters,
// gives no file; a title too long for a file name is shortened at a character boundary.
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

// The file name for an article's title, or nothing when no file may be written for it: a path
// separator, a character file names cannot hold, a control character (C0, DEL, C1), a
// bidirectional override or isolate, an unpaired surrogate, or the title "." or "..". A name
// longer than MaxNameBytes is cut at the last whole character (grapheme) that fits with ".txt".
std::optional<QString> fileName(const QString &title);

// The bytes of one exported article.
QByteArray fileBytes(const QString &content);

// A title as one line a user can read: control characters and bidirectional controls shown as
// escapes ("\n", "\t", "\x1b", "\u202e").
QString visibleTitle(const QString &title);

enum class Result { Written, Skipped, Failed };

// Writes one article into folder, replacing a file of the same name. Skipped for a title that
// gives no file name; Failed (with the system's reason in *error) when the file could not be
// written. *name receives the file name used.
Result write(const QString &folder, const QString &title, const QString &content,
             QString *error = nullptr, QString *name = nullptr);

// Removes the temporary files that an export killed in the middle left in folder; files of an
// export still running in another process are kept. Returns how many were removed.
int removeStaleTemporaries(const QString &folder);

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

    Result add(const QString &title, const QString &content);

    // Files written (one per distinct name).
    qint64 written() const { return m_written; }
    // Articles whose file a later article of the same name replaced.
    qint64 overwritten() const { return m_overwritten; }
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
};

} // namespace ArticleExport
