// HTTP access against the fixture server: decoding, time limit, body cap, redirects, error pages,
// compressed bodies; the Inet transfer control; service hosts.
#include "common/chinese_reason.h"
#include "common/codec.h"
#include "common/http.h"
#include "common/inet.h"
#include "common/services.h"
#include "fixture_server.h"
#include "temp_program_dir.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QtTest>

#include <zlib.h>

// Declaring the metatypes lets an HttpResult travel in the QVariant that QSignalSpy records, and
// lets a FixtureRoute be a test-data column.
Q_DECLARE_METATYPE(HttpResult)
Q_DECLARE_METATYPE(FixtureRoute)

namespace {

// These are the sample characters used throughout: two bytes each in GBK and three in UTF-8, so
// the two encodings of the same text differ.
const QString chinese = QStringLiteral("站长之家：文章采集助手");

// Runs GetHtml and waits for its answer; "<no answer>" when none came.
QString fetch(HttpClient &http, const QString &url, int timeoutMs = 0)
{
    // The context object exists only for this call and is passed as the receiver of the callback.
    QObject context;
    std::optional<QString> result;
    GetHtml(http, url, &context, [&](const QString &html) { result = html; }, timeoutMs);
    // The loop spins for up to 20 s. An empty string is a real answer meaning failure, and it is
    // kept apart from no answer at all.
    QTest::qWaitFor([&] { return result.has_value(); }, 20000);
    return result.value_or(QStringLiteral("<no answer>"));
}

HttpResult run(HttpClient &http, const HttpRequest &request)
{
    // The spy is attached only after start returns. This relies on finished not being emitted
    // inside start, because an emission there would be missed.
    HttpHandler *handler = http.start(request);
    QSignalSpy spy(handler, &HttpHandler::finished);
    spy.wait(20000);
    // If nothing came within 20 s, a default HttpResult is returned. Otherwise the result is the
    // first argument of the first emission.
    return spy.isEmpty() ? HttpResult{} : spy.first().first().value<HttpResult>();
}

// bytes as a gzip member: header, the raw deflate data of qCompress, CRC-32 and length.
QByteArray gzip(const QByteArray &bytes)
{
    // A bitwise CRC-32 is computed the way gzip's trailer needs it: the register starts at all
    // ones, the reflected polynomial is applied, and the result is inverted at the end.
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // mid(4) strips the four-byte length prefix that qCompress writes before the zlib stream.
    const QByteArray zlib = qCompress(bytes).mid(4); // 2 header bytes, data, 4 Adler-32 bytes
    QByteArray out = QByteArray::fromHex("1f8b0800000000000003");
    // Removing the 2-byte zlib header and the 4-byte Adler-32 trailer leaves raw deflate. A
    // 100-byte zlib stream, for example, gives mid(2, 94).
    out += zlib.mid(2, zlib.size() - 6);
    // The trailer is the CRC, then the input size, each written as four bytes low byte first. The
    // quint32 cast keeps the size to 32 bits.
    for (quint32 v : {crc, quint32(bytes.size())}) {
        for (int k = 0; k < 4; ++k)
            out += char((v >> (8 * k)) & 0xFF);
    }
    return out;
}

} // namespace


// All tests share one fixture server started in initTestCase. Each test registers the routes it
// needs and makes its own HttpClient, so cookies and connections do not carry from one test to the
// next.
class TestHttp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void isUtf8Body_data();
    void isUtf8Body();
    void decodeBody_data();
    void decodeBody();
    void gbkDecodingMatchesDecoder_data();
    void gbkDecodingMatchesDecoder();
    void getHtmlDecodesPages_data();
    void getHtmlDecodesPages();
    void getHtmlFailures_data();
    void getHtmlFailures();
    void stalledServerEndsWithinLimit();
    void endlessBodyEndsAtCap();
    void floodEndsNearCap();
    void decodingFailureIsNoPage_data();
    void decodingFailureIsNoPage();
    void errorPageIsReturned();
    void redirectIsFollowed();
    void compressedBody();
    void compressedBodyEndsAtCap();
    void compressedVariants_data();
    void compressedVariants();
    void failureReasonsInChinese_data();
    void failureReasonsInChinese();
    void fileReasonsInChinese();
    void windowStaysResponsive();
    void inetPostSendsExactHeadersAndBody();
    void inetRefusesWhileBusy();
    void inetChunks();
    void inetFailureState();
    void inetErrorStatus_data();
    void inetErrorStatus();
    void inetOpenUrl();
    void cookiesCleared();
    void serviceHosts();

private:
    // Routes stay registered between tests. The data-driven tests therefore register their paths
    // again on each row, overwriting the previous row's route.
    FixtureServer m_server;
};

void TestHttp::initTestCase()
{
    // QSignalSpy can record an HttpResult argument only after the type has been registered at run
    // time.
    qRegisterMetaType<HttpResult>();
    // If the server cannot start, the whole test case stops here.
    QVERIFY(m_server.start());
}

