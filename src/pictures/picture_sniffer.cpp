// Picture types and dimensions from the header.
#include "pictures/picture_sniffer.h"

#include <optional>

namespace {

// 64-bit, so values read from 32-bit header fields fit before sniff range-checks them.
struct Size
{
    qint64 width = 0;
    qint64 height = 0;
};

// Big-endian reads; callers check the bounds first. Bytes 0x01 0x2C give 300.
quint32 be16(const QByteArray &b, qsizetype at)
{
    return (quint32(quint8(b[at])) << 8) | quint8(b[at + 1]);
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    return (be16(b, at) << 16) | be16(b, at + 2);
}

// Little-endian reads: bytes 0x0F 0x27 0x00 give 9999 with le24.
quint32 le16(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8);
}

quint32 le24(const QByteArray &b, qsizetype at)
{
    return le16(b, at) | (quint32(quint8(b[at + 2])) << 16);
}

// The frame header (SOFn) of a JPEG gives its size; the segments before it are skipped by their
// lengths.
std::optional<Size> jpegSize(const QByteArray &b)
{
    // Starts after the first two bytes, which sniff has already matched; each step reads a marker
    // and, where one follows, a length.
    qsizetype at = 2;
    while (at + 4 <= b.size()) {
        if (quint8(b[at]) != 0xFF)
            return std::nullopt;
        const quint8 marker = quint8(b[at + 1]);
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // end of image, start of scan: no frame header met
            return std::nullopt;
        // The segment length counts its own two bytes but not the marker, hence at += 2 + length
        // below.
        const quint32 length = be16(b, at + 2);
        if (length < 2)
            return std::nullopt;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                           && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size())
                return std::nullopt;
            // Needs 9 bytes from the marker. In this header the height, at at+5, comes before the
            // width, at at+7.
            return Size{be16(b, at + 7), be16(b, at + 5)};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<Size> pngSize(const QByteArray &b)
{
    // Needs 24 bytes: the width and height are the 32-bit fields at offsets 16 and 20, checked to
    // follow an IHDR chunk type.
    if (b.size() < 24 || b.mid(12, 4) != "IHDR")
        return std::nullopt;
    return Size{be32(b, 16), be32(b, 20)};
}

std::optional<Size> gifSize(const QByteArray &b)
{
    if (b.size() < 10)
        return std::nullopt;
    // Width and height are the 16-bit little-endian fields at 6 and 8, right after the six-byte
    // signature.
    return Size{le16(b, 6), le16(b, 8)};
}

// RIFF....WEBP followed by its first chunk: lossy (VP8), lossless (VP8L) or extended (VP8X).
std::optional<Size> webpSize(const QByteArray &b)
{
    if (b.size() < 30)
        return std::nullopt;
    const QByteArray chunk = b.mid(12, 4);
    if (chunk == "VP8 ") {
        if (quint8(b[23]) != 0x9D || quint8(b[24]) != 0x01 || quint8(b[25]) != 0x2A)
            return std::nullopt;
        // Two 14-bit fields; the top two bits of each are masked off.
        return Size{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
    }
    if (chunk == "VP8L") {
        if (quint8(b[20]) != 0x2F)
            return std::nullopt;
        // 28 bits from byte 21: the low 14 bits are width minus one, the next 14 are height minus
        // one. Example: all low bits set gives a width of 16384.
        const quint32 bits = le16(b, 21) | (quint32(le16(b, 23)) << 16);
        return Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
    }
    if (chunk == "VP8X")
        return Size{qint64(le24(b, 24)) + 1, qint64(le24(b, 27)) + 1};
    return std::nullopt;
}

} // namespace

namespace PictureSniffer {

// The type comes from the signature, the size from that type's header, and the size is then
// checked against MaxSide. On every refusal the type is cleared. Example: a PNG of 12000×800 is
// refused with "图片尺寸 12000×800 超过 10000×10000".
SniffedPicture sniff(const QByteArray &bytes)
{
    SniffedPicture out;
    std::optional<Size> size;
    if (bytes.startsWith("\xFF\xD8\xFF")) {
        out.type = QStringLiteral("jpeg");
        size = jpegSize(bytes);
    } else if (bytes.startsWith("\x89PNG\r\n\x1A\n")) {
        out.type = QStringLiteral("png");
        size = pngSize(bytes);
    } else if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        out.type = QStringLiteral("gif");
        size = gifSize(bytes);
    } else if (bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        out.type = QStringLiteral("webp");
        size = webpSize(bytes);
    } else {
        // For bytes of no known type, the first 512 bytes, trimmed and lower-cased, choose only
        // which refusal text is given.
        const QByteArray head = bytes.left(512).trimmed().toLower();
        out.refusal = head.contains("<svg") ? QStringLiteral("SVG 图片不保存")
                                             : QStringLiteral("不是 JPEG、PNG、GIF 或 WebP 图片");
        return out;
    }
    if (!size || size->width <= 0 || size->height <= 0) {
        out.refusal = QStringLiteral("图片头部损坏，读不出尺寸");
        out.type.clear();
        return out;
    }
    if (size->width > MaxSide || size->height > MaxSide) {
        out.refusal = QStringLiteral("图片尺寸 %1×%2 超过 %3×%3").arg(size->width).arg(size->height).arg(MaxSide);
        out.type.clear();
        return out;
    }
    // Both sides are now between 1 and MaxSide, so they fit in int.
    out.width = int(size->width);
    out.height = int(size->height);
    return out;
}

QByteArray mimeType(const QString &type)
{
    return "image/" + type.toLatin1();
}

QString extension(const QString &type)
{
    // Only "jpeg" is changed, to "jpg"; the other types are used as they are.
    return type == u"jpeg" ? QStringLiteral("jpg") : type;
}

} // namespace PictureSniffer
