// Publishing against a real WordPress (the one ./morvane.sh test starts: WP_URL, WP_USER,
// WP_APP_PASSWORD): posts read back through the REST API field by field, the same selection
// published twice, runs interrupted and resumed (by a left pending record and by killing the
// tool), and the MetaWeblog client against the same site's xmlrpc.php.
#include "cli_runner.h"
#include "common/codec.h"
#include "common/http.h"
#include "common/random.h"
#include "pg_test_database.h"
#include "publish_test_support.h"
#include "publishing/publish_ledger.h"
#include "publishing/publish_plan.h"
#include "publishing/publish_run.h"
#include "publishing/post_text.h"
#include "common/html_sanitizer.h"
#include "fixture_server.h"
#include "pictures/picture_keeper.h"
#include "pictures/picture_store.h"
#include "publishing/picture_uploader.h"
#include "test_pictures.h"

#include <QRegularExpression>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

class TestPublishWordPress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void postsReadBack_data();
    void postsReadBack();
    void sameSelectionTwice();
    void resumeAfterInterruption_data();
    void resumeAfterInterruption();
    void resumeAfterKill_data() { addEngineRows(); }
    void resumeAfterKill();
    void connectionTest();
    void hostileBodyIsSanitized();
    void failureAfterSave_data();
    void failureAfterSave();
    void wrongPasswordInRun();
    void awkwardTitlesAfterCrash_data();
    void awkwardTitlesAfterCrash();
    void twoRunsOneSite_data() { addEngineRows(); }
    void twoRunsOneSite();
    void picturesCarried_data() { addEngineRows(); }
    void picturesCarried();
    void pictureUploadSettledAfterCrash_data();
    void pictureUploadSettledAfterCrash();
    void picturesOverMetaWeblog();

private:
    // GET of a REST route with the test user's credentials; the JSON, or a failure.
    QJsonDocument rest(const QString &routeAndQuery);
    QList<QJsonObject> postsWithTitle(const QString &title);
    PublishSite site(SiteKind kind = SiteKind::WordPress, const QString &secret = QString()) const;
    void writeSites(const TempProgramDir &dir, const QList<PublishSite> &sites);
    QString termName(const QString &taxonomy, qint64 id);

    QString m_url, m_user, m_password;
    HttpClient m_http;
};

namespace {

QString unique()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

// A body as the harvester leaves it: fetched as GBK bytes and decoded, HTML kept, CR LF inside.
QString harvestedBody(const QString &marker)
{
    const QString page = u"<p>这是一段“引号”、&amp;符号和 <strong>加粗</strong> 的正文。</p>\r\n"
                         "<p>第二段：繁體字與標點，"_qs + marker + u"。</p>"_qs;
    return DecodeBody(Codec::encodeAnsi(page));
}

} // namespace

void TestPublishWordPress::initTestCase()
{
    const QByteArray url = qgetenv("WP_URL");
    if (url.isNull())
        QSKIP("WP_URL is not set: no test WordPress (./morvane.sh test starts one)");
    m_url = QString::fromUtf8(url);
    m_user = QString::fromUtf8(qgetenv("WP_USER"));
    m_password = QString::fromUtf8(qgetenv("WP_APP_PASSWORD"));
    QVERIFY2(!m_user.isEmpty() && !m_password.isEmpty(), "WP_USER and WP_APP_PASSWORD must be set");
    // The site must answer now: a test WordPress that is announced but gone is a failure.
    const QJsonDocument me = rest(u"wp/v2/users/me?context=edit"_qs);
    QVERIFY2(me.object().value(u"capabilities"_qs).toObject().value(u"publish_posts"_qs).toBool(),
             "the test WordPress does not answer with a publishing user");
}

QJsonDocument TestPublishWordPress::rest(const QString &routeAndQuery)
{
    const qsizetype q = routeAndQuery.indexOf(u'?');
    const QString route = q < 0 ? routeAndQuery : routeAndQuery.left(q);
    const QString query = q < 0 ? QString() : routeAndQuery.mid(q + 1);
    HttpRequest req(QUrl::fromEncoded(
        (m_url + u"/wp-json/"_qs + route + (query.isEmpty() ? QString() : u'?' + query)).toUtf8()));
    req.addHeader("Authorization", "Basic " + (m_user + u':' + m_password).toUtf8().toBase64());
    std::optional<HttpResult> result;
    connect(m_http.start(req), &HttpHandler::finished, this,
            [&result](const HttpResult &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 60000) || !result->ok)
        return {};
    return QJsonDocument::fromJson(result->data);
}

