// A collection rule and its file.
#include "collector/collection_rule.h"

#include "collector/profile_file.h"
#include "common/codec.h"
#include "common/program_dir.h"
#include "common/text.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace Rules {

QString section();

namespace {

struct KeyField
{
    const char16_t *key;
    QString CollectionRule::*field;
};

const KeyField keyFields[] = {
    {u"批量形式", &CollectionRule::UrlPattern},   {u"数字开始", &CollectionRule::NumStart},
    {u"数字结束", &CollectionRule::NumEnd},       {u"标题开始", &CollectionRule::TitleStart},
    {u"标题结束", &CollectionRule::TitleEnd},     {u"正文开始", &CollectionRule::ContentStart},
    {u"正文结束", &CollectionRule::ContentEnd},   {u"时间间隔", &CollectionRule::Interval},
};

// Keys a rule has only when they are set.
const KeyField optionalFields[] = {
    {u"链接开始", &CollectionRule::LinkStart},   {u"链接结束", &CollectionRule::LinkEnd},
    {u"链接规则", &CollectionRule::LinkRule},    {u"链接排除", &CollectionRule::LinkExclude},
    {u"分页开始", &CollectionRule::PageStart},   {u"分页结束", &CollectionRule::PageEnd},
};

// Fills every field of both tables from section 规则列表 with an empty default, so a key missing from
// the lines leaves its field empty and overwrites any default the rule had; valueIn trims each
// value, drops one pair of enclosing quotes and cuts it at 253 GB18030 bytes.
void readKeys(const QStringList &lines, CollectionRule &rule)
{
    for (const KeyField &kf : keyFields)
        rule.*kf.field = ProfileFile::valueIn(lines, section(), QString::fromUtf16(kf.key),
                                              QString());
    for (const KeyField &kf : optionalFields)
        rule.*kf.field = ProfileFile::valueIn(lines, section(), QString::fromUtf16(kf.key),
                                              QString());
}

} // namespace

QString section()
{
    return QStringLiteral("规则列表");
}

QString folder(const QString &programDir)
{
    return ProgramDir::file(programDir, QStringLiteral("Rule"));
}

QString filePath(const QString &programDir, const QString &ruleName)
{
    return ProgramDir::file(folder(programDir), ruleName + QStringLiteral(".Rule"));
}

std::optional<CollectionRule> load(const QString &file, QString *error)
{
    const auto refuse = [&](const QString &why) -> std::optional<CollectionRule> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QFileInfo info(file);
    if (!info.isFile())
        return refuse(QStringLiteral("规则文件不存在：") + file);
    // The size is checked before any reading, so an oversized file is refused without being read.
    if (info.size() > MaxFileBytes)
        return refuse(QStringLiteral("规则文件大于 1 MiB，不是有效的规则文件：") + file);
    QStringList lines;
    if (!Codec::readTextLines(file, lines))
        return refuse(QStringLiteral("无法读取规则文件：") + file);
    CollectionRule rule;
    readKeys(lines, rule);
    return rule;
}

QString toText(const CollectionRule &rule)
{
    // The eight main keys are written even when empty; optional keys only when set, so a plain
    // rule keeps its nine lines.
    QString text = u'[' + section() + QStringLiteral("]\r\n");
    for (const KeyField &kf : keyFields)
        text += QString::fromUtf16(kf.key) + u'=' + rule.*kf.field + QStringLiteral("\r\n");
    for (const KeyField &kf : optionalFields) {
        if (!(rule.*kf.field).isEmpty())
            text += QString::fromUtf16(kf.key) + u'=' + rule.*kf.field + QStringLiteral("\r\n");
    }
    return text;
}

CollectionRule parseText(const QString &text)
{
    // CR LF is tried first so a Windows line break counts as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    const QStringList lines = text.split(lineBreak);
    CollectionRule rule;
    readKeys(lines, rule);
    return rule;
}

CollectionRule read(const QString &file)
{
    return load(file).value_or(CollectionRule());
}

std::optional<ImportedRule> importFile(const QString &path, QString *error)
{
    std::optional<CollectionRule> rule = load(path, error);
    if (!rule)
        return std::nullopt;
    QString name = GetFileName(path);
    // Only the first ".Rule" is cut, matching case: "news.Rule" gives "news", "x.Rule.bak" gives
    // "x.bak", and "news.rule" keeps its extension.
    const qsizetype ext = name.indexOf(QStringLiteral(".Rule"));
    if (ext >= 0)
        name.remove(ext, 5);
    rule->RuleName = name;
    return ImportedRule{*rule, QFileInfo(path).fileName()};
}

bool write(const QString &file, const CollectionRule &rule)
{
    bool ok = true;
    // The write comes before "&& ok" so every key is still attempted after one fails;
    // WriteRuleValue answers "0" on failure.
    for (const KeyField &kf : keyFields)
        ok = ProfileFile::WriteRuleValue(file, section(), QString::fromUtf16(kf.key),
                                         rule.*kf.field)
                 != u"0"
             && ok;
    // An optional key is written when set, and cleared when the file has it.
    const QString absent = QStringLiteral("\x01");
    for (const KeyField &kf : optionalFields) {
        const QString key = QString::fromUtf16(kf.key);
        if ((rule.*kf.field).isEmpty()
            && ProfileFile::ReadRuleValue(file, section(), key, absent) == absent)
            continue;
        ok = ProfileFile::WriteRuleValue(file, section(), key, rule.*kf.field) != u"0" && ok;
    }
    return ok;
}

