// What the harnesses share: a failed invariant aborts with its description, which libFuzzer
// reports as a crash and keeps the input that caused it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, what)                                                             \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "invariant failed at %s:%d: %s\n  %s\n", __FILE__, __LINE__,   \
                         #condition, QString(what).toUtf8().constData());                       \
            std::abort();                                                                       \
        }                                                                                       \
    } while (false)

namespace Fuzz {

// The input as text: UTF-16 when its first byte is odd (any code unit, lone surrogates too),
// else UTF-8 (invalid sequences become replacement characters).
inline QString text(const QByteArray &bytes)
{
    if (!bytes.isEmpty() && (bytes.at(0) & 1))
        return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 1),
                                  (bytes.size() - 1) / 2);
    return QString::fromUtf8(bytes.mid(bytes.isEmpty() ? 0 : 1));
}

inline bool hasLoneSurrogate(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// Shows a text with its control characters escaped, for failure messages.
inline QString show(const QString &s)
{
    QString out;
    for (const QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return u'"' + out + u'"';
}

} // namespace Fuzz