QList<QJsonObject> TestPublishWordPress::postsWithTitle(const QString &title)
{
    // The search, and the newest posts (the search cannot find every title), by post id.
    QMap<qint64, QJsonObject> byId;
    for (const QString &query :
         QStringList{u"&search="_qs + QString::fromLatin1(QUrl::toPercentEncoding(title)), QString()}) {
        const QJsonDocument doc = rest(u"wp/v2/posts?status=any&context=edit&per_page=100"_qs + query);
        for (const QJsonValue &v : doc.array()) {
            if (PostText::sameTitle(
                    v.toObject().value(u"title"_qs).toObject().value(u"raw"_qs).toString(), title))
                byId.insert(v.toObject().value(u"id"_qs).toInteger(), v.toObject());
        }
    }
    return byId.values();
}

QString TestPublishWordPress::termName(const QString &taxonomy, qint64 id)
{
    return rest(u"wp/v2/"_qs + taxonomy + u'/' + QString::number(id) + u"?context=edit"_qs)
        .object().value(u"name"_qs).toString();
}

PublishSite TestPublishWordPress::site(SiteKind kind, const QString &secret) const
{
    return makeSite(u"测试站"_qs, kind,
                    kind == SiteKind::WordPress ? QString(m_url + u'/') : QString(m_url + u"/xmlrpc.php"_qs), m_user,
                    secret.isEmpty() ? m_password : secret);
}

void TestPublishWordPress::writeSites(const TempProgramDir &dir, const QList<PublishSite> &sites)
{
    QString error;
    QVERIFY2(PublishSites::save(dir.path(), sites, &error), qPrintable(error));
}

void TestPublishWordPress::postsReadBack_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("REST publish") << int(SiteKind::WordPress) << int(PostStatus::Publish);
    QTest::newRow("REST draft") << int(SiteKind::WordPress) << int(PostStatus::Draft);
    QTest::newRow("REST future") << int(SiteKind::WordPress) << int(PostStatus::Future);
    QTest::newRow("XML-RPC publish") << int(SiteKind::MetaWeblog) << int(PostStatus::Publish);
    QTest::newRow("XML-RPC draft") << int(SiteKind::MetaWeblog) << int(PostStatus::Draft);
    QTest::newRow("XML-RPC future") << int(SiteKind::MetaWeblog) << int(PostStatus::Future);
}

void TestPublishWordPress::postsReadBack()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    const QString id = unique();
    TempProgramDir dir;
    ArticleStore store(dir.path());
    const QStringList titles{u"测试文章甲 "_qs + id, u"测试文章乙：“引号” & 符号 "_qs + id};
    for (const QString &t : titles)
        QVERIFY(store.SaveArticle(t, harvestedBody(t)));
    const QString category = u"新闻分类 "_qs + id;
    const QStringList tags{u"标签一"_qs + id, u"标签二"_qs + id};

    QList<PlannedPost> posts{{1, titles.at(0), {}}, {2, titles.at(1), {}}};
    SeededRandom random(5);
    Schedule schedule{2, 9, 17, QDate::currentDate().addDays(3)};
    PublishPlan::assignTimes(posts, PostStatus(status), schedule, random);
    PublishOptions options{PostStatus(status), category, tags};
    PublishRun run(m_http, dir.path(), site(SiteKind(kind)));
    QSignalSpy finished(&run, &PublishRun::finished);
    QSignalSpy posted(&run, &PublishRun::posted);
    QSignalSpy failed(&run, &PublishRun::postFailed);
    run.start(posts, options);
    QVERIFY(finished.wait(60000));
    QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
    QVERIFY2(run.summary().fatal.isEmpty(), qPrintable(run.summary().fatal));
    QCOMPARE(posted.size(), 2);

    const QString statusName = postStatusText(PostStatus(status));
    PublishLedger ledger(dir.path());
    for (int i = 0; i < 2; ++i) {
        const QList<QJsonObject> found = postsWithTitle(titles.at(i));
        QCOMPARE(found.size(), 1);
        const QJsonObject post = found.first();
        QCOMPARE(post.value(u"title"_qs).toObject().value(u"raw"_qs).toString(),
                 PostText::title(titles.at(i), false));
        QCOMPARE(post.value(u"content"_qs).toObject().value(u"raw"_qs).toString(),
                 HtmlSanitizer::sanitize(harvestedBody(titles.at(i))));
        QCOMPARE(post.value(u"status"_qs).toString(), statusName);
        if (status == int(PostStatus::Future)) {
            QCOMPARE(post.value(u"date_gmt"_qs).toString(),
                     posts.at(i).time.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss"_qs));
        }
        const QJsonArray cats = post.value(u"categories"_qs).toArray();
        QCOMPARE(cats.size(), 1);
        QCOMPARE(termName(u"categories"_qs, cats.first().toInteger()), category);
        QStringList tagNames;
        for (const QJsonValue &t : post.value(u"tags"_qs).toArray())
            tagNames << termName(u"tags"_qs, t.toInteger());
        tagNames.sort();
        QCOMPARE(tagNames, tags);
        // The ledger knows the post by its id and address on the site.
        const auto rec = ledger.record(i + 1, u"测试站"_qs);
        QVERIFY(rec);
        QCOMPARE(rec->state, PostRecord::State::Complete);
        QCOMPARE(rec->postId, QString::number(post.value(u"id"_qs).toInteger()));
        QCOMPARE(rec->url, post.value(u"link"_qs).toString());
        QCOMPARE(posted.at(i).at(1).toString(), rec->url);
    }
}

