// The rule test.
#include "collector/rule_test.h"

#include "common/http.h"
#include "common/text.h"

RuleTest::RuleTest(HttpClient &http, QObject *parent) : QObject(parent), m_http(http) {}

bool RuleTest::hasRequiredFields(const CollectionRule &rule)
{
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
    if (m_running)
        return false;
    m_running = true;
    HttpHandler *handler =
        m_http.start(HttpRequest(Rules::testAddress(rule.UrlPattern, rule.NumStart)));
    connect(handler, &HttpHandler::finished, this,
            [this, rule, done = std::move(done)](const HttpResult &result) {
                // The page as GetHtml gives it: the empty text when nothing was fetched, an error
                // status's page cut like any other.
                const QString html = result.ok ? DecodeBody(result.data) : QString();
                RuleTestResult r;
                r.page = html;
                r.title = CutBetween(html, rule.TitleStart, rule.TitleEnd);
                r.body = StripTags(CutBetween(html, rule.ContentStart, rule.ContentEnd));
                if (!result.ok)
                    r.error = result.errorText;
                else if (result.status >= 400)
                    r.error = QStringLiteral("HTTP %1").arg(result.status);
                else if (html.isEmpty())
                    r.error = QStringLiteral("页面为空");
                m_running = false;
                done(r);
            });
    return true;
}
