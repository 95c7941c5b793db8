// Chinese texts for the failures of the HTTP client and the file system.
#include "common/chinese_reason.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QRegularExpression>

#include <array>
#include <cerrno>
#include <cstring>

namespace ChineseReason {

namespace {

// Pairs an error number with its Chinese text. The table below is searched linearly by both
// errnoOf() and system().
struct ErrnoText
{
    int errnum;
    const char16_t *text;
};

// ENOENT is told apart by the path (see system()).
constexpr std::array<ErrnoText, 24> errnoTexts{{
    {ENOENT, u"文件或目录不存在"},
    {EACCES, u"没有权限"},
    {EPERM, u"不允许的操作（没有权限）"},
    {ENOSPC, u"磁盘空间不足"},
    {EDQUOT, u"超出磁盘配额"},
    {EROFS, u"文件系统只读"},
    {EISDIR, u"已有同名文件夹"},
    {ENOTDIR, u"路径中有一段是文件而不是文件夹"},
    {EEXIST, u"已有同名的文件"},
    {ENAMETOOLONG, u"文件名太长"},
    {ELOOP, u"符号链接层数过多"},
    {EIO, u"读写设备出错"},
    {EMFILE, u"打开的文件太多"},
    {ENFILE, u"系统打开的文件太多"},
    {EBUSY, u"文件或设备正被使用"},
    {EXDEV, u"不能跨文件系统移动"},
    {ETXTBSY, u"文件正在运行，不能写入"},
    {EINVAL, u"参数无效（文件名不可用）"},
    {ENOEXEC, u"不是可执行的程序格式"},
    {EFBIG, u"文件太大"},
    {ENOTEMPTY, u"目录不是空的"},
    {ENOMEM, u"内存不足"},
    {EAGAIN, u"资源暂时不可用"},
    {ECONNREFUSED, u"连接被拒绝"},
}};

// strerror's text comes in the local 8-bit encoding, so it is decoded with fromLocal8Bit.
QString strerrorText(int errnum)
{
    return QString::fromLocal8Bit(std::strerror(errnum));
}

// The error number whose strerror text is reason, or 0.
int errnoOf(const QString &reason)
{
    // Only numbers in the table can be recognised. A reason matching no entry's strerror text,
    // ignoring case, gives 0.
    for (const ErrnoText &e : errnoTexts) {
        if (reason.compare(strerrorText(e.errnum), Qt::CaseInsensitive) == 0)
            return e.errnum;
    }
    return 0;
}

bool hasChinese(const QString &s)
{
    for (QChar c : s) {
        // Any code unit at or above U+3000 counts, which takes in CJK punctuation as well as
        // ideographs.
        if (c.unicode() >= 0x3000)
            return true;
    }
    return false;
}

} // namespace

QString timedOut()
{
    return QStringLiteral("超时");
}

QString tooLarge()
{
    return QStringLiteral("响应超过大小上限");
}

QString cancelled()
{
    return QStringLiteral("已取消");
}

QString invalidAddress()
{
    return QStringLiteral("地址无效");
}

// Known codes get their own phrase, and other 3xx–5xx codes get a class phrase. For example, 404
// gives "HTTP 404 未找到", 418 gives "HTTP 418 请求被拒绝", and 200 gives just "HTTP 200".
QString httpStatus(int status)
{
    const char16_t *phrase = nullptr;
    switch (status) {
    case 400: phrase = u"请求无效"; break;
    case 401: phrase = u"需要身份验证"; break;
    case 403: phrase = u"禁止访问"; break;
    case 404: phrase = u"未找到"; break;
    case 405: phrase = u"不允许的请求方法"; break;
    case 407: phrase = u"需要代理身份验证"; break;
    case 408: phrase = u"请求超时"; break;
    case 410: phrase = u"已被删除"; break;
    case 413: phrase = u"请求太大"; break;
    case 414: phrase = u"地址太长"; break;
    case 429: phrase = u"请求过于频繁"; break;
    case 500: phrase = u"服务器内部错误"; break;
    case 501: phrase = u"服务器不支持该请求"; break;
    case 502: phrase = u"网关错误"; break;
    case 503: phrase = u"服务不可用"; break;
    case 504: phrase = u"网关超时"; break;
    default:
        if (status >= 500 && status < 600)
            phrase = u"服务器错误";
        else if (status >= 400 && status < 500)
            phrase = u"请求被拒绝";
        else if (status >= 300 && status < 400)
            phrase = u"重定向";
        break;
    }
    const QString head = QStringLiteral("HTTP ") + QString::number(status);
    return phrase ? head + u' ' + QString::fromUtf16(phrase) : head;
}

// Transport errors are named first, whatever the status. Only after that does a status of 300 or
// more win, and content errors with no usable status fall back to a representative code.
QString network(QNetworkReply::NetworkError error, int status)
{
    using E = QNetworkReply;
    switch (error) {
    case E::NoError:
        return QString();
    case E::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝");
    case E::RemoteHostClosedError:
        return QStringLiteral("服务器中断了连接");
    case E::HostNotFoundError:
        return QStringLiteral("找不到服务器");
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return timedOut();
    case E::OperationCanceledError:
        return cancelled();
    case E::SslHandshakeFailedError:
        return QStringLiteral("安全连接（SSL）建立失败");
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
        return QStringLiteral("网络暂时不可用");
    case E::TooManyRedirectsError:
        return QStringLiteral("重定向次数过多");
    case E::InsecureRedirectError:
        return QStringLiteral("重定向到不安全的地址");
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyAuthenticationRequiredError:
    case E::UnknownProxyError:
        return QStringLiteral("代理服务器连接失败");
    case E::ProtocolUnknownError:
        return QStringLiteral("不支持的地址类型");
    case E::ProtocolFailure:
        return QStringLiteral("服务器的回答无法解读（数据损坏或解压失败）");
    default:
        break;
    }
    // A real status from the reply is more exact than the error enum, e.g. 451 with
    // ContentAccessDenied gives "HTTP 451 请求被拒绝".
    if (status >= 300)
        return httpStatus(status);
    switch (error) {
    case E::ContentAccessDenied:
        return httpStatus(403);
    case E::ContentNotFoundError:
        return httpStatus(404);
    case E::ContentGoneError:
        return httpStatus(410);
    case E::AuthenticationRequiredError:
        return httpStatus(401);
    case E::InternalServerError:
        return httpStatus(500);
    case E::ServiceUnavailableError:
        return httpStatus(503);
    default:
        return QStringLiteral("网络错误");
    }
}

// Turns an English or system reason into Chinese. Empty or already Chinese reasons come back
// unchanged.
QString text(const QString &reason)
{
    if (reason.isEmpty() || hasChinese(reason))
        return reason;
    // An exact strerror match is tried before the keyword tests so that its table text is used.
    if (const int e = errnoOf(reason))
        return system(e);
    // The keyword tests run in order, so "connection closed: timed out" gives the timeout text,
    // not the closed one.
    const QString lower = reason.toLower();
    if (lower.contains(u"timed out") || lower.contains(u"timeout"))
        return timedOut();
    if (lower.contains(u"connection refused"))
        return network(QNetworkReply::ConnectionRefusedError);
    if (lower.contains(u"not found") && lower.contains(u"host"))
        return network(QNetworkReply::HostNotFoundError);
    if (lower.contains(u"closed"))
        return network(QNetworkReply::RemoteHostClosedError);
    if (lower.contains(u"cancel"))
        return cancelled();
    // An unrecognised reason is kept inside the fallback text, so no information is lost.
    return QStringLiteral("未知错误（") + reason + QStringLiteral("）");
}

QString system(int errnum, const QString &path)
{
    // For ENOENT with a path, the parent folder decides the text: an existing parent means the
    // file is missing, otherwise the folder is.
    if (errnum == ENOENT && !path.isEmpty()) {
        const QFileInfo info(path);
        return QFileInfo(info.absolutePath()).isDir() ? QStringLiteral("文件不存在")
                                                      : QStringLiteral("目录不存在");
    }
    for (const ErrnoText &e : errnoTexts) {
        if (e.errnum == errnum)
            return QString::fromUtf16(e.text);
    }
    // Numbers outside the table keep their value in the text, e.g. "系统错误 5".
    return QStringLiteral("系统错误 ") + QString::number(errnum);
}

QString system(const std::error_code &ec, const QString &path)
{
    // An empty error code gives an empty reason.
    if (!ec)
        return QString();
    // Codes from the system or generic category are treated as error numbers. Any other category
    // goes through text() with its message.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return system(ec.value(), path);
    return text(QString::fromLocal8Bit(ec.message().c_str()));
}

QString file(const QFileDevice &device)
{
    const QString reason = device.errorString();
    // A strerror text in errorString() takes priority over the device's error enum, and it passes
    // the file name so ENOENT can tell file from folder.
    if (const int e = errnoOf(reason))
        return system(e, device.fileName());
    // A reason that is already Chinese is kept as it is.
    if (hasChinese(reason))
        return reason;
    switch (device.error()) {
    case QFileDevice::NoError:
        return QString();
    case QFileDevice::ReadError:
        return QStringLiteral("读取失败");
    case QFileDevice::WriteError:
        return QStringLiteral("写入失败");
    case QFileDevice::ResourceError:
        return QStringLiteral("磁盘空间或系统资源不足");
    case QFileDevice::OpenError:
        // Opening a directory as a file reports the EISDIR table text.
        return QFileInfo(device.fileName()).isDir() ? system(EISDIR)
                                                    : QStringLiteral("无法打开文件");
    case QFileDevice::AbortError:
        return cancelled();
    case QFileDevice::TimeOutError:
        return timedOut();
    case QFileDevice::RemoveError:
        return QStringLiteral("无法删除文件");
    case QFileDevice::RenameError:
        return QStringLiteral("无法重命名文件");
    case QFileDevice::PositionError:
        return QStringLiteral("无法定位文件位置");
    case QFileDevice::CopyError:
        return QStringLiteral("无法复制文件");
    case QFileDevice::PermissionsError:
        return QStringLiteral("无法设置文件权限");
    default:
        return QStringLiteral("文件操作失败");
    }
}

// Each parser message is matched exactly, so any wording not listed falls through to the generic
// text with the original kept in brackets.
QString commandLine(const QString &parserError)
{
    // The texts of QCommandLineParser, which has no Chinese translation of its own here.
    static const QRegularExpression unknownOne(QStringLiteral("^Unknown option '(.*)'\\.$"));
    static const QRegularExpression unknownMany(QStringLiteral("^Unknown options: (.*)\\.$"));
    static const QRegularExpression missingValue(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpectedValue(
        QStringLiteral("^Unexpected value after '(.*)'\\.$"));
    // Names missing a leading dash get "--", so "Unknown options: a, b." becomes "未知选项：--a、--b".
    const auto dashed = [](QString name) {
        name = name.trimmed();
        return name.startsWith(u'-') ? name : QStringLiteral("--") + name;
    };
    QRegularExpressionMatch m;
    if ((m = unknownOne.match(parserError)).hasMatch())
        return QStringLiteral("未知选项：") + dashed(m.captured(1));
    if ((m = unknownMany.match(parserError)).hasMatch()) {
        QStringList names;
        for (const QString &n : m.captured(1).split(u','))
            names << dashed(n);
        return QStringLiteral("未知选项：") + names.join(QStringLiteral("、"));
    }
    // Here the captured name is used as it stands, without adding dashes.
    if ((m = missingValue.match(parserError)).hasMatch())
        return QStringLiteral("选项 ") + m.captured(1) + QStringLiteral(" 缺少值");
    if ((m = unexpectedValue.match(parserError)).hasMatch())
        return QStringLiteral("选项 ") + m.captured(1) + QStringLiteral(" 不接受值");
    return QStringLiteral("命令行参数无效（") + parserError + QStringLiteral("）");
}

QString unexpectedArgument(const QString &argument)
{
    return QStringLiteral("多余的参数：") + argument;
}

QString needsArguments(const QString &command, const QString &what)
{
    return command + QStringLiteral(" 需要") + what;
}

QString notAFolder(const QString &path)
{
    return path + QStringLiteral("：不是文件夹");
}

QString alreadyExists(const QString &path)
{
    return path + QStringLiteral("：文件已存在，不会替换");
}

// Example: ("--port", 1, 65535) gives "--port 需要 1 到 65535 之间的整数".
QString numberRange(const QString &what, qint64 low, qint64 high)
{
    return what + QStringLiteral(" 需要 ") + QString::number(low) + QStringLiteral(" 到 ")
           + QString::number(high) + QStringLiteral(" 之间的整数");
}

} // namespace ChineseReason