void TestPublishWordPress::sameSelectionTwice()
{
    const QString id = unique();
    TempProgramDir dir;
    writeSites(dir, {site()});
    ArticleStore store(dir.path());
    for (int i = 1; i <= 3; ++i)
        QVERIFY(store.SaveArticle(u"重复测试"_qs + id + u'-' + QString::number(i), harvestedBody(id)));
    const QStringList args{u"--home"_qs, dir.path(), u"publish"_qs, u"测试站"_qs, u"--ids"_qs,
                           u"1-3"_qs, u"--tag"_qs, u"重复"_qs + id};
    const CliRun first = runCli(args);
    QCOMPARE(first.exitCode, 0);
    const QStringList lines = first.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(lines.at(i).section(u'\t', 0, 0), QString::number(i + 1));
        QVERIFY(lines.at(i).section(u'\t', 1).startsWith(m_url));
    }
    const CliRun second = runCli(args);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.out, QString());
    QVERIFY2(second.err.contains(u"已发布 0 / 共 0，失败 0"_qs), qPrintable(second.err));
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(postsWithTitle(u"重复测试"_qs + id + u'-' + QString::number(i)).size(), 1);
    // The dry run of the same selection plans nothing either.
    const CliRun dry = runCli(args + QStringList{u"--dry-run"_qs});
    QCOMPARE(dry.exitCode, 0);
    QCOMPARE(dry.out, QString());
}

void TestPublishWordPress::resumeAfterInterruption_data()
{
    // Where the earlier run stopped: right after writing the pending record (nothing posted),
    // or after the post but before completing the record.
    QTest::addColumn<bool>("postMade");
    QTest::newRow("before the post") << false;
    QTest::newRow("after the post") << true;
}

void TestPublishWordPress::resumeAfterInterruption()
{
    QFETCH(bool, postMade);
    const QString id = unique();
    TempProgramDir dir;
    writeSites(dir, {site()});
    ArticleStore store(dir.path());
    // A word with a leading "-" is an exclusion to WordPress's search: the check must still
    // find the post.
    const QString title = u"中断测试 "_qs + id + u" -排除"_qs;
    QVERIFY(store.SaveArticle(title, harvestedBody(id)));
    QVERIFY(store.SaveArticle(title + u"-二"_qs, harvestedBody(id)));
    PublishLedger ledger(dir.path());
    QCOMPARE(ledger.markPending(1, u"测试站"_qs), PublishLedger::Claim::Claimed);
    QString madeId;
    if (postMade) {
        std::unique_ptr<SiteClient> client(SiteClient::create(m_http, site(), nullptr));
        PostRequest req;
        req.title = title;
        req.content = harvestedBody(id);
        const auto r = awaitResult<PostResult>([&](auto done) { client->post(req, done); });
        QVERIFY(r && r->error.ok());
        madeId = r->postId;
    }
    const CliRun run = runCli({u"--home"_qs, dir.path(), u"publish"_qs, u"测试站"_qs,
                               u"--all-unpublished"_qs});
    QCOMPARE(run.exitCode, 0);
    // The interrupted article is on the site exactly once, and so is the other one.
    const QList<QJsonObject> found = postsWithTitle(title);
    QCOMPARE(found.size(), 1);
    QCOMPARE(postsWithTitle(title + u"-二"_qs).size(), 1);
    const auto rec = ledger.record(1, u"测试站"_qs);
    QVERIFY(rec);
    QCOMPARE(rec->state, PostRecord::State::Complete);
    QCOMPARE(rec->postId, QString::number(found.first().value(u"id"_qs).toInteger()));
    if (postMade)
        QCOMPARE(rec->postId, madeId);
    QCOMPARE(ledger.record(2, u"测试站"_qs)->state, PostRecord::State::Complete);
    // The earlier run's article was selected here too (it had no complete record), so it is
    // reported with the rest.
    QCOMPARE(run.out.split(u'\n', Qt::SkipEmptyParts).size(), 2);
}

