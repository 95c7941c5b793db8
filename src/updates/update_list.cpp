// The vendor's update list and what the updater derives from it.
#include "updates/update_list.h"
#include "common/launch_token.h"

#include "common/codec.h"

#include <QDir>
#include <QLocale>

#include <cmath>

namespace {

QString trimSpaces(const QString &s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == u' ')
        ++begin;
    while (end > begin && s.at(end - 1) == u' ')
        --end;
    return s.mid(begin, end - begin);
}

bool isSha256Hex(const QString &s)
{
    if (s.size() != 64)
        return false;
    for (QChar c : s) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// Words as a shell splits them: blanks separate, single and double quotes group, nothing is
// escaped (backslashes are path separators in these lists).
QStringList shellWords(const QString &line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (QChar c : line) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            inWord = true;
        } else if (c == u' ' || c == u'\t') {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

QString asPath(QString s)
{
    return s.replace(u'\\', u'/');
}

// The pattern "0.0" with half-way values rounded away from zero, every ".0" removed.
QString tenths(qint64 units, qint64 per, bool thousands)
{
    const qint64 t = (units * 20 + per) / (2 * per);
    QString whole = QString::number(t / 10);
    if (thousands) {
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, u',');
    }
    QString text = whole + u'.' + QString::number(t % 10);
    return text.remove(QStringLiteral(".0"));
}

} // namespace

UpdateList UpdateList::parse(const QByteArray &bytes)
{
    UpdateList list;
    list.bytes = bytes;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        list.TxtGet = Codec::decodeUtf8(bytes.mid(3));
    else
        list.TxtGet = Codec::decodeAnsi(bytes);
    if (list.TxtGet.isEmpty())
        return list;
    QStringList lines = list.TxtGet.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    for (int i = 0; i < 6 && i < lines.size(); ++i)
        list.TxtInfo[i] = lines.at(i);
    if (lines.size() > 6) {
        const QString seventh = trimSpaces(lines.at(6));
        if (isSha256Hex(seventh))
            list.sha256 = seventh.toLower();
    }
    return list;
}

bool UpdateList::runAfterDownload() const
{
    return trimSpaces(TxtInfo[5]) == u"True";
}

bool IsNewerVersion(const QString &installed, const QString &listVersion)
{
    return QString::compare(installed, listVersion, Qt::CaseSensitive) < 0;
}

QString FormatSize(qint64 n)
{
    if (n < 1024)
        return QString::number(n) + u'b';
    if (n < 1048576)
        return QString::number(n / 1024) + u'k';
    if (n < 536870912)
        return tenths(n / 1024, 1024, false) + u'M';
    return tenths(n / 1048576, 1024, true) + u'G';
}

QString ProgressCaption(float percent, qint64 totalBytes)
{
    const qint64 whole = std::llround(double(percent) * 100.0);
    return QStringLiteral("已下载") + QString::number(whole) + QStringLiteral("%  文件总大小：") +
           FormatSize(totalBytes);
}

int ProgressValue(float percent)
{
    // Rounding to two decimals rounds half-way values to even.
    return int(std::nearbyint(double(percent) * 100.0));
}

QString DownloadErrorText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("不可下载文件");
    case 2:
        return QStringLiteral("重定向");
    case 3:
        return QStringLiteral("没有字节返回");
    case 4:
        return QStringLiteral("文件保存错误");
    case 5:
        return QStringLiteral("文件校验失败");
    default:
        return QString();
    }
}

QString DownloadFailureCaption(int code, const QString &description)
{
    const QString text = DownloadErrorText(code);
    if (text.isEmpty())
        return description.isEmpty() ? QStringLiteral("下载失败")
                                     : QStringLiteral("下载失败：") + description;
    return description.isEmpty() ? text : text + QStringLiteral("：") + description;
}

InstallPlan InstallPlan::make(const QString &programDir, const UpdateList &list)
{
    InstallPlan plan;
    QString dir = QDir::cleanPath(programDir);
    if (dir.endsWith(u'/') && dir.size() > 1)
        dir.chop(1);
    plan.fileUrl = list.TxtInfo[0];
    plan.saveFilePath = dir + asPath(list.TxtInfo[1]);
    plan.run = list.runAfterDownload();
    const QStringList words = shellWords(list.TxtInfo[2]);
    plan.program = plan.saveFilePath + (words.isEmpty() ? QString() : asPath(words.first()));
    plan.arguments = words.mid(1);
    plan.wholeProgram = list.TxtInfo[2].isEmpty() ? QString()
                                                  : plan.saveFilePath + asPath(list.TxtInfo[2]);
    plan.sha256 = list.sha256;
    return plan;
}

bool IsUpdaterLaunchToken(const QStringList &arguments)
{
    return LaunchToken::accepts(arguments);
}