// As the rows show, true needs complete, valid multi-byte sequences. Pure ASCII, empty input and
// any cut or stray sequence give false.
void TestHttp::isUtf8Body_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("gbk") << Codec::encodeAnsi(chinese) << false;
    QTest::newRow("utf-8") << chinese.toUtf8() << true;
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF" "abc") << true;
    QTest::newRow("ascii") << QByteArray("only letters") << false;
    // C3 A9 is valid UTF-8, yet the row expects false. The pair also lies inside the GBK two-byte
    // ranges enumerated in gbkDecodingMatchesDecoder_data.
    QTest::newRow("two bytes") << QByteArray("\xC3\xA9") << false;
    QTest::newRow("cut inside two-byte char") << QByteArray("abc\xC3") << false;
    QTest::newRow("cut inside three-byte char") << QByteArray("abcd\xE4\xB8") << false;
    QTest::newRow("stray continuation") << QByteArray("abc\x80") << false;
    // A four-byte sequence among three-byte ones still counts as UTF-8.
    QTest::newRow("emoji") << QStringLiteral("中文😀文章").toUtf8() << true;
    QTest::newRow("cut emoji") << QByteArray("abc\xF0\x9F\x98") << false;
    // An empty body is not UTF-8.
    QTest::newRow("empty") << QByteArray() << false;
}

void TestHttp::isUtf8Body()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, utf8);
    QCOMPARE(IsUtf8Body(body), utf8);
}

// As the rows show, DecodeBody drops a UTF-8 or UTF-16 byte-order mark and decodes accordingly. It
// reads UTF-8 when the body qualifies and GBK otherwise.
void TestHttp::decodeBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("gbk") << Codec::encodeAnsi(chinese) << chinese;
    QTest::newRow("utf-8") << chinese.toUtf8() << chinese;
    QTest::newRow("utf-8 mark dropped") << (QByteArray("\xEF\xBB\xBF") + chinese.toUtf8()) << chinese;
    QTest::newRow("ascii") << QByteArray("<html>abc</html>") << "<html>abc</html>";
    {
        // The UTF-16 bodies are built by hand from the sample's code units. FF FE marks
        // little-endian and FE FF big-endian. Each character of the sample is one code unit.
        QByteArray le("\xFF\xFE"), be("\xFE\xFF");
        for (const QChar c : chinese) {
            le += char(c.unicode() & 0xFF);
            le += char(c.unicode() >> 8);
            be += char(c.unicode() >> 8);
            be += char(c.unicode() & 0xFF);
        }
        QTest::newRow("utf-16 LE mark") << le << chinese;
        QTest::newRow("utf-16 BE mark") << be << chinese;
    }
    QTest::newRow("emoji page") << QStringLiteral("标题😀正文").toUtf8() << "标题😀正文";
    // These characters lie beyond GB2312 but inside GBK, so decoding must cover the wider set.
    QTest::newRow("gbk beyond gb2312") << Codec::encodeAnsi(QStringLiteral("镕堃")) << "镕堃";
    // Empty input decodes to an empty string.
    QTest::newRow("empty") << QByteArray() << "";
}

void TestHttp::decodeBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QCOMPARE(DecodeBody(body), text);
}

void TestHttp::gbkDecodingMatchesDecoder_data()
{
    // Pages of one- and two-byte codes are decoded by lookup, anything else by the platform's
    // GB18030 decoder: both must give the decoder's text.
    QTest::addColumn<QByteArray>("body");
    // The body contains every two-byte code with a lead byte from 0x81 to 0xFE and a trail byte
    // from 0x40 to 0xFE, each followed by the printable byte 0x20 + trail % 0x5F. For trail 0x40
    // that byte is 0x60, and for trail 0x7E it is 0x3F. A decoder that loses step shows up at
    // once.
    QByteArray every;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // 0x7F is not a valid GBK trail byte, so it is left out of the table.
            if (trail != 0x7F)
                every.append(char(lead)).append(char(trail)).append(char(0x20 + trail % 0x5F));
        }
    }
    QTest::newRow("every two-byte code between letters") << every;
    // encodeAnsi gives the emoji a four-byte GB18030 code, which is decoded by the platform
    // decoder rather than by lookup.
    QTest::newRow("four-byte code") << Codec::encodeAnsi(QStringLiteral("文😀章"));
    // A lead byte with no trail byte ends the input.
    QTest::newRow("lead byte at the end") << QByteArray("\xD5\xBE\xB5");
    // 0x7F after a lead byte is an invalid pair, and both paths must treat it the same way.
    QTest::newRow("lead byte before 0x7F") << QByteArray("\xD5\x7F\xB5\xE3");
    QTest::newRow("lead byte before a space") << QByteArray("\xD5 \xB5\xE3");
    // 0x80 and 0xFF are single bytes that are neither ASCII nor a lead byte.
    QTest::newRow("0x80 and 0xFF") << QByteArray("a\x80" "b\xFF" "c");
    // The length is given because the literal holds a NUL, and the byte array would otherwise end
    // there.
    QTest::newRow("nul inside") << QByteArray("\xD5\xBE\0\xB5\xE3", 5);
    // Random bytes over the values where the two paths divide.
    const QByteArray alphabet("\x81\xFE\x40\x7E\x7F\x80\xFF\x30\x39\xA1\xB0" "a\n");
    // The fixed seed makes every run produce the same 200 bodies, so a failing row can be
    // reproduced by name.
    quint32 seed = 20261212;
    for (int round = 0; round < 200; ++round) {
        QByteArray body;
        for (int i = 0; i < 12; ++i) {
            // This is a linear congruential step modulo 2^32 through unsigned overflow. The upper
            // bits are taken because the low bits of such a generator repeat with short periods.
            seed = seed * 1664525u + 1013904223u;
            body += alphabet.at(int((seed >> 16) % quint32(alphabet.size())));
        }
        // Numbered row names let a failing random case be found again.
        QTest::newRow(qPrintable(QStringLiteral("random %1").arg(round))) << body;
    }
}