void TestPublishWordPress::resumeAfterKill()
{
    // The tool killed (SIGKILL) in the middle of a run, wherever it is, then run again: every
    // article ends up on the site exactly once. On either engine of the store.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
    const QString id = unique();
    writeSites(dir, {site()});
    ArticleStore store(dir.path());
    constexpr int Count = 12;
    for (int i = 1; i <= Count; ++i)
        QVERIFY(store.SaveArticle(u"强杀测试"_qs + id + u'-' + QString::number(i), harvestedBody(id)));
    const QStringList args{u"--home"_qs, dir.path(), u"publish"_qs, u"测试站"_qs,
                           u"--all-unpublished"_qs, u"--timeout"_qs, u"5"_qs};
    QProcess p;
    p.start(QStringLiteral(MORVANE_CLI), args);
    QVERIFY(p.waitForStarted());
    QByteArray out;
    QVERIFY(QTest::qWaitFor([&] {
        out += p.readAllStandardOutput();
        return out.count('\n') >= 3 || p.state() == QProcess::NotRunning;
    }, 60000));
    QCOMPARE(p.state(), QProcess::Running);
    p.kill();
    QVERIFY(p.waitForFinished());
    const CliRun again = runCli(args);
    QCOMPARE(again.exitCode, 0);
    PublishLedger ledger(dir.path());
    for (int i = 1; i <= Count; ++i) {
        const QList<QJsonObject> found = postsWithTitle(u"强杀测试"_qs + id + u'-' + QString::number(i));
        QCOMPARE(found.size(), 1);
        const auto rec = ledger.record(i, u"测试站"_qs);
        QVERIFY(rec);
        QCOMPARE(rec->state, PostRecord::State::Complete);
        QCOMPARE(rec->postId, QString::number(found.first().value(u"id"_qs).toInteger()));
    }
}

void TestPublishWordPress::connectionTest()
{
    TempProgramDir dir;
    PublishSite wrong = site(SiteKind::WordPress, u"xxxx xxxx xxxx xxxx xxxx xxxx"_qs);
    wrong.name = u"错密码"_qs;
    PublishSite rpc = site(SiteKind::MetaWeblog);
    rpc.name = u"rpc"_qs;
    PublishSite rpcWrong = site(SiteKind::MetaWeblog, u"nope"_qs);
    rpcWrong.name = u"rpc错"_qs;
    writeSites(dir, {site(), wrong, rpc, rpcWrong});
    const QString home = dir.path();
    const CliRun ok = runCli({u"--home"_qs, home, u"publish-test"_qs, u"测试站"_qs});
    QCOMPARE(ok.exitCode, 0);
    QCOMPARE(ok.out, u"连接成功\n"_qs);
    const CliRun bad = runCli({u"--home"_qs, home, u"publish-test"_qs, u"错密码"_qs});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY2(bad.err.contains(u"用户名或密码错误"_qs), qPrintable(bad.err));
    QCOMPARE(runCli({u"--home"_qs, home, u"publish-test"_qs, u"rpc"_qs}).exitCode, 0);
    const CliRun rpcBad = runCli({u"--home"_qs, home, u"publish-test"_qs, u"rpc错"_qs});
    QCOMPARE(rpcBad.exitCode, 1);
    QVERIFY2(rpcBad.err.contains(u"用户名或密码错误"_qs), qPrintable(rpcBad.err));
    // The list never shows a secret.
    const CliRun list = runCli({u"--home"_qs, home, u"publish-sites"_qs});
    QCOMPARE(list.exitCode, 0);
    QCOMPARE(list.out.split(u'\n', Qt::SkipEmptyParts).size(), 4);
    QVERIFY(list.out.startsWith(u"测试站\twordpress\t"_qs + m_url + u"/\t"_qs + m_user + u'\n'));
    QVERIFY(!list.out.contains(m_password));
    QVERIFY(!list.out.contains(u"nope"_qs));
    // An unknown site is an error in the arguments.
    QCOMPARE(runCli({u"--home"_qs, home, u"publish-test"_qs, u"没有"_qs}).exitCode, 2);
}

