// The text helpers: CutBetween against what it promises, StripTags' output rules, and the page
// decoding (IsUtf8Body, DecodeBody) against Qt's own UTF-8 and GB18030 decoders.
#include "common/codec.h"
#include "common/http.h"
#include "common/text.h"
#include "fuzz_check.h"

#include <QStringList>

namespace {

void checkCutBetween(const QString &text, const QString &start, const QString &end)
{
    int position = 0;
    const QString cut = CutBetween(text, start, end, position);
    FUZZ_CHECK(cut == CutBetween(text, start, end), QStringLiteral("the two overloads differ"));
    const qsizetype at = text.indexOf(start);
    if (at < 0) {
        FUZZ_CHECK(cut.isEmpty() && position == 1, Fuzz::show(cut));
        return;
    }
    const qsizetype from = at + start.size();
    if (end.isEmpty()) {
        FUZZ_CHECK(cut == text.mid(from), Fuzz::show(cut));
        FUZZ_CHECK(position == from + 1, QString::number(position));
        return;
    }
    const qsizetype stop = text.indexOf(end, from);
    if (stop < 0) {
        FUZZ_CHECK(cut.isEmpty() && position == 0, Fuzz::show(cut));
        return;
    }
    // The text strictly between the first start marker and the first end marker after it.
    FUZZ_CHECK(cut == text.mid(from, stop - from), Fuzz::show(cut));
    FUZZ_CHECK(!QString(cut + end.left(end.size() - 1)).contains(end), Fuzz::show(cut));
    FUZZ_CHECK(position == stop + 2, QString::number(position));

    // Cutting on from the position returned never goes back, and ends.
    int next = position;
    for (int rounds = 0; next > 0 && rounds < 64; ++rounds) {
        const int before = next;
        CutBetween(text, start, end, next);
        FUZZ_CHECK(next == 0 || next >= before, QStringLiteral("%1 after %2").arg(next).arg(before));
        if (next == before)
            break;
    }
}

void checkStripTags(const QString &html)
{
    const QString mark = QStringLiteral("<br>");
    const QString out = StripTags(html);
    FUZZ_CHECK(!out.startsWith(mark), Fuzz::show(out));
    FUZZ_CHECK(!out.contains(mark + mark), Fuzz::show(out));
    FUZZ_CHECK(!out.contains(QStringLiteral("\r\n")), Fuzz::show(out));
    QString plain = out;
    plain.remove(mark);
    FUZZ_CHECK(!plain.contains(u'<') && !plain.contains(u'>') && !plain.contains(u' '),
               Fuzz::show(out));
    // What is left is taken from the input in order: a subsequence of it.
    qsizetype i = 0;
    for (const QChar c : plain) {
        while (i < html.size() && html.at(i) != c)
            ++i;
        FUZZ_CHECK(i < html.size(), QStringLiteral("not from the input: ") + Fuzz::show(out));
        ++i;
    }
    // Text before the first ">" counts as inside a tag: without one, nothing comes out.
    if (!html.contains(u'>'))
        FUZZ_CHECK(out.isEmpty(), Fuzz::show(out));
}

void checkDecodeBody(const QByteArray &bytes)
{
    const bool utf8 = IsUtf8Body(bytes);
    const QString decoded = DecodeBody(bytes);
    bool ascii = true;
    for (const char c : bytes)
        ascii = ascii && uchar(c) < 0x80;
    const bool mark = bytes.startsWith("\xEF\xBB\xBF");
    if (bytes.size() < 3)
        FUZZ_CHECK(!utf8, QStringLiteral("short body taken for UTF-8"));
    if (ascii) {
        FUZZ_CHECK(!utf8, QStringLiteral("ASCII taken for UTF-8"));
        FUZZ_CHECK(decoded == QString::fromLatin1(bytes), Fuzz::show(decoded));
    }
    // Well-formed UTF-8 with something beyond ASCII is taken for UTF-8 and decoded as such.
    const QString asUtf8 = QString::fromUtf8(bytes);
    if (!ascii && bytes.size() >= 3 && asUtf8.toUtf8() == bytes && !mark) {
        FUZZ_CHECK(utf8, QStringLiteral("well-formed UTF-8 not recognised"));
        FUZZ_CHECK(decoded == asUtf8, Fuzz::show(decoded));
    }
    if (mark)
        FUZZ_CHECK(utf8 && decoded == QString::fromUtf8(bytes.mid(3)), Fuzz::show(decoded));
    if (!utf8)
        FUZZ_CHECK(decoded == Codec::decodeAnsi(bytes), Fuzz::show(decoded));
    // Whatever the bytes, the page is proper text.
    FUZZ_CHECK(!Fuzz::hasLoneSurrogate(decoded), QStringLiteral("lone surrogate in ") + Fuzz::show(decoded));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkDecodeBody(bytes);
    // text, start marker and end marker, separated by U+0001.
    const QStringList parts = Fuzz::text(bytes).split(QChar(1));
    const QString text = parts.value(0);
    checkCutBetween(text, parts.value(1), parts.value(2));
    checkStripTags(text);
    return 0;
}
