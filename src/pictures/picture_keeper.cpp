// Keeping the pictures of stored articles.
#include "pictures/picture_keeper.h"

#include "common/chinese_reason.h"
#include "common/http.h"
#include "pictures/picture_links.h"
#include "pictures/picture_sniffer.h"

#include <QTimer>

namespace {

// Pictures fetched but not yet written are written together once they hold this much, so that
// an article's pictures cost one transaction while memory stays bounded.
constexpr qint64 FlushBytes = 16LL * 1024 * 1024;

} // namespace

PictureKeeper::PictureKeeper(HttpClient &http, const QString &programDir, QObject *parent)
    : QObject(parent), m_http(http), m_programDir(programDir)
{
}

PictureKeeper::~PictureKeeper()
{
    // The fetch is disconnected before it is cancelled, so the cancel cannot reach onFetched on a
    // keeper that is being destroyed.
    if (m_fetch) {
        m_fetch->disconnect(this);
        m_fetch->cancel();
    }
}

// maxPictures is applied when an article is queued by keep; maxBytes applies to each request
// started afterwards.
void PictureKeeper::setLimits(int maxPictures, qint64 maxBytes)
{
    m_maxPictures = maxPictures;
    m_maxBytes = maxBytes;
}

QString PictureKeeper::failedLine(const QString &address, const QString &reason)
{
    return QStringLiteral("图片下载失败：") + address + QStringLiteral("（") + reason
           + QStringLiteral("）");
}

QString PictureKeeper::keptLine(int kept, const QString &title, qint64 articleId)
{
    return QStringLiteral("已保存图片 %1 张：").arg(kept) + title
           + QStringLiteral("（ID %1）").arg(articleId);
}

// Finds the body's pictures and trims them to m_maxPictures before queueing. Example: with 130
// found and a limit of 100, found is 130, left is 30, and only the first 100 links are fetched.
void PictureKeeper::keep(qint64 articleId, const QString &title, const QString &body,
                         const QUrl &page, std::function<void(const KeepSummary &)> done)
{
    Job job;
    job.articleId = articleId;
    job.title = title;
    job.page = page;
    job.links = PictureLinks::find(body, page);
    job.done = std::move(done);
    job.summary.found = int(job.links.size());
    if (job.links.size() > m_maxPictures) {
        job.summary.left = int(job.links.size()) - m_maxPictures;
        job.links.resize(m_maxPictures);
    }
    m_jobs.push_back(std::move(job));
    // Always from the event loop, so that done never runs inside the caller's own call.
    if (!m_busy) {
        m_busy = true;
        QTimer::singleShot(0, this, &PictureKeeper::startJob);
    }
}

// Runs the front job. With the queue empty it clears m_busy and emits idle, and this is the only
// place where m_busy becomes false.
void PictureKeeper::startJob()
{
    if (m_jobs.empty()) {
        m_busy = false;
        emit idle();
        return;
    }
    m_busy = true;
    Job &job = m_jobs.front();
    if (job.summary.left > 0) {
        emit log(QStringLiteral("文章图片超过 %1 张，其余 %2 张保留原地址，不下载：")
                     .arg(m_maxPictures)
                     .arg(job.summary.left)
                 + job.name());
    }
    fetchNext();
}

// Works on job.next, the index of the picture in hand. Each path ends in refuse, in onFetched or
// in finishJob. The first two advance next and schedule fetchNext again, so only one picture is in
// flight at a time.
void PictureKeeper::fetchNext()
{
    Job &job = m_jobs.front();
    if (job.next >= job.links.size()) {
        finishJob();
        return;
    }
    const PictureLink &link = job.links.at(job.next);
    // find leaves the address empty when the link is not http or https. Such a link is refused
    // here without asking the gate.
    if (link.address.isEmpty()) {
        refuse(QStringLiteral("不是 http 或 https 地址"));
        return;
    }
    // The gate may call go later. The guard makes a late call on a destroyed keeper do nothing,
    // and the address is captured by value so go holds no reference into the job's list.
    const auto go = [this, guard = QPointer<PictureKeeper>(this),
                     address = link.address](const QString &refusal) {
        if (!guard || m_jobs.empty())
            return;
        if (!refusal.isEmpty()) {
            refuse(refusal);
            return;
        }
        HttpRequest request{QUrl(address)};
        // Each body is capped at m_maxBytes, and the article's page is sent as Referer.
        request.setMaxBodyBytes(m_maxBytes)
            .addHeader("Referer", m_jobs.front().page.toEncoded())
            .addHeader("Accept", "image/webp,image/png,image/jpeg,image/gif,image/*;q=0.8");
        if (m_timeoutMs > 0)
            request.setTimeout(m_timeoutMs);
        m_fetch = m_http.start(request);
        connect(m_fetch, &HttpHandler::finished, this, &PictureKeeper::onFetched);
    };
    if (m_gate)
        m_gate(QUrl(link.address), go);
    else
        go(QString());
}

