// Decompression of a gzip or deflate response body as its bytes arrive, so that the body cap
// counts the bytes the page really has and a small compressed body cannot grow without bound
// inside the network layer before the cap is looked at.
#pragma once

#include <QByteArray>

#include <memory>

class Inflater
{
public:
    enum class Result { Ok, TooLarge, Corrupt };

    // encoding: the response's Content-Encoding ("gzip", "x-gzip", "deflate"); maxBytes: the cap
    // on the decompressed bytes.
    Inflater(const QByteArray &encoding, qint64 maxBytes);
    ~Inflater();

    // Content-Encoding values this class decodes; anything else is passed through unchanged.
    static bool handles(const QByteArray &encoding);

    // Decompresses input and appends the result to out. TooLarge as soon as out would pass the
    // cap (or the data expands implausibly far), Corrupt when the data cannot be decompressed.
    Result feed(const QByteArray &input, QByteArray &out);
    // At the end of the body: Corrupt when the compressed stream stopped before its end.
    Result finish() const;

private:
    struct State;
    std::unique_ptr<State> d;
};