void TestHttp::gbkDecodingMatchesDecoder()
{
    QFETCH(QByteArray, body);
    // The platform decoder is the reference. decodeAnsi must match its text exactly, including the
    // replacement characters it gives for invalid bytes.
    QStringDecoder decoder("GB18030");
    const QString expected = decoder.decode(body);
    QCOMPARE(Codec::decodeAnsi(body), expected);
}

// The same decoding rules are checked end to end through a real fetch.
void TestHttp::getHtmlDecodesPages_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::newRow("gbk") << Codec::encodeAnsi(chinese) << chinese;
    QTest::newRow("utf-8") << chinese.toUtf8() << chinese;
    QTest::newRow("utf-8 with mark") << (QByteArray("\xEF\xBB\xBF") + chinese.toUtf8()) << chinese;
    QTest::newRow("ascii") << QByteArray("plain") << "plain";
    QTest::newRow("emoji") << QStringLiteral("表情😀中文").toUtf8() << "表情😀中文";
}

void TestHttp::getHtmlDecodesPages()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    // The same path is served again with this row's body.
    m_server.page(QStringLiteral("/page"), body);
    HttpClient http;
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/page"))), text);
}

// GetHtml must answer each of these with an empty string.
void TestHttp::getHtmlFailures_data()
{
    QTest::addColumn<QString>("url");
    // The closing bracket of the IPv6 host is missing, so the address cannot be parsed.
    QTest::newRow("unparsable") << "http://[::1";
    QTest::newRow("not http") << "ftp://127.0.0.1/x";
    QTest::newRow("empty") << "";
    // Port 1 on loopback is expected to refuse the connection.
    QTest::newRow("refused") << "http://127.0.0.1:1/";
    // Rows starting with / are completed with the server address below.
    QTest::newRow("redirect loop") << "/loop";
    QTest::newRow("dropped mid-body") << "/drop";
}

void TestHttp::getHtmlFailures()
{
    QFETCH(QString, url);
    // The route redirects to itself, so following it never ends by itself.
    FixtureRoute loop;
    loop.redirectTo = QStringLiteral("/loop");
    m_server.route(QStringLiteral("/loop"), loop);
    // The body is 200000 bytes and the connection is dropped partway through. The part that did
    // arrive must not be returned.
    FixtureRoute drop = FixtureRoute::page(QByteArray(200000, 'a'));
    drop.dropMidBody = true;
    m_server.route(QStringLiteral("/drop"), drop);
    if (url.startsWith(u'/'))
        url = m_server.url(url);
    HttpClient http;
    QCOMPARE(fetch(http, url), QString());
}

void TestHttp::stalledServerEndsWithinLimit()
{
    FixtureRoute silent;
    silent.neverAnswer = true;
    m_server.route(QStringLiteral("/silent"), silent);
    HttpClient http;
    QElapsedTimer timer;
    timer.start();
    // The limit is 300 ms. The 5000 ms bound is only a loose check that the limit ended the wait.
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/silent")), 300), QString());
    QVERIFY(timer.elapsed() < 5000);

    // A body that trickles forever ends at the limit too.
    FixtureRoute trickle;
    // One byte arrives every 20 ms, so the connection is never idle. The 400 ms limit still ends
    // it, which shows the limit covers the whole request rather than silence alone.
    trickle.endless = true;
    trickle.endlessChunk = "x";
    trickle.endlessIntervalMs = 20;
    m_server.route(QStringLiteral("/trickle"), trickle);
    HttpResult r = run(http, HttpRequest(m_server.url(QStringLiteral("/trickle"))).setTimeout(400));
    QVERIFY(!r.ok);
    // The time limit has its own reason text, which is the same one the later tests compare
    // against.
    QCOMPARE(r.errorText, ChineseReason::timedOut());
}