// Records the picture at job.next as an entry with its reason and no bytes, so the store keeps a
// row saying why it is missing. The log names the picture by raw when it has no http(s) address.
void PictureKeeper::refuse(const QString &reason)
{
    Job &job = m_jobs.front();
    const PictureLink &link = job.links.at(job.next);
    PictureEntry e;
    e.position = job.next;
    e.raw = link.raw;
    e.address = link.address;
    e.alt = link.alt;
    e.reason = reason;
    job.entries.append(e);
    ++job.summary.failed;
    emit log(failedLine(link.address.isEmpty() ? link.raw : link.address, reason));
    ++job.next;
    // The next picture from the event loop: a long run of refusals never deepens the stack.
    QTimer::singleShot(0, this, [this] {
        if (!m_jobs.empty())
            fetchNext();
    });
}

void PictureKeeper::onFetched(const HttpResult &result)
{
    m_fetch = nullptr;
    if (m_jobs.empty())
        return;
    QString reason;
    // A body over the cap is reported with the cap in MB: the default of 10 MiB gives "图片超过 10
    // MB". Other transport errors are passed on as they are.
    if (!result.ok)
        reason = result.errorText == ChineseReason::tooLarge()
                     ? QStringLiteral("图片超过 %1 MB").arg(m_maxBytes / (1024 * 1024))
                     : result.errorText;
    else if (result.status >= 400)
        reason = ChineseReason::httpStatus(result.status);
    SniffedPicture info;
    // Only a response with a status under 400 is sniffed. The sniffer's refusal becomes the
    // reason, for example an HTML error page or an SVG.
    if (reason.isEmpty()) {
        info = PictureSniffer::sniff(result.data);
        reason = info.refusal;
    }
    if (!reason.isEmpty()) {
        refuse(reason);
        return;
    }
    Job &job = m_jobs.front();
    const PictureLink &link = job.links.at(job.next);
    PictureEntry e;
    e.position = job.next;
    e.raw = link.raw;
    e.address = link.address;
    e.alt = link.alt;
    e.bytes = result.data;
    e.info = info;
    // Example: pictures of 6, 6 and 5 MiB reach 17 MiB on the third one, which goes past
    // FlushBytes, so all three are written in one flush.
    job.bufferedBytes += e.bytes.size();
    job.entries.append(std::move(e));
    ++job.summary.kept;
    ++job.next;
    if (job.bufferedBytes >= FlushBytes)
        flush();
    QTimer::singleShot(0, this, [this] {
        if (!m_jobs.empty())
            fetchNext();
    });
}

// Writes the front job's buffered entries in one PictureStore::keep call, opening the store on
// first need. A failure marks the job storeFailed and is logged only once per article. The entries
// are cleared either way, so their bytes do not stay in memory.
void PictureKeeper::flush()
{
    Job &job = m_jobs.front();
    if (job.entries.isEmpty())
        return;
    if (!m_store)
        m_store = std::make_unique<PictureStore>(m_programDir);
    if (!m_store->keep(job.articleId, job.entries)) {
        if (!job.summary.storeFailed)
            emit log(QStringLiteral("图片保存失败（") + m_store->errorText()
                     + QStringLiteral("）：") + job.name());
        job.summary.storeFailed = true;
    }
    job.entries.clear();
    job.bufferedBytes = 0;
}

void PictureKeeper::finishJob()
{
    flush();
    // The job is popped before done runs. A keep() called from done therefore sees m_busy still
    // true and only queues, and the single-shot below starts the next job.
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    // kept counts fetched pictures; once any write failed, none is reported as kept.
    if (job.summary.storeFailed)
        job.summary.kept = 0;
    if (job.done)
        job.done(job.summary);
    QTimer::singleShot(0, this, [this] {
        // Starts the next job only while busy and with no fetch outstanding, so only one chain of
        // fetches runs at a time.
        if (!m_busy || m_fetch)
            return;
        startJob();
    });
}
