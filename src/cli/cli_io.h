// Standard output and standard error of morvane-cli, with write failures remembered: a command
// that could not write its results must not exit 0.
#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>

class CliIo
{
public:
    CliIo();
    // Streams over given devices (tests, or output captured in memory).
    CliIo(QIODevice *outDevice, QIODevice *errDevice);

    QTextStream out;
    QTextStream err;

    // Flushes standard output; false (and the reason kept) when the bytes could not be written.
    bool flushOut();
    // Flushes both streams; true when every byte of standard output was written.
    bool finish();
    QString outErrorText() const { return m_outError; }

private:
    QFile m_outFile;
    QFile m_errFile;
    QString m_outError;
};
