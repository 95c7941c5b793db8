// The one place where failures of the HTTP client and of the file system become the Chinese texts
// a user reads ("超时", "连接被拒绝", "HTTP 404 未找到", "目录不存在", ...). Windows and the
// command-line tool show these texts, never the platform's English ones.
#pragma once

#include <QNetworkReply>
#include <QString>

#include <system_error>

class QFileDevice;

namespace ChineseReason {

// The HTTP client's own failures.
QString timedOut();      // the request's time limit passed
QString tooLarge();      // the body passed the size cap
QString cancelled();     // the caller ended the request
QString invalidAddress(); // not an http(s) address

// A failed transfer as the network layer reports it; status is the HTTP status when one came.
QString network(QNetworkReply::NetworkError error, int status = 0);
// "HTTP 404 未找到", "HTTP 503 服务不可用"; other statuses by their class.
QString httpStatus(int status);
// Any reason text that may come from the network layer or the system (the texts of Qt's own
// errorString and of strerror): its Chinese form; a text that is already Chinese, or unknown,
// comes back unchanged.
QString text(const QString &reason);

// The system's error number; path (when given) tells "目录不存在" from "文件不存在".
QString system(int errnum, const QString &path = QString());
QString system(const std::error_code &ec, const QString &path = QString());
// What went wrong with a file just used (QFile, QSaveFile, QTemporaryFile).
QString file(const QFileDevice &device);

// Command-line usage: the parser's own (English) error text in Chinese — an unknown option, an
// option without its value, a value given to an option that takes none. Any other text comes
// back as "命令行参数无效（text）".
QString commandLine(const QString &parserError);
// The usage errors every command shares.
QString unexpectedArgument(const QString &argument); // "多余的参数：x"
QString needsArguments(const QString &command, const QString &what); // "harvest 需要一个规则文件"
QString notAFolder(const QString &path);                             // "…：不是文件夹"
QString alreadyExists(const QString &path); // "…：文件已存在，不会替换"
// A whole number out of range: "--interval-ms 需要 1 到 65535 之间的整数".
QString numberRange(const QString &what, qint64 low, qint64 high);

} // namespace ChineseReason