void TestPublishWordPress::hostileBodyIsSanitized()
{
    // A harvested body full of what runs in a browser, and a title with a script: what the site
    // keeps holds none of it, and the ordinary formatting survives.
    const QString id = unique();
    TempProgramDir dir;
    ArticleStore store(dir.path());
    const QString title = u"<script>alert(23)</script>净化标题 "_qs + id;
    const QString body =
        u"<p onclick=\"alert(1)\">第一段<strong>加粗</strong><em>斜体</em></p>"
        "<script>alert(2)</script><style>p{}</style>"
        "<a href=\"javascript:alert(3)\">脚本链接</a><a href=\" JAVASCRIPT:alert(4)\">大写</a>"
        "<a href=\"&#x0A;javascript:alert(5)\">换行</a><a href=\"java&#x09;script:alert(6)\">制表</a>"
        "<a href=\"vbscript:msgbox(7)\">vb</a><a href=\"data:text/html;base64,PHNjcmlwdD4=\">data</a>"
        "<img src=\"x\" onerror=\"alert(8)\"><iframe src=\"http://evil.example/\"></iframe>"
        "<object data=\"x.swf\"></object><base href=\"http://evil.example/\">"
        "<form action=\"http://evil.example/\"><input name=p></form>"
        "<svg onload=\"alert(9)\"><script>alert(10)</script></svg>"
        "<ul><li>列表</li></ul><table><tr><td colspan=\"2\">表格</td></tr></table>"
        "<a href=\"https://example.com/第一章\">正常链接</a>"_qs;
    QVERIFY(store.SaveArticle(title, body));
    PublishRun run(m_http, dir.path(), site());
    QSignalSpy finished(&run, &PublishRun::finished);
    run.start({{1, title, {}}}, PublishOptions());
    QVERIFY(finished.wait(60000));
    QCOMPARE(run.summary().posted, 1);
    const QList<QJsonObject> found = postsWithTitle(u"净化标题 "_qs + id);
    QCOMPARE(found.size(), 1);
    const QString raw = found.first().value(u"content"_qs).toObject().value(u"raw"_qs).toString();
    const QString rawTitle = found.first().value(u"title"_qs).toObject().value(u"raw"_qs).toString();
    static const QRegularExpression danger(
        u"<script|<iframe|<object|<embed|<base|<form|<svg|<style|\\son\\w+=|style=|javascript:|"
        "vbscript:|data:|alert\\(2\\)"_qs,
        QRegularExpression::CaseInsensitiveOption);
    QVERIFY2(!danger.match(raw).hasMatch(), qPrintable(raw));
    QCOMPARE(rawTitle, u"净化标题 "_qs + id);
    for (const QString &kept : {u"<p>第一段<strong>加粗</strong><em>斜体</em></p>"_qs,
                                u"<ul><li>列表</li></ul>"_qs, u"<td colspan=\"2\">表格</td>"_qs,
                                u"<a href=\"https://example.com/第一章\">正常链接</a>"_qs,
                                u"脚本链接"_qs, u"<img src=\"x\">"_qs})
        QVERIFY2(raw.contains(kept), qPrintable(kept + u" / "_qs + raw));

    // A site set to post as stored gets the body unchanged.
    TempProgramDir rawDir;
    ArticleStore rawStore(rawDir.path());
    QVERIFY(rawStore.SaveArticle(u"原样 "_qs + id, u"<p style=\"color:red\">原样</p>"_qs));
    PublishSite asStored = site();
    asStored.raw = true;
    PublishRun rawRun(m_http, rawDir.path(), asStored);
    QSignalSpy rawFinished(&rawRun, &PublishRun::finished);
    rawRun.start({{1, {}, {}}}, PublishOptions());
    QVERIFY(rawFinished.wait(60000));
    const QList<QJsonObject> rawFound = postsWithTitle(u"原样 "_qs + id);
    QCOMPARE(rawFound.size(), 1);
    QCOMPARE(rawFound.first().value(u"content"_qs).toObject().value(u"raw"_qs).toString(),
             u"<p style=\"color:red\">原样</p>"_qs);
}

void TestPublishWordPress::failureAfterSave_data()
{
    // The test site's plugin answers 500 after the post is stored, or prints a notice before the
    // answer (a 201 whose JSON follows noise).
    QTest::addColumn<QString>("marker");
    QTest::newRow("500 after save") << u"FAIL-AFTER-SAVE"_qs;
    QTest::newRow("noise before the answer") << u"NOISE-BEFORE-ANSWER"_qs;
}

void TestPublishWordPress::failureAfterSave()
{
    QFETCH(QString, marker);
    const QString id = unique();
    TempProgramDir dir;
    writeSites(dir, {site()});
    ArticleStore store(dir.path());
    const QString title = u"保存后 "_qs + marker + u' ' + id;
    QVERIFY(store.SaveArticle(title, harvestedBody(id)));
    QVERIFY(store.SaveArticle(u"随后 "_qs + id, harvestedBody(id)));
    const QStringList args{u"--home"_qs, dir.path(), u"publish"_qs, u"测试站"_qs,
                           u"--all-unpublished"_qs, u"--timeout"_qs, u"10"_qs};
    for (int round = 0; round < 3; ++round) {
        const CliRun run = runCli(args);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(postsWithTitle(title).size(), 1);
        QCOMPARE(postsWithTitle(u"随后 "_qs + id).size(), 1);
    }
    PublishLedger ledger(dir.path());
    const auto rec = ledger.record(1, u"测试站"_qs);
    QVERIFY(rec);
    QCOMPARE(rec->state, PostRecord::State::Complete);
    QCOMPARE(rec->postId,
             QString::number(postsWithTitle(title).first().value(u"id"_qs).toInteger()));
}

void TestPublishWordPress::wrongPasswordInRun()
{
    // A wrong application password: the run names the password, as the connection test does.
    TempProgramDir dir;
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(u"错密码 "_qs + unique(), u"x"_qs));
    PublishRun run(m_http, dir.path(), site(SiteKind::WordPress, u"xxxx xxxx xxxx xxxx xxxx xxxx"_qs));
    QSignalSpy finished(&run, &PublishRun::finished);
    run.start({{1, {}, {}}}, PublishOptions());
    QVERIFY(finished.wait(60000));
    QVERIFY2(run.summary().fatal.contains(u"用户名或密码错误"_qs), qPrintable(run.summary().fatal));
    QVERIFY(PublishLedger(dir.path()).recorded(u"测试站"_qs).isEmpty());
}

