// The rule test.
#include "collector/rule_test.h"

#include "collector/list_rule.h"
#include "common/http.h"
#include "common/text.h"
#include "discovery/list_fetcher.h"

RuleTest::RuleTest(HttpClient &http, QObject *parent)
    : QObject(parent), m_http(http), m_lists(new ListFetcher(http, this))
{
}

bool RuleTest::hasRequiredFields(const CollectionRule &rule)
{
    if (Rules::isListRule(rule) && !rule.UrlPattern.contains(QStringLiteral("{N}")))
        return !rule.UrlPattern.isEmpty();
    return !rule.NumStart.isEmpty() && !rule.NumEnd.isEmpty() && !rule.UrlPattern.isEmpty();
}

QString RuleTest::missingFieldsMessage()
{
    return QStringLiteral("请确保信息是否已经填写完整！");
}

QString RuleTest::nothingFetchedMessage()
{
    return QStringLiteral("获取信息失败，请确认好信息后再试！");
}

QString RuleTest::failedMessage(const QString &reason)
{
    return nothingFetchedMessage() + QStringLiteral("\n原因：") + reason;
}

QString RuleTest::busyCaption()
{
    return QStringLiteral("测试中...");
}

bool RuleTest::run(const CollectionRule &rule, std::function<void(const RuleTestResult &)> done)
{
    // m_running is set before anything asynchronous starts. Only the two completion callbacks
    // clear it.
    if (m_running)
        return false;
    m_running = true;
    // The first page (or first list page) is the URL pattern filled in with the start number.
    const QString address = Rules::testAddress(rule.UrlPattern, rule.NumStart);
    if (!Rules::isListRule(rule)) {
        // A plain rule cuts this address directly, starting from an empty result.
        testArticle(rule, address, RuleTestResult(), std::move(done));
        return true;
    }
    m_lists->run(ListPages::settingsOf(rule), {address}, 0,
                 [this, rule, done = std::move(done)](const ListFetchResult &found) mutable {
                     RuleTestResult r;
                     r.listRule = true;
                     r.links = found.links;
                     r.listLog = found.log;
                     // With no links, the fetcher's first error is used if it failed; otherwise
                     // "列表页没有找到文章链接". The flag is cleared before done so that the callback can
                     // start another test.
                     if (found.links.isEmpty()) {
                         r.error = found.failed ? found.firstError
                                                : QStringLiteral("列表页没有找到文章链接");
                         m_running = false;
                         done(r);
                         return;
                     }
                     // The list result travels on as base, so the final result carries both the
                     // links and the article cut from the first link.
                     testArticle(rule, found.links.first(), r, std::move(done));
                 });
    return true;
}

void RuleTest::testArticle(const CollectionRule &rule, const QString &address, RuleTestResult base,
                           std::function<void(const RuleTestResult &)> done)
{
    HttpHandler *handler = m_http.start(HttpRequest(address));
    // The copies of rule, base and done captured here outlive the call, which returns before the
    // page arrives.
    connect(handler, &HttpHandler::finished, this,
            [this, rule, base, done = std::move(done)](const HttpResult &result) {
                // The page as GetHtml gives it: the empty text when nothing was fetched, an error
                // status's page cut like any other.
                const QString html = result.ok ? DecodeBody(result.data) : QString();
                RuleTestResult r = base;
                r.page = html;
                r.title = CutBetween(html, rule.TitleStart, rule.TitleEnd);
                r.body = StripTags(CutBetween(html, rule.ContentStart, rule.ContentEnd));
                // Precedence: a transfer failure first, then an HTTP status of 400 or more ("HTTP
                // 404"), then an empty page. An error-status page is still cut.
                if (!result.ok)
                    r.error = result.errorText;
                else if (result.status >= 400)
                    r.error = QStringLiteral("HTTP %1").arg(result.status);
                else if (html.isEmpty())
                    r.error = QStringLiteral("页面为空");
                // Clearing the flag before calling done lets the callback start a new test at
                // once.
                m_running = false;
                done(r);
            });
}
