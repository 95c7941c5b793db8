// The vendor's update list and what the updater derives from it: the six fields, the optional
// checksum line, the textual version test, the install plan (where the file goes, what is started
// with which arguments), the progress caption with FormatSize, and the texts of the error codes.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct UpdateList
{
    // The list's exact bytes (what a signature covers) and its text.
    QByteArray bytes;
    QString TxtGet;
    // Lines 1 to 6; lines that the list does not have stay empty.
    QString TxtInfo[6];
    // Line 7 when it holds 64 hexadecimal digits (lower case), else empty.
    QString sha256;

    // GB18030 text, or UTF-8 when the bytes begin with a UTF-8 byte-order mark. Lines end at
    // CR LF or at a bare LF (lists saved on Linux).
    static UpdateList parse(const QByteArray &bytes);

    QString fileUrl() const { return TxtInfo[0]; }
    QString description() const { return TxtInfo[3]; }
    QString version() const { return TxtInfo[4]; }
    // Line 6 with spaces trimmed is exactly "True".
    bool runAfterDownload() const;
};

namespace UpdateTexts {
inline QString upToDate()
{
    return QStringLiteral("您使用的已经是最新版本无需更新");
}
inline QString waiting()
{
    return QStringLiteral("升级程序等待中...");
}
inline QString completed()
{
    return QStringLiteral("恭喜升级完成");
}
inline QString downloaded()
{
    return QStringLiteral("需要更新的文件已经下载完成！");
}
inline QString badSignature()
{
    return QStringLiteral("升级列表签名无效，已停止升级");
}
} // namespace UpdateTexts

// The installed version is older than the list's: ordinal comparison of UTF-16 code units, no
// trimming, no numbers, no case folding.
bool IsNewerVersion(const QString &installed, const QString &listVersion);

// A byte count as a short text: 1023b, 1k, 1.5M, 0.6G.
QString FormatSize(qint64 n);

// "已下载" + whole percent + "%  文件总大小：" + FormatSize(total).
QString ProgressCaption(float percent, qint64 totalBytes);
// The progress bar's value: percent rounded to two decimals, times 100.
int ProgressValue(float percent);

// The updater's text for a download error code, empty for codes it has none for.
QString DownloadErrorText(int code);
// What the updater shows for a failure: the code's text and the control's description.
QString DownloadFailureCaption(int code, const QString &description);

// Where the release goes and what is started afterwards. Backslashes in lines 2 and 3 are path
// separators; the rest of line 3 is split into words as a shell splits them (quotes group).
struct InstallPlan
{
    QString fileUrl;
    QString saveFilePath; // program directory + line 2
    bool run = false;
    QString program; // program directory + line 2 + the first word of line 3
    QStringList arguments;
    QString wholeProgram; // program directory + line 2 + all of line 3 (a name with blanks)
    QString sha256;

    static InstallPlan make(const QString &programDir, const UpdateList &list);
};

// The updater runs only when its whole command line (the arguments after the program) is the
// launch token, compared verbatim.
bool IsUpdaterLaunchToken(const QStringList &arguments);
