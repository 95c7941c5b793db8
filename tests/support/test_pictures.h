// Pictures for tests: real PNG files of any size and colour (valid enough for any decoder, so a
// real WordPress accepts them), and bare headers of the other types for the sniffer.
#pragma once

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

namespace TestPictures {

inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), out.data());
    QByteArray body = QByteArray(type, 4) + data;
    out += body;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()),
                                        uInt(body.size()))),
                          crc.data());
    return out + crc;
}

// A width × height PNG in one colour; different seeds give different files.
inline QByteArray png(int width, int height, int seed = 0)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(width), ihdr.data());
    qToBigEndian<quint32>(quint32(height), ihdr.data() + 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 2; // RGB
    QByteArray raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x)
        {
            raw += char(seed & 0xFF);
            raw += char((seed >> 8) & 0xFF);
            raw += char(x + y);
        }
    }
    const QByteArray zlibData = qCompress(raw).mid(4); // qCompress puts the length first
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlibData)
           + pngChunk("IEND", QByteArray());
}

// Only a PNG header claiming these dimensions (a decompression bomb when large).
inline QByteArray pngHeader(quint32 width, quint32 height)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(width, ihdr.data());
    qToBigEndian<quint32>(height, ihdr.data() + 4);
    ihdr[8] = 8;
    ihdr[9] = 2;
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr);
}

inline QByteArray gifHeader(quint16 width, quint16 height)
{
    QByteArray b("GIF89a");
    b += char(width & 0xFF);
    b += char(width >> 8);
    b += char(height & 0xFF);
    b += char(height >> 8);
    b += QByteArray("\x00\x00\x00;", 4);
    return b;
}

// A baseline JPEG's start: SOI, an APP0 segment, then SOF0 with the size.
inline QByteArray jpegHeader(quint16 width, quint16 height)
{
    QByteArray b("\xFF\xD8", 2);
    b += QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
    b += QByteArray("\xFF\xC0\x00\x11\x08", 5);
    b += char(height >> 8);
    b += char(height & 0xFF);
    b += char(width >> 8);
    b += char(width & 0xFF);
    b += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
    return b;
}

// A lossless WebP's start (RIFF, WEBP, VP8L and its packed size).
inline QByteArray webpLossless(quint32 width, quint32 height)
{
    QByteArray b("RIFF\x00\x00\x00\x00WEBPVP8L\x00\x00\x00\x00\x2F", 21);
    const quint32 bits = (width - 1) | ((height - 1) << 14);
    for (int i = 0; i < 4; ++i)
        b += char((bits >> (8 * i)) & 0xFF);
    b += QByteArray(8, '\0');
    return b;
}

} // namespace TestPictures