// Example: " 1 2.5x" becomes "12.5" and gives 12.5; "-.5" gives -0.5; "." and "+" have no digits
// and give 0; "1e5" stops at "e" and gives 1.
double numberValue(const QString &text)
{
    QString s;
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            s += c;
    }
    qsizetype i = 0;
    QString number;
    if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
        number += s.at(i++);
    bool digits = false;
    while (i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9') {
        number += s.at(i++);
        digits = true;
    }
    if (i < s.size() && s.at(i) == u'.') {
        number += s.at(i++);
        while (i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9') {
            number += s.at(i++);
            digits = true;
        }
    }
    if (!digits)
        return 0;
    const double v = QLocale::c().toDouble(number);
    // A digit run too long for a double gives infinity, which reads as 0.
    return std::isfinite(v) ? v : 0;
}

// Unlike numberValue, the whole text must parse, so "1a" is false while "1e3" is true; infinity
// and NaN count as not numeric.
bool isNumeric(const QString &text)
{
    QString t = text.trimmed();
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    if (t.isEmpty())
        return false;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v);
}

QString plainNumber(double n)
{
    // Returns "0" for zero, so a negative zero also prints as "0".
    if (n == 0)
        return QStringLiteral("0");
    // Fixed notation with the fewest digits that read back as n: 3 gives "3", 2.5 gives "2.5",
    // never an exponent.
    return QLocale::c().toString(n, 'f', QLocale::FloatingPointShortest);
}

bool isListRule(const CollectionRule &rule)
{
    // 链接排除 or the paging keys alone do not make a list rule.
    return !rule.LinkStart.isEmpty() || !rule.LinkEnd.isEmpty() || !rule.LinkRule.isEmpty();
}

SaveCheck checkForSave(const CollectionRule &rule)
{
    // Such a list rule is its single list page, so only pattern, interval and title end are
    // required.
    if (isListRule(rule) && !rule.UrlPattern.contains(QStringLiteral("{N}"))) {
        if (rule.UrlPattern.isEmpty() || rule.Interval.isEmpty() || rule.TitleEnd.isEmpty())
            return SaveCheck::MissingField;
        return SaveCheck::Ok;
    }
    if (rule.NumStart.isEmpty() || rule.NumEnd.isEmpty() || rule.UrlPattern.isEmpty()
        || rule.Interval.isEmpty() || rule.TitleEnd.isEmpty())
        return SaveCheck::MissingField;
    // Example: NumStart "0" fails the nonzero test and "1a" fails isNumeric, both giving
    // InvalidRange; NumEnd only needs a leading number, so "10页" counts as 10.
    const bool valid = numberValue(rule.NumEnd) > numberValue(rule.NumStart)
                       && isNumeric(rule.NumStart) && numberValue(rule.NumStart) != 0
                       && rule.UrlPattern.contains(QStringLiteral("{N}"));
    return valid ? SaveCheck::Ok : SaveCheck::InvalidRange;
}

bool isSafeRuleName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        // Control characters, DEL and the characters Windows file names cannot hold are refused.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F
            || QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    }
    return true;
}

QString ruleNameProblem(const QString &name)
{
    // Emptiness is tested first so it gets its own message; isSafeRuleName would also reject it.
    if (name.isEmpty())
        return QStringLiteral("采集规则名不能为空，请填写采集规则名后再保存。");
    if (!isSafeRuleName(name))
        return QStringLiteral("采集规则名不能包含 \\ / : * ? \" < > | 或控制字符，也不能是 . 或 ..。");
    return QString();
}

std::optional<QStringList> pageList(const QString &pattern, const QString &numStart,
                                    const QString &numEnd, qint64 *pages, QString *error)
{
    const double a = numberValue(numStart);
    const double b = numberValue(numEnd);
    // Both ends are bounded before counting, so no page number loses integer precision.
    if (std::abs(a) >= MaxExactNumber || std::abs(b) >= MaxExactNumber) {
        if (pages)
            *pages = 0;
        if (error)
            *error = inexactNumbersMessage();
        return std::nullopt;
    }
    const double span = b - a;
    // Example: start 1, end 3.7 gives span 2.7 and 3 pages (1, 2, 3); start 5, end 5 gives 1; an
    // end below the start gives 0 and an empty list.
    const qint64 count = span < 0 ? 0 : (span >= 1e15 ? qint64(1e15) : qint64(std::floor(span)) + 1);
    if (pages)
        *pages = count;
    if (count > MaxPages) {
        if (error)
            *error = tooManyPagesMessage(count);
        return std::nullopt;
    }
    QStringList list;
    list.reserve(count);
    // Only the first "{N}" is replaced; a pattern without one yields count copies of itself.
    const qsizetype at = pattern.indexOf(QStringLiteral("{N}"));
    for (qint64 k = 0; k < count; ++k) {
        // Numbers step from the start value itself, so start 1.5 and end 3 give 1.5 and 2.5.
        const double n = a + double(k);
        if (at < 0) {
            list << pattern;
        } else {
            QString url = pattern;
            url.replace(at, 3, plainNumber(n));
            list << url;
        }
    }
    return list;
}

// The start is used as typed, so "007" stays "007" here while pageList writes "7".
QString testAddress(const QString &pattern, const QString &numStart)
{
    QString url = pattern;
    return url.replace(QStringLiteral("{N}"), numStart);
}

QString tooManyPagesMessage(qint64 pages)
{
    // The 32767 in the text is MaxPages.
    return QStringLiteral("数字区间包含 ") + QString::number(pages)
           + QStringLiteral(" 个页面，超过了 32767 个的上限，请缩小数字区间后重新导入。");
}

QString inexactNumbersMessage()
{
    return QStringLiteral("数字区间中的数字超出了 -9007199254740991 到 9007199254740991 的范围，"
                          "无法逐一生成页面地址，请修改数字区间后重新导入。");
}

} // namespace Rules