void TestHttp::endlessBodyEndsAtCap()
{
    FixtureRoute endless;
    endless.endless = true;
    m_server.route(QStringLiteral("/endless"), endless);
    HttpClient http;
    const HttpResult r = run(
        http, HttpRequest(m_server.url(QStringLiteral("/endless"))).setMaxBodyBytes(1024 * 1024));
    // Reaching the cap fails the fetch.
    QVERIFY(!r.ok);
    // None of the bytes received before the cap is handed back.
    QVERIFY(r.data.isEmpty());

    // An announced length over the cap fails before the body is read.
    m_server.page(QStringLiteral("/big"), QByteArray(300000, 'b'));
    // Only the announced length is too big here.
    const HttpResult big =
        run(http, HttpRequest(m_server.url(QStringLiteral("/big"))).setMaxBodyBytes(100000));
    QVERIFY(!big.ok);
    const HttpResult fits =
        run(http, HttpRequest(m_server.url(QStringLiteral("/big"))).setMaxBodyBytes(300000));
    // A cap exactly equal to the 300000-byte body passes, so the cap allows a body of its own
    // size.
    QVERIFY(fits.ok);
    QCOMPARE(fits.data.size(), 300000);
}

void TestHttp::floodEndsNearCap()
{
    // A server that sends a chunked body without end as fast as it is taken: the fetch fails at
    // the cap having received not much more than the cap, and the next fetch works.
    FixtureRoute flood;
    flood.flood = true;
    m_server.route(QStringLiteral("/flood"), flood);
    m_server.page(QStringLiteral("/after-flood"), "next page");
    HttpClient http;
    // The cap is 4 MiB.
    constexpr qint64 cap = 4 * 1024 * 1024;
    // The server's count runs across tests, so only the difference from here on is measured.
    const qint64 before = m_server.floodBytesSent();
    HttpHandler *handler =
        http.start(HttpRequest(m_server.url(QStringLiteral("/flood"))).setMaxBodyBytes(cap));
    std::optional<HttpResult> result;
    qint64 sentAtEnd = 0;
    // The bytes sent are sampled at the moment finished fires, before the server can push more.
    connect(handler, &HttpHandler::finished, this, [&](const HttpResult &r) {
        sentAtEnd = m_server.floodBytesSent() - before;
        result = r;
    });
    // Up to 60 s is allowed for the flood to be cut off.
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 60000);
    QVERIFY(!result->ok);
    QCOMPARE(result->errorText, ChineseReason::tooLarge());
    QVERIFY(result->data.isEmpty());
    // What the sockets' buffers and the reply's read buffer hold on top of the cap.
    QVERIFY2(sentAtEnd < cap + 32 * 1024 * 1024,
             qPrintable(QStringLiteral("%1 bytes sent").arg(sentAtEnd)));
    // The same client fetches a normal page right after the flood, so the flood must not leave it
    // stuck.
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/after-flood"))), QStringLiteral("next page"));

    // With a cap it never reaches, the time limit ends the flood however busy the connection is.
    const HttpResult timed = run(http, HttpRequest(m_server.url(QStringLiteral("/flood")))
                                           .setMaxBodyBytes(qint64(1) << 40)
                                           .setTimeout(500));
    // The cap is 2^40 bytes, which the flood never reaches in 500 ms, so only the time limit can
    // end this fetch.
    QVERIFY(!timed.ok);
    QCOMPARE(timed.errorText, ChineseReason::timedOut());
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/after-flood"))), QStringLiteral("next page"));
}

// Every row must fail with no data and a non-empty reason.
void TestHttp::decodingFailureIsNoPage_data()
{
    QTest::addColumn<FixtureRoute>("route");
    QTest::newRow("corrupt gzip") << FixtureRoute::corruptGzip();
    // A 500 page is normally returned (see errorPageIsReturned), but not when its body cannot be
    // decoded.
    FixtureRoute errorPage = FixtureRoute::corruptGzip();
    errorPage.status = 500;
    QTest::newRow("corrupt gzip error page") << errorPage;
    // 16 MiB of zeros deflated to a few kilobytes: Qt refuses such a ratio past 10 MiB.
    FixtureRoute bomb = FixtureRoute::page(qCompress(QByteArray(16 * 1024 * 1024, '\0')).mid(4));
    // The 4 bytes stripped above are qCompress's length prefix, so what is served under deflate is
    // the zlib stream itself.
    bomb.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    QTest::newRow("deflate bomb") << bomb;
}

void TestHttp::decodingFailureIsNoPage()
{
    QFETCH(FixtureRoute, route);
    // Each row reuses the same path.
    m_server.route(QStringLiteral("/undecodable"), route);
    HttpClient http;
    const HttpResult r = run(http, HttpRequest(m_server.url(QStringLiteral("/undecodable"))));
    QVERIFY(!r.ok);
    QVERIFY(r.data.isEmpty());
    QVERIFY(!r.errorText.isEmpty());
    // GetHtml reports the failure as an empty string, as it does for the other failures.
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/undecodable"))), QString());
}

// A 500 response with a body still counts as a response: GetHtml returns the decoded body, and run
// reports ok with the status attached. Compare inetErrorStatus, where Inet treats such a status as
// an error.
void TestHttp::errorPageIsReturned()
{
    FixtureRoute error = FixtureRoute::page(Codec::encodeAnsi(QStringLiteral("服务器错误")));
    error.status = 500;
    m_server.route(QStringLiteral("/error"), error);
    HttpClient http;
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/error"))),
             QStringLiteral("服务器错误"));
    const HttpResult r = run(http, HttpRequest(m_server.url(QStringLiteral("/error"))));
    QVERIFY(r.ok);
    QCOMPARE(r.status, 500);
}