void TestPublishWordPress::awkwardTitlesAfterCrash_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("blanks at both ends") << u"  两端空格 %1  "_qs;
    QTest::newRow("ampersand entity") << u"A&amp;B %1"_qs;
    QTest::newRow("angle entities") << u"&lt;首发&gt; %1"_qs;
    QTest::newRow("full-width blanks") << u"\u3000全角\u3000\u3000空格 %1\u3000"_qs;
    QTest::newRow("leading minus") << u"-减号开头 %1"_qs;
    QTest::newRow("inner blank runs") << u"多个   空格\t%1"_qs;
}

void TestPublishWordPress::awkwardTitlesAfterCrash()
{
    // The post was made, then the run died before completing its record: the next run must find
    // it by its title as WordPress keeps it, and post nothing again.
    QFETCH(QString, title);
    title = title.arg(unique());
    TempProgramDir dir;
    writeSites(dir, {site()});
    ArticleStore store(dir.path());
    QVERIFY(store.SaveArticle(title, harvestedBody(title)));
    PublishLedger ledger(dir.path());
    QCOMPARE(ledger.markPending(1, u"测试站"_qs), PublishLedger::Claim::Claimed);
    std::unique_ptr<SiteClient> client(SiteClient::create(m_http, site(), nullptr));
    PostRequest req;
    req.title = PostText::title(title, false);
    req.content = PostText::content(harvestedBody(title), false);
    const auto made = awaitResult<PostResult>([&](auto done) { client->post(req, done); });
    QVERIFY(made && made->error.ok());
    const CliRun run = runCli({u"--home"_qs, dir.path(), u"publish"_qs, u"测试站"_qs,
                               u"--all-unpublished"_qs, u"--timeout"_qs, u"2"_qs});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(postsWithTitle(title).size(), 1);
    const auto rec = ledger.record(1, u"测试站"_qs);
    QCOMPARE(rec->state, PostRecord::State::Complete);
    QCOMPARE(rec->postId, made->postId);
}

void TestPublishWordPress::twoRunsOneSite()
{
    // Two runs for one site at once: one holds the site, the other says who does and posts
    // nothing; every article is on the site once.
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(t, engine);
    const TempProgramDir &dir = t.dir;
    const QString id = unique();
    writeSites(dir, {site()});
    ArticleStore store(dir.path());
    constexpr int Count = 8;
    for (int i = 1; i <= Count; ++i)
        QVERIFY(store.SaveArticle(u"并发测试"_qs + id + u'-' + QString::number(i), harvestedBody(id)));
    const QStringList args{u"--home"_qs, dir.path(), u"publish"_qs, u"测试站"_qs,
                           u"--all-unpublished"_qs};
    QProcess first, second;
    first.start(QStringLiteral(MORVANE_CLI), args);
    QVERIFY(first.waitForStarted());
    QByteArray out;
    QVERIFY(QTest::qWaitFor([&] {
        out += first.readAllStandardOutput();
        return out.count('\n') >= 1 || first.state() == QProcess::NotRunning;
    }, 60000));
    second.start(QStringLiteral(MORVANE_CLI), args);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 1);
    const QString err = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(err.contains(u"网站“测试站”正在由另一个发布任务使用（主机 "_qs), qPrintable(err));
    QVERIFY(second.readAllStandardOutput().isEmpty());
    QVERIFY(first.waitForFinished(120000));
    QCOMPARE(first.exitCode(), 0);
    for (int i = 1; i <= Count; ++i)
        QCOMPARE(postsWithTitle(u"并发测试"_qs + id + u'-' + QString::number(i)).size(), 1);
    // The site is free again once the run ended.
    QCOMPARE(runCli(args).exitCode, 0);
}

namespace {

// Pictures differ from run to run: the site's media library outlives a test.
int seed()
{
    return int(QDateTime::currentMSecsSinceEpoch() % 60000) + 1;
}

} // namespace

