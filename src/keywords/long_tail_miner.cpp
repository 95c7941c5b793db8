// The long-tail keyword miner.
#include "keywords/long_tail_miner.h"

#include "common/chinese_reason.h"
#include "common/http.h"
#include "common/text.h"

#include <QUrl>

namespace {

// The start of a related-search link.
constexpr QStringView relatedMarker = u"<th><a href=\"s?wd=";

} // namespace

LongTailMiner::LongTailMiner(HttpClient &http, const ServiceHosts &hosts, QObject *parent)
    : QObject(parent), m_http(http), m_hosts(hosts), m_filter([] { return std::nullopt; })
{
}

QString LongTailMiner::searchUrl(const ServiceHosts &hosts, const QString &phrase)
{
    // Encoded so that "&", "#", "%" and blanks stay part of the phrase.
    return hosts.url(QString::fromLatin1(ServiceHosts::Baidu), QStringLiteral("/s?wd="))
           + QString::fromLatin1(QUrl::toPercentEncoding(phrase));
}

QStringList LongTailMiner::relatedPhrases(QStringView page)
{
    QStringList phrases;
    qsizetype at = page.indexOf(relatedMarker);
    while (at >= 0) {
        const qsizetype partStart = at + relatedMarker.size();
        qsizetype partEnd = page.indexOf(relatedMarker, partStart);
        const QStringView part =
            page.mid(partStart, (partEnd < 0 ? page.size() : partEnd) - partStart);
        // Between the part's first and second ">" (or its end), up to the first "<".
        const qsizetype first = part.indexOf(u'>');
        if (first >= 0) {
            QStringView phrase = part.mid(first + 1);
            const qsizetype second = phrase.indexOf(u'>');
            if (second >= 0)
                phrase = phrase.left(second);
            const qsizetype lt = phrase.indexOf(u'<');
            if (lt >= 0)
                phrase = phrase.left(lt);
            phrases << phrase.toString();
        }
        at = partEnd;
    }
    return phrases;
}

QString LongTailMiner::completionText(int count)
{
    return QStringLiteral("恭喜！全部挖掘完成。共挖掘长尾词") + QString::number(count)
           + QStringLiteral("条");
}

QString LongTailMiner::progressText(const QString &entry, int count)
{
    return QStringLiteral("当前正在挖掘 [ ") + entry + QStringLiteral(" ] 相关长尾词.....已挖掘： ")
           + QString::number(count) + QStringLiteral("条");
}

QString LongTailMiner::longPhrasesNote(int count)
{
    return QStringLiteral("（已忽略 ") + QString::number(count) + QStringLiteral(" 条超过 ")
           + QString::number(MaxPhraseLength) + QStringLiteral(" 个字的相关搜索词）");
}

QString LongTailMiner::failedPagesNote(int count, const QString &reason)
{
    return QStringLiteral("（") + QString::number(count) + QStringLiteral(" 个搜索页面获取失败：")
           + reason + QStringLiteral("）");
}

QString LongTailMiner::withNotes(const QString &status) const
{
    QString text = status;
    if (m_longPhrases > 0)
        text += longPhrasesNote(m_longPhrases);
    if (m_pagesFailed > 0)
        text += failedPagesNote(m_pagesFailed, m_lastFailure);
    return text;
}

QString LongTailMiner::unreachableText()
{
    return QStringLiteral("无法获取搜索结果页面，请检查网络连接后重试！");
}

QString LongTailMiner::emptySeedMessage()
{
    return QStringLiteral("请先输入源关键词");
}

void LongTailMiner::append(const QString &entry)
{
    m_list << entry;
    m_entries.insert(entry);
    emit entryAdded(int(m_list.size() - 1), entry);
}

void LongTailMiner::clear()
{
    m_list.clear();
    m_entries.clear();
    emit cleared();
}

bool LongTailMiner::start(const QString &seedText)
{
    if (seedText.isEmpty())
        return false;
    // The earlier run, if any, is over: its answer is dropped when it comes.
    ++m_run;
    if (m_fetch)
        m_fetch->cancel();
    clear();
    // Blanks only: a tab or an ideographic space stays part of the seed.
    append(TrimChars(seedText, u" ").toString());
    m_stopFlag = false;
    m_next = 0;
    m_pagesFetched = 0;
    m_pagesFailed = 0;
    m_longPhrases = 0;
    m_lastFailure.clear();
    m_running = true;
    searchNext();
    return true;
}

void LongTailMiner::searchNext()
{
    const quint64 run = m_run;
    const QString entry = m_list.value(m_next);
    HttpRequest request(searchUrl(m_hosts, entry));
    if (m_timeoutMs > 0)
        request.setTimeout(m_timeoutMs);
    HttpHandler *handler = m_http.start(request);
    m_fetch = handler;
    connect(handler, &HttpHandler::finished, this, [this, run](const HttpResult &r) {
        // An error page is a failed search, not a page without related searches.
        if (!r.ok)
            onPage(run, QString(), r.errorText);
        else if (r.status >= 400)
            onPage(run, QString(), ChineseReason::httpStatus(r.status));
        else if (r.data.isEmpty())
            onPage(run, QString(), QStringLiteral("页面为空"));
        else
            onPage(run, DecodeBody(r.data), QString());
    });
}

int LongTailMiner::addPhrases(QStringView page, const std::optional<QString> &filter)
{
    int added = 0;
    for (const QString &phrase : relatedPhrases(page)) {
        if (m_list.size() >= MaxEntries)
            break;
        // No search phrase is that long: a page that says otherwise would only fill the memory.
        if (phrase.size() > MaxPhraseLength) {
            ++m_longPhrases;
            continue;
        }
        if (m_entries.contains(phrase))
            continue;
        if (filter && !phrase.contains(*filter))
            continue;
        append(phrase);
        ++added;
    }
    return added;
}

void LongTailMiner::onPage(quint64 run, const QString &page, const QString &failure)
{
    if (run != m_run || !m_running)
        return;
    if (!failure.isEmpty()) {
        ++m_pagesFailed;
        m_lastFailure = failure;
        emit pageFailed(m_list.value(m_next), failure);
    } else {
        ++m_pagesFetched;
    }
    addPhrases(page, m_filter());
    // The run also ends when the list is full, or when it was emptied meanwhile and holds no
    // entry after the one just searched.
    if (m_stopFlag || m_next >= m_list.size() - 1 || m_list.size() >= MaxEntries) {
        m_running = false;
        // A run that reached no result page at all did not mine anything: say so.
        m_status = withNotes(m_pagesFetched == 0 && m_pagesFailed > 0
                                 ? unreachableText()
                                 : completionText(int(m_list.size())));
        emit statusChanged(m_status);
        emit finished(int(m_list.size()));
        return;
    }
    ++m_next;
    m_status = withNotes(progressText(m_list.at(m_next), int(m_list.size())));
    emit statusChanged(m_status);
    searchNext();
}