void TestHttp::redirectIsFollowed()
{
    FixtureRoute hop;
    hop.redirectTo = QStringLiteral("/target");
    m_server.route(QStringLiteral("/hop"), hop);
    m_server.page(QStringLiteral("/target"), "arrived");
    HttpClient http;
    // A single redirect is followed to its target, unlike the loop in getHtmlFailures.
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/hop"))), QStringLiteral("arrived"));
}

// Fifty repeats of the sample make a body that compresses well.
void TestHttp::compressedBody()
{
    const QByteArray plain = Codec::encodeAnsi(chinese.repeated(50));
    // Here deflate carries a zlib-wrapped stream. compressedVariants serves raw deflate under the
    // same header, and both are accepted.
    FixtureRoute deflate = FixtureRoute::page(qCompress(plain).mid(4)); // zlib stream
    deflate.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("deflate")));
    m_server.route(QStringLiteral("/deflate"), deflate);
    HttpClient http;
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/deflate"))), chinese.repeated(50));

    // The same text gzip-compressed (made once with a gzip tool).
    const QByteArray gz = QByteArray::fromHex(
        "1f8b08000000000002" "03bbba6ff3926bebf65c5abcebdc91ab87369ddcb3fedaaf53d7ae8e8a8e8a8e8a"
        "8e8a92240a00f8d9fb974c040000");
    // Inside this function the local named gzip hides the gzip() helper, so the helper cannot be
    // called from here on.
    FixtureRoute gzip = FixtureRoute::page(gz);
    gzip.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    m_server.route(QStringLiteral("/gzip"), gzip);
    QCOMPARE(fetch(http, m_server.url(QStringLiteral("/gzip"))), chinese.repeated(50));
}

void TestHttp::compressedBodyEndsAtCap()
{
    // A gzip stream without end that expands fast: the cap counts the decompressed bytes as they
    // arrive, so the fetch fails at the cap, not at the time limit.
    z_stream z{};
    // The negative window bits make zlib write raw deflate with no header, which is what follows a
    // gzip header.
    QVERIFY(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    QByteArray plain(1024 * 1024, 'a');
    QByteArray chunk(64 * 1024, '\0');
    z.next_in = reinterpret_cast<Bytef *>(plain.data());
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(chunk.data());
    z.avail_out = uInt(chunk.size());
    // A full flush ends the output on a byte boundary and resets the compressor's history. One
    // chunk can therefore be repeated without end, each copy adding another 1 MiB of 'a'. No final
    // block is ever sent, so the stream never ends.
    QCOMPARE(deflate(&z, Z_FULL_FLUSH), Z_OK);
    // avail_out is the unused space left in the buffer, so truncating by it keeps only the bytes
    // deflate wrote.
    chunk.truncate(chunk.size() - qsizetype(z.avail_out));
    deflateEnd(&z);
    FixtureRoute stream;
    stream.endless = true;
    // The prefix is the same ten header bytes that gzip() writes, sent once before the repeated
    // chunks.
    stream.endlessPrefix = QByteArray::fromHex("1f8b0800000000000003");
    stream.endlessChunk = chunk;
    stream.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    m_server.route(QStringLiteral("/gzip-stream"), stream);
    HttpClient http;
    QElapsedTimer timer;
    timer.start();
    // Each chunk expands to 1 MiB, so about nine chunks pass the 8 MiB cap. Finishing well inside
    // the 15 s limit shows that the cap stopped the fetch.
    const HttpResult r = run(http, HttpRequest(m_server.url(QStringLiteral("/gzip-stream")))
                                       .setMaxBodyBytes(8 * 1024 * 1024)
                                       .setTimeout(15000));
    QVERIFY(!r.ok);
    QCOMPARE(r.errorText, ChineseReason::tooLarge());
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));

    // A whole gzip body: fails over a cap it passes, arrives whole under one it fits in.
    QByteArray text;
    // Blocks of 1000 'a' plus a counter are added until the text reaches 4 MiB; the counter keeps
    // the blocks from being identical.
    for (int i = 0; text.size() < 4 * 1024 * 1024; ++i)
        text += QByteArray(1000, 'a') + QByteArray::number(i);
    FixtureRoute page = FixtureRoute::page(gzip(text));
    page.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
    m_server.route(QStringLiteral("/gzip-page"), page);
    // The 1 MiB cap is below the decompressed size, and the cap counts decompressed bytes, so the
    // fetch fails.
    const HttpResult over = run(http, HttpRequest(m_server.url(QStringLiteral("/gzip-page")))
                                          .setMaxBodyBytes(1024 * 1024));
    QCOMPARE(over.errorText, ChineseReason::tooLarge());
    // A 16 MiB cap holds the whole text, and the result is compared byte for byte.
    const HttpResult whole = run(http, HttpRequest(m_server.url(QStringLiteral("/gzip-page")))
                                           .setMaxBodyBytes(16 * 1024 * 1024));
    QVERIFY(whole.ok);
    QCOMPARE(whole.data, text);
}

