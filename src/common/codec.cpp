// Byte/text conversions of the system.
#include "common/codec.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <memory>

namespace {

// The two-byte codes (lead 0x81 to 0xFE, trail 0x40 to 0xFE but not 0x7F), decoded once by the
// platform's GB18030 decoder, indexed by lead * 256 + trail. Each code stands for one character
// whatever surrounds it, so a page of one- and two-byte codes is decoded by lookup, several times
// faster. 0: not a two-byte code, or one left to the decoder.
struct TwoByteTable
{
    char16_t map[0x10000] = {};
};

const TwoByteTable &twoByteTable()
{
    static const std::unique_ptr<TwoByteTable> table = [] {
        auto t = std::make_unique<TwoByteTable>();
        QByteArray all;
        QList<int> codes;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if (trail != 0x7F) {
                    all.append(char(lead)).append(char(trail));
                    codes.append(lead * 256 + trail);
                }
            }
        }
        QStringDecoder decoder("GB18030");
        const QString text = decoder.decode(all);
        // One character per code; otherwise the table stays empty and the decoder does it all.
        if (decoder.hasError() || text.size() != codes.size())
            return t;
        for (qsizetype i = 0; i < codes.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            if (c != 0xFFFD && !QChar::isSurrogate(c))
                t->map[codes.at(i)] = c;
        }
        return t;
    }();
    return *table;
}

} // namespace

namespace Codec {

QString decodeAnsi(const QByteArray &bytes)
{
    // ASCII and two-byte codes by lookup; anything else (four-byte codes, stray or invalid
    // bytes, a lead byte at the end) sends the whole text to the decoder.
    if (bytes.isEmpty())
        return QStringDecoder("GB18030").decode(bytes);
    const TwoByteTable &table = twoByteTable();
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(out.data());
    char16_t *dst = begin;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *const end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            *dst++ = c;
            ++p;
            continue;
        }
        if (end - p >= 2) {
            const char16_t u = table.map[c * 256 + p[1]];
            if (u) {
                *dst++ = u;
                p += 2;
                continue;
            }
        }
        QStringDecoder decoder("GB18030");
        return decoder.decode(bytes);
    }
    out.truncate(dst - begin);
    return out;
}

QByteArray encodeAnsi(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QString decodeUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes);
}

bool readTextLines(const QString &path, QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        text = decodeUtf8(bytes.mid(3));
    else if (bytes.startsWith("\xFF\xFE"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    else
        text = decodeAnsi(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return true;
}

QString toCrLf(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            out += u'\r';
        out += c;
    }
    return out;
}

QString toLf(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return out;
}

} // namespace Codec
