// Streaming gzip/deflate decompression with zlib.
#include "common/inflater.h"

#include <zlib.h>

namespace {

// Past this many decompressed bytes, a body that grew more than MaxRatio times its compressed
// size is taken for a decompression bomb (the same rule the network layer applied before).
constexpr qint64 RatioCheckFrom = 10 * 1024 * 1024;
constexpr qint64 MaxRatio = 40;
constexpr int OutPiece = 64 * 1024;

} // namespace

struct Inflater::State
{
    z_stream z{};
    bool ready = false;
    bool raw = false;      // deflate data without its zlib wrapper
    bool anyOutput = false;
    bool ended = true;     // no stream started, or the last one ended
    bool started = false;
    bool members = false;  // at least one gzip member ended
    bool trailing = false; // bytes after the last member that are not a member: ignored
    qint64 in = 0;
    qint64 max = 0;

    bool init(bool rawDeflate)
    {
        if (ready)
            inflateEnd(&z);
        z = z_stream{};
        raw = rawDeflate;
        // 15 + 32: zlib or gzip wrapper, recognised from the header.
        ready = inflateInit2(&z, rawDeflate ? -MAX_WBITS : MAX_WBITS + 32) == Z_OK;
        return ready;
    }
    ~State()
    {
        if (ready)
            inflateEnd(&z);
    }
};

Inflater::Inflater(const QByteArray &encoding, qint64 maxBytes) : d(std::make_unique<State>())
{
    Q_UNUSED(encoding);
    d->max = maxBytes;
    d->init(false);
}

Inflater::~Inflater() = default;

bool Inflater::handles(const QByteArray &encoding)
{
    const QByteArray e = encoding.trimmed().toLower();
    return e == "gzip" || e == "x-gzip" || e == "deflate";
}

Inflater::Result Inflater::feed(const QByteArray &input, QByteArray &out)
{
    if (!d->ready)
        return Result::Corrupt;
    if (d->trailing)
        return Result::Ok;
    d->in += input.size();
    QByteArray pending = input;
    qsizetype offset = 0;
    while (offset < pending.size()) {
        if (d->ended) {
            d->ended = false;
            d->started = true;
        }
        d->z.next_in = reinterpret_cast<Bytef *>(pending.data() + offset);
        d->z.avail_in = uInt(pending.size() - offset);
        char piece[OutPiece];
        d->z.next_out = reinterpret_cast<Bytef *>(piece);
        d->z.avail_out = OutPiece;
        const int rc = inflate(&d->z, Z_NO_FLUSH);
        const qsizetype produced = OutPiece - qsizetype(d->z.avail_out);
        const qsizetype consumed = (pending.size() - offset) - qsizetype(d->z.avail_in);
        if (rc == Z_DATA_ERROR && !d->anyOutput && !d->raw && offset == 0) {
            // Some servers send "deflate" without the zlib wrapper: start again as raw data.
            if (!d->init(true))
                return Result::Corrupt;
            continue;
        }
        if (rc == Z_DATA_ERROR && d->members && d->z.total_out == 0) {
            // Padding behind a complete body, as some servers send: not part of the page.
            d->trailing = true;
            d->ended = true;
            return Result::Ok;
        }
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && consumed == 0 && produced == 0))
            return Result::Corrupt;
        offset += consumed;
        if (produced > 0) {
            d->anyOutput = true;
            if (out.size() + produced > d->max)
                return Result::TooLarge;
            out.append(piece, produced);
            if (out.size() > RatioCheckFrom && out.size() > MaxRatio * d->in)
                return Result::TooLarge;
        }
        if (rc == Z_STREAM_END) {
            d->ended = true;
            d->members = true;
            // Concatenated gzip members make one body.
            if (inflateReset(&d->z) != Z_OK)
                return Result::Corrupt;
            continue;
        }
        if (consumed == 0 && produced == 0)
            break;
    }
    return Result::Ok;
}

Inflater::Result Inflater::finish() const
{
    return (d->ready && (d->ended || !d->started)) ? Result::Ok : Result::Corrupt;
}