void TestHttp::compressedVariants_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");
    // The page column holds the expected decompressed bytes.
    QTest::addColumn<QByteArray>("page"); // empty: the fetch fails
    const QByteArray a = Codec::encodeAnsi(chinese.repeated(30));
    const QByteArray b = QByteArray("second part ").repeated(40);
    const QByteArray zlib = qCompress(a).mid(4);
    // Raw deflate with the zlib header and trailer removed, in the same way as in gzip(), is still
    // accepted under deflate.
    QTest::newRow("raw deflate") << QByteArray("deflate") << zlib.mid(2, zlib.size() - 6) << a;
    // Concatenated gzip members are decoded one after another, giving a + b.
    QTest::newRow("two gzip members") << QByteArray("gzip") << gzip(a) + gzip(b) << a + b;
    // The row checks the x-gzip name, and zero bytes after the member are ignored.
    QTest::newRow("padding after the member")
        << QByteArray("x-gzip") << gzip(a) + QByteArray(8, '\0') << a;
    // Half of a member fails, and no partial data is returned.
    QTest::newRow("cut off inside the stream")
        << QByteArray("gzip") << gzip(a).left(gzip(a).size() / 2) << QByteArray();
}

void TestHttp::compressedVariants()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, page);
    FixtureRoute route = FixtureRoute::page(body);
    route.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
    m_server.route(QStringLiteral("/variant"), route);
    HttpClient http;
    const HttpResult r = run(http, HttpRequest(m_server.url(QStringLiteral("/variant"))));
    // ok is expected exactly when a page is expected, and on failure data must be empty.
    QCOMPARE(r.ok, !page.isEmpty());
    QCOMPARE(r.data, page);
}

void TestHttp::failureReasonsInChinese_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("reason");
    // Each row pairs a failure with the exact Chinese text shown to the user.
    QTest::newRow("refused") << "http://127.0.0.1:1/" << 0 << "连接被拒绝";
    QTest::newRow("silent") << "/reason-silent" << 300 << "超时";
    QTest::newRow("not http") << "ftp://127.0.0.1/x" << 0 << "地址无效";
    QTest::newRow("dropped") << "/reason-drop" << 0 << "服务器中断了连接";
}

// What the user reads when a fetch fails: Chinese, from the one mapping.
void TestHttp::failureReasonsInChinese()
{
    QFETCH(QString, url);
    QFETCH(int, timeoutMs);
    QFETCH(QString, reason);
    FixtureRoute silent;
    silent.neverAnswer = true;
    m_server.route(QStringLiteral("/reason-silent"), silent);
    FixtureRoute drop = FixtureRoute::page(QByteArray(200000, 'a'));
    drop.dropMidBody = true;
    m_server.route(QStringLiteral("/reason-drop"), drop);
    if (url.startsWith(u'/'))
        url = m_server.url(url);
    HttpClient http;
    HttpRequest request(url);
    // Only the silent row sets a limit; 0 leaves the request's default in place.
    if (timeoutMs > 0)
        request.setTimeout(timeoutMs);
    const HttpResult r = run(http, request);
    QVERIFY(!r.ok);
    QCOMPARE(r.errorText, reason);
    // 404 has its own wording, while 599 gets the server-error wording.
    QCOMPARE(ChineseReason::httpStatus(404), u"HTTP 404 未找到"_qs);
    QCOMPARE(ChineseReason::httpStatus(599), u"HTTP 599 服务器错误"_qs);
    // text maps an English system message to its Chinese wording.
    QCOMPARE(ChineseReason::text(u"Connection refused"_qs), u"连接被拒绝"_qs);
}

void TestHttp::fileReasonsInChinese()
{
    TempProgramDir dir(TempProgramDir::Empty);
    // A missing folder gives a different reason from a missing file in a folder that exists.
    QFile inMissingFolder(dir.file(u"no/such/file.txt"_qs));
    QVERIFY(!inMissingFolder.open(QIODevice::ReadOnly));
    QCOMPARE(ChineseReason::file(inMissingFolder), u"目录不存在"_qs);
    QFile missing(dir.file(u"file.txt"_qs));
    QVERIFY(!missing.open(QIODevice::ReadOnly));
    QCOMPARE(ChineseReason::file(missing), u"文件不存在"_qs);
    // Opening a folder for writing fails. The wording is not fixed here, only that it is not
    // empty.
    QFile folder(dir.path());
    QVERIFY(!folder.open(QIODevice::WriteOnly));
    QVERIFY(!ChineseReason::file(folder).isEmpty());
    // The first character must be at or above U+3000, where CJK punctuation and ideographs begin,
    // rather than raw English.
    QVERIFY2(ChineseReason::file(folder).at(0).unicode() >= 0x3000,
             qPrintable(ChineseReason::file(folder)));
    // system maps an errno value directly.
    QCOMPARE(ChineseReason::system(ENOSPC), u"磁盘空间不足"_qs);
    // A platform message in the local 8-bit encoding maps to the same wording as its errno.
    QCOMPARE(ChineseReason::text(QString::fromLocal8Bit(strerror(EACCES))), u"没有权限"_qs);
}

