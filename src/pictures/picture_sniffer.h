// What a picture is, judged by its first bytes and never by what the server says: JPEG, PNG, GIF
// or WebP, with its dimensions read from the header alone (nothing is decoded). Anything else —
// SVG (it can hold script), HTML error pages, unknown formats — is refused, and so is a picture
// whose dimensions would make a decompression bomb.
#pragma once

#include <QByteArray>
#include <QString>

struct SniffedPicture
{
    QString type;     // jpeg, png, gif, webp; empty when refused
    int width = 0;
    int height = 0;
    QString refusal;  // why it was refused, in Chinese; empty when accepted

    bool ok() const { return refusal.isEmpty(); }
};

namespace PictureSniffer {

// The largest width and the largest height accepted.
constexpr int MaxSide = 10000;

SniffedPicture sniff(const QByteArray &bytes);

// The MIME type and file extension of a sniffed type ("image/jpeg", "jpg").
QByteArray mimeType(const QString &type);
QString extension(const QString &type);

} // namespace PictureSniffer