void TestPublishWordPress::picturesCarried()
{
    QFETCH(QString, engine);
    MORVANE_TEST_STORE(store, engine);
    PublishSite mine = site();
    mine.featuredImage = true;
    writeSites(store.dir, {mine});
    const QString id = unique();
    const int s = seed();
    const QByteArray shared = TestPictures::png(8, 6, s);
    const QByteArray own = TestPictures::png(5, 9, s + 1);

    // Two harvested articles sharing a picture, kept from a site that wants its own Referer.
    ArticleStore articles(store.dir.path());
    const QString body1 = u"<p>图一</p><img src=\"/i/shared.png\" alt=\"共用\"><p>中</p>"
                          "<img src=\"/i/lazy.gif\" data-original=\"/i/own.png\">"_qs;
    const QString body2 = u"<p>图二</p><img src=\"/i/shared.png\">"_qs;
    QVERIFY(articles.SaveArticle(u"图片文章一 "_qs + id, body1));
    QVERIFY(articles.SaveArticle(u"图片文章二 "_qs + id, body2));
    {
        FixtureServer source;
        QVERIFY(source.start());
        FixtureRoute a = FixtureRoute::page(shared, "image/png");
        a.requireReferer = source.url(u"/news/"_qs).toUtf8();
        source.route(u"/i/shared.png"_qs, a);
        source.route(u"/i/own.png"_qs, FixtureRoute::page(own, "image/png"));
        PictureKeeper keeper(m_http, store.dir.path());
        int done = 0;
        keeper.keep(1, body1, QUrl(source.url(u"/news/1.html"_qs)), [&](const KeepSummary &) { ++done; });
        keeper.keep(2, body2, QUrl(source.url(u"/news/2.html"_qs)), [&](const KeepSummary &) { ++done; });
        QTRY_COMPARE_WITH_TIMEOUT(done, 2, 20000);
        QCOMPARE(PictureStore(store.dir.path()).count(), qint64(2));
    } // the source site is gone: the posts carry the kept pictures

    const QStringList args{u"--home"_qs, store.dir.path(), u"publish"_qs, u"测试站"_qs, u"--ids"_qs, u"1-2"_qs};
    const CliRun first = runCli(args);
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));

    const auto mediaNamed = [this](const QByteArray &bytes) {
        const QString name = PictureUploader::fileName(PictureStore::sha256(bytes), u"png"_qs);
        const QString stem = name.chopped(4);
        QList<QJsonObject> found;
        for (const QJsonValue &v : rest(u"wp/v2/media?context=edit&per_page=100&search="_qs + stem).array()) {
            if (v.toObject().value(u"title"_qs).toObject().value(u"raw"_qs).toString() == stem)
                found << v.toObject();
        }
        return found;
    };
    const QList<QJsonObject> sharedMedia = mediaNamed(shared);
    const QList<QJsonObject> ownMedia = mediaNamed(own);
    QCOMPARE(sharedMedia.size(), 1);
    QCOMPARE(ownMedia.size(), 1);
    // Each picture's own alt text; the article's title where its <img> had none.
    QCOMPARE(sharedMedia[0].value(u"alt_text"_qs).toString(), u"共用"_qs);
    QCOMPARE(ownMedia[0].value(u"alt_text"_qs).toString(), u"图片文章一 "_qs + id);
    const QString sharedUrl = sharedMedia[0].value(u"source_url"_qs).toString();
    const QString ownUrl = ownMedia[0].value(u"source_url"_qs).toString();
    QVERIFY(sharedUrl.startsWith(m_url));

    const QList<QJsonObject> post1 = postsWithTitle(u"图片文章一 "_qs + id);
    const QList<QJsonObject> post2 = postsWithTitle(u"图片文章二 "_qs + id);
    QCOMPARE(post1.size(), 1);
    QCOMPARE(post2.size(), 1);
    const QString raw1 = post1[0].value(u"content"_qs).toObject().value(u"raw"_qs).toString();
    const QString raw2 = post2[0].value(u"content"_qs).toObject().value(u"raw"_qs).toString();
    QVERIFY2(raw1.contains(u"src=\""_qs + sharedUrl + u'"') && raw1.contains(u"src=\""_qs + ownUrl + u'"'),
             qPrintable(raw1));
    QVERIFY2(!raw1.contains(u"/i/"_qs) && !raw1.contains(u"data-original"_qs), qPrintable(raw1));
    QVERIFY2(raw2.contains(u"src=\""_qs + sharedUrl + u'"'), qPrintable(raw2));
    // The first picture is the featured image.
    QCOMPARE(post1[0].value(u"featured_media"_qs).toInteger(), sharedMedia[0].value(u"id"_qs).toInteger());

    // A third article with the shared picture, and the first two again: nothing uploaded twice.
    QVERIFY(articles.SaveArticle(u"图片文章三 "_qs + id, body2));
    {
        PictureStore pictures(store.dir.path());
        PictureEntry e;
        e.raw = u"/i/shared.png"_qs;
        e.address = u"http://gone.example/i/shared.png"_qs;
        e.bytes = shared;
        e.info = PictureSniffer::sniff(shared);
        QVERIFY(pictures.keep(3, {e}));
    }
    const CliRun second = runCli({u"--home"_qs, store.dir.path(), u"publish"_qs, u"测试站"_qs, u"--ids"_qs, u"1-3"_qs});
    QVERIFY2(second.exitCode == 0, qPrintable(second.err));
    QCOMPARE(mediaNamed(shared).size(), 1);
    QCOMPARE(mediaNamed(own).size(), 1);
    const QList<QJsonObject> post3 = postsWithTitle(u"图片文章三 "_qs + id);
    QCOMPARE(post3.size(), 1);
    QVERIFY(post3[0].value(u"content"_qs).toObject().value(u"raw"_qs).toString().contains(sharedUrl));
    QCOMPARE(postsWithTitle(u"图片文章一 "_qs + id).size(), 1);
}