void TestHttp::windowStaysResponsive()
{
    FixtureRoute slow = FixtureRoute::page("late");
    slow.delayMs = 300;
    m_server.route(QStringLiteral("/slow"), slow);
    HttpClient http;
    QObject context;
    int ticks = 0;
    QTimer timer;
    // The timer's slot runs only if the event loop keeps turning while the page is on its way.
    connect(&timer, &QTimer::timeout, &context, [&] { ++ticks; });
    timer.start(10);
    QString result;
    GetHtml(http, m_server.url(QStringLiteral("/slow")), &context,
            [&](const QString &html) { result = html; });
    QTRY_COMPARE_WITH_TIMEOUT(result, QStringLiteral("late"), 10000);
    // The 300 ms delay with a 10 ms tick would allow about 30 ticks, so at least 5 is a loose
    // bound.
    QVERIFY(ticks >= 5); // the event loop ran while the page was on its way
}

void TestHttp::inetPostSendsExactHeadersAndBody()
{
    m_server.clearRequests();
    m_server.page(QStringLiteral("/post"), "ok");
    HttpClient http;
    Inet inet(http);
    // The spy counts StateChanged emissions, and each carries the new state as its first argument.
    QSignalSpy states(&inet, &Inet::StateChanged);
    const QByteArray data = "id=123&pass=a%26b";
    // Execute returns true when the request has started. The method is given in lower case.
    QVERIFY(inet.Execute(m_server.url(QStringLiteral("/post")), QStringLiteral("post"), data,
                         FormPostHeaders(QStringLiteral("http://ref.example/page"))));
    // Right after Execute the request is still running, because it completes asynchronously.
    QVERIFY(inet.StillExecuting());
    // Exactly one change is expected, which is the completion.
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
    QCOMPARE(states.first().first().toInt(), Inet::StateResponseCompleted);
    QVERIFY(!inet.StillExecuting());
    const RecordedRequest r = m_server.requests().last();
    QCOMPARE(r.method, QByteArray("POST"));
    QCOMPARE(r.target, QByteArray("/post"));
    QCOMPARE(r.body, data);
    QCOMPARE(r.header("Referer"), QByteArray("http://ref.example/page"));
    QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // The agent header must match byte for byte.
    QCOMPARE(r.header("User-Agent"),
             QByteArray("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; Trident/4.0; SLCC2; "
                        ".NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center "
                        "PC 6.0; Tablet PC 2.0)"));
    // FormPostHeaders gives three header lines, each ended by CRLF.
    QCOMPARE(FormPostHeaders(QStringLiteral("r")).count(QStringLiteral("\r\n")), 3);
}

void TestHttp::inetRefusesWhileBusy()
{
    FixtureRoute slow = FixtureRoute::page("slow");
    slow.delayMs = 300;
    m_server.route(QStringLiteral("/busy"), slow);
    m_server.clearRequests();
    HttpClient http;
    Inet inet(http);
    QVERIFY(inet.Execute(m_server.url(QStringLiteral("/busy")), QStringLiteral("get")));
    // A second Execute while the first is running returns false and sets errorText.
    QVERIFY(!inet.Execute(m_server.url(QStringLiteral("/busy?second")), QStringLiteral("post"),
                          "x=1"));
    QVERIFY(!inet.errorText().isEmpty());
    bool idle = false;
    // The request is still running, so whenIdle must not call back at once.
    inet.whenIdle(this, [&] { idle = true; });
    QVERIFY(!idle);
    QTRY_VERIFY_WITH_TIMEOUT(idle, 10000);
    // The server saw a single request, so the refused one was never sent.
    QCOMPARE(m_server.requests().size(), 1); // the refused request was never sent
    // An unknown method is refused; only get and post are used as accepted methods here.
    QVERIFY(!inet.Execute(m_server.url(QStringLiteral("/x")), QStringLiteral("delete")));
}

// In GBK the text is 8 bytes: 中 is bytes 0–1, 文 is 2–3, a and b are 4 and 5, and 字 is 6–7. Cuts
// after bytes 3 and 6 fall inside 文 and 字.
void TestHttp::inetChunks()
{
    const QString text = QStringLiteral("中文ab字");
    m_server.page(QStringLiteral("/chunks"), Codec::encodeAnsi(text));
    HttpClient http;
    Inet inet(http);
    QSignalSpy states(&inet, &Inet::StateChanged);
    QVERIFY(inet.Execute(m_server.url(QStringLiteral("/chunks")), QStringLiteral("get")));
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
    QString joined;
    // Pieces of 3 bytes split the two-byte characters; none comes out broken.
    for (QString piece = inet.GetChunkText(3); !piece.isEmpty(); piece = inet.GetChunkText(3))
        joined += piece;
    // The loop stops at the first empty piece, and the joined pieces must equal the original text.
    QCOMPARE(joined, text);

    // The same Inet can run again once the previous request has completed; the spy's count goes to
    // 2.
    QVERIFY(inet.Execute(m_server.url(QStringLiteral("/chunks")), QStringLiteral("get")));
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 2, 10000);
    QCOMPARE(inet.GetChunkBytes(1 << 20), Codec::encodeAnsi(text));
    // A first read returns all 8 raw bytes, and once they have been read, nothing is left.
    QCOMPARE(inet.GetChunkBytes(1 << 20), QByteArray());
}

