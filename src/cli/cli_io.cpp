// Standard output and standard error of morvane-cli, written through file descriptors so that a
// failed write (a full disk, /dev/full, a closed pipe) is seen.
#include "cli/cli_io.h"
#include "common/chinese_reason.h"

#include <unistd.h>

CliIo::CliIo()
{
    // Descriptors, not FILE streams: write(2) reports a failure at once.
    m_outFile.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::DontCloseHandle);
    m_errFile.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::DontCloseHandle);
    out.setDevice(&m_outFile);
    err.setDevice(&m_errFile);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
}

CliIo::CliIo(QIODevice *outDevice, QIODevice *errDevice)
{
    out.setDevice(outDevice);
    err.setDevice(errDevice);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
}

bool CliIo::flushOut()
{
    out.flush();
    if (m_outError.isEmpty() && out.status() == QTextStream::WriteFailed) {
        QFileDevice *file = qobject_cast<QFileDevice *>(out.device());
        m_outError = file && file->error() != QFileDevice::NoError
                         ? ChineseReason::file(*file)
                         : QStringLiteral("写入失败");
    }
    return m_outError.isEmpty();
}

bool CliIo::finish()
{
    const bool ok = flushOut();
    err.flush();
    return ok;
}