void TestPublishWordPress::pictureUploadSettledAfterCrash_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("rest") << int(SiteKind::WordPress);
    // XML-RPC: the media library read through wp.getMediaLibrary.
    QTest::newRow("xml-rpc") << int(SiteKind::MetaWeblog);
}

void TestPublishWordPress::pictureUploadSettledAfterCrash()
{
    // A run uploaded a picture and died before completing its record: the next finds the upload
    // on the site by its name and completes the record instead of uploading again.
    QFETCH(int, kind);
    TempProgramDir dir;
    const QByteArray bytes = TestPictures::png(4, 4, seed() + 7);
    const QString sha = PictureStore::sha256(bytes);
    ArticleStore articles(dir.path());
    QVERIFY(articles.SaveArticle(u"崩溃图片 "_qs + unique(), u"<img src=\"/x.png\">"_qs));
    PictureStore pictures(dir.path());
    PictureEntry e;
    e.raw = u"/x.png"_qs;
    e.address = u"http://gone.example/x.png"_qs;
    e.bytes = bytes;
    e.info = PictureSniffer::sniff(bytes);
    QVERIFY(pictures.keep(1, {e}));
    QCOMPARE(pictures.markUploadPending(u"测试站"_qs, sha), PictureStore::Claim::Claimed);
    std::unique_ptr<SiteClient> client(SiteClient::create(m_http, site(SiteKind(kind)), nullptr));
    MediaRequest req;
    req.fileName = PictureUploader::fileName(sha, u"png"_qs);
    req.mimeType = "image/png";
    req.bytes = bytes;
    const auto made = awaitResult<MediaResult>([&](auto done) { client->uploadMedia(req, done); });
    QVERIFY(made && made->error.ok());

    PictureUploader uploader(*client, dir.path(), u"测试站"_qs);
    uploader.setSettleMs(0);
    const auto carried = awaitResult<CarriedPictures>([&](auto done) { uploader.carry(1, u"alt"_qs, done); });
    QVERIFY(carried);
    QCOMPARE(carried->uploaded, 0);
    QCOMPARE(carried->addresses.value(u"/x.png"_qs), made->url);
    const auto record = pictures.upload(u"测试站"_qs, sha);
    QVERIFY(record && record->complete);
    QCOMPARE(record->mediaId, made->mediaId);
    // One file of that name in the library.
    const QString stem = req.fileName.chopped(4);
    int copies = 0;
    for (const QJsonValue &v : rest(u"wp/v2/media?context=edit&per_page=100&search="_qs + stem).array())
        copies += v.toObject().value(u"source_url"_qs).toString().contains(stem);
    QCOMPARE(copies, 1);
}

void TestPublishWordPress::picturesOverMetaWeblog()
{
    // metaWeblog.newMediaObject: the post points at the site's copy, and a later post with the
    // same picture uploads nothing.
    TempProgramDir dir;
    PublishSite rpc = site(SiteKind::MetaWeblog);
    rpc.featuredImage = true;
    writeSites(dir, {rpc});
    const QString id = unique();
    const QByteArray bytes = TestPictures::png(6, 4, seed() + 11);
    const QString sha = PictureStore::sha256(bytes);
    ArticleStore articles(dir.path());
    PictureStore pictures(dir.path());
    PictureEntry e;
    e.raw = u"http://gone.example/p.png"_qs;
    e.address = e.raw;
    e.bytes = bytes;
    e.info = PictureSniffer::sniff(bytes);
    for (int i = 1; i <= 2; ++i) {
        QVERIFY(articles.SaveArticle(u"远程图片 "_qs + id + u'-' + QString::number(i),
                                     u"<p>文</p><img src=\"http://gone.example/p.png\">"_qs));
        QVERIFY(pictures.keep(i, {e}));
    }
    const QStringList args{u"--home"_qs, dir.path(), u"publish"_qs, u"测试站"_qs, u"--ids"_qs};
    CliRun r = runCli(args + QStringList{u"1-1"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    const auto first = pictures.upload(u"测试站"_qs, sha);
    QVERIFY(first && first->complete);
    QVERIFY(first->url.startsWith(m_url));
    r = runCli(args + QStringList{u"2-2"_qs});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QCOMPARE(pictures.upload(u"测试站"_qs, sha)->time, first->time); // not uploaded again
    for (int i = 1; i <= 2; ++i) {
        const QList<QJsonObject> posts = postsWithTitle(u"远程图片 "_qs + id + u'-' + QString::number(i));
        QCOMPARE(posts.size(), 1);
        const QString raw = posts[0].value(u"content"_qs).toObject().value(u"raw"_qs).toString();
        QVERIFY2(raw.contains(u"src=\""_qs + first->url + u'"'), qPrintable(raw));
        QCOMPARE(QString::number(posts[0].value(u"featured_media"_qs).toInteger()), first->mediaId);
    }
}

QTEST_GUILESS_MAIN(TestPublishWordPress)
#include "tst_publish_wordpress.moc"