void TestHttp::inetFailureState()
{
    HttpClient http;
    Inet inet(http);
    QSignalSpy states(&inet, &Inet::StateChanged);
    // Execute still returns true for a request that will fail to connect; the failure comes later
    // as a state.
    QVERIFY(inet.Execute(QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("get")));
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
    QCOMPARE(states.first().first().toInt(), Inet::StateError);
    QVERIFY(!inet.StillExecuting());
}

void TestHttp::inetErrorStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::newRow("404") << 404 << QStringLiteral("HTTP 404 未找到");
    QTest::newRow("503") << 503 << QStringLiteral("HTTP 503 服务不可用");
}

void TestHttp::inetErrorStatus()
{
    // The service's error page is a failure, never a reply to read figures from.
    QFETCH(int, status);
    QFETCH(QString, reason);
    // The route serves an ordinary body under an error status.
    FixtureRoute route = FixtureRoute::page("<html>Error</html>");
    route.status = status;
    m_server.route(QStringLiteral("/inet-error"), route);
    HttpClient http;
    Inet inet(http);
    QSignalSpy states(&inet, &Inet::StateChanged);
    QVERIFY(inet.Execute(m_server.url(QStringLiteral("/inet-error")), QStringLiteral("get")));
    QTRY_COMPARE_WITH_TIMEOUT(states.size(), 1, 10000);
    QCOMPARE(states.first().first().toInt(), Inet::StateError);
    QCOMPARE(inet.errorText(), reason);
    // After an error state there is no body to read.
    QCOMPARE(inet.GetChunkBytes(1 << 20), QByteArray());
}

// OpenURL calls back with the decoded text. A failure still calls back, with an empty string.
void TestHttp::inetOpenUrl()
{
    m_server.page(QStringLiteral("/list"), Codec::encodeAnsi(QStringLiteral("版本|1.5")));
    HttpClient http;
    Inet inet(http);
    std::optional<QString> text;
    inet.OpenURL(m_server.url(QStringLiteral("/list")), this, [&](const QString &t) { text = t; });
    QTRY_VERIFY_WITH_TIMEOUT(text.has_value(), 10000);
    QCOMPARE(*text, QStringLiteral("版本|1.5"));
    text.reset();
    inet.OpenURL(QStringLiteral("http://127.0.0.1:1/"), this, [&](const QString &t) { text = t; });
    QTRY_VERIFY_WITH_TIMEOUT(text.has_value(), 10000);
    QCOMPARE(*text, QString());
}

void TestHttp::cookiesCleared()
{
    FixtureRoute set = FixtureRoute::page("set");
    set.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=abc; Path=/")));
    m_server.route(QStringLiteral("/setcookie"), set);
    m_server.page(QStringLiteral("/echo"), "echo");
    HttpClient http;
    // The client keeps the cookie from the first response and sends it on the next request to the
    // same host.
    fetch(http, m_server.url(QStringLiteral("/setcookie")));
    fetch(http, m_server.url(QStringLiteral("/echo")));
    QCOMPARE(m_server.requests().last().header("Cookie"), QByteArray("sid=abc"));
    // After clearCookies, the next request carries no Cookie header.
    http.clearCookies();
    fetch(http, m_server.url(QStringLiteral("/echo")));
    QCOMPARE(m_server.requests().last().header("Cookie"), QByteArray());
}

void TestHttp::serviceHosts()
{
    TempProgramDir dir(TempProgramDir::Empty);
    // Without a services.ini file, the hosts equal the built-in defaults.
    QCOMPARE(ServiceHosts(dir.path()).base(QStringLiteral("vendor")),
             ServiceHosts().base(QStringLiteral("vendor")));
    // The file mixes a # comment, blanks around keys and values, a key that is not known and a
    // line with no equals sign.
    QVERIFY(dir.write(QStringLiteral("services.ini"),
                      "# fixture\nvendor = http://127.0.0.1:8080/\n  51la=http://stats.test \n"
                      "unknown = http://x\njunk\n"));
    const ServiceHosts hosts(dir.path());
    // The base's trailing slash and the path's leading slash give a single slash.
    QCOMPARE(hosts.url(QStringLiteral("vendor"), QStringLiteral("/software/wyc/info.txt")),
             QStringLiteral("http://127.0.0.1:8080/software/wyc/info.txt"));
    QCOMPARE(hosts.base(QStringLiteral("51la")), QStringLiteral("http://stats.test"));
    // A key outside the known set gets no address, even though the file lists it.
    QCOMPARE(hosts.base(QStringLiteral("unknown")), QString());
    // A known key that the file leaves out falls back to its default.
    QCOMPARE(hosts.base(QStringLiteral("baidu")), ServiceHosts().base(QStringLiteral("baidu")));
    // Every known key has a non-empty default.
    for (const QString &key : ServiceHosts::keys())
        QVERIFY2(!ServiceHosts().base(key).isEmpty(), qPrintable(key));
}

// The test runs without a GUI application object; the network and timers need only core events.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
