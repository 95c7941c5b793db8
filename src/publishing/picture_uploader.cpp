// Pictures carried to a site before a post.
#include "publishing/picture_uploader.h"

#include "pictures/picture_sniffer.h"
#include "pictures/picture_store.h"
#include "publishing/site_client.h"

#include <QDateTime>
#include <QTimer>

// The uploader opens its own PictureStore for the program directory and keeps it in m_owned.
// m_store is then bound to that object, which works only because m_owned is declared before
// m_store.
PictureUploader::PictureUploader(SiteClient &client, const QString &programDir,
                                 const QString &siteName, QObject *parent)
    : QObject(parent), m_client(client), m_owned(std::make_unique<PictureStore>(programDir)),
      m_store(*m_owned), m_site(siteName)
{
}

PictureUploader::~PictureUploader() = default;

QString PictureUploader::fileName(const QString &sha256, const QString &type)
{
    // Only the first 20 characters of the hash are used, followed by the extension PictureSniffer
    // gives for the type. A picture therefore gets the same name on every site and every run,
    // which is how settle finds an earlier upload again.
    return QStringLiteral("morvane-") + sha256.left(20) + u'.' + PictureSniffer::extension(type);
}

void PictureUploader::carry(qint64 articleId, const QString &alt,
                            std::function<void(const CarriedPictures &)> done)
{
    // Each call starts from an empty result and an empty queue. If the article's pictures cannot
    // be read, the failure is logged and the call goes on with whatever list came back, so done
    // still runs.
    m_result = CarriedPictures();
    m_todo.clear();
    m_alt = alt;
    m_done = std::move(done);
    bool ok = false;
    const QList<ArticlePicture> pictures = m_store.picturesOf(articleId, &ok);
    if (!ok)
        emit message(QStringLiteral("无法读取文章“%1”（ID %2）的图片：").arg(alt).arg(articleId)
                     + m_store.errorText());
    for (const ArticlePicture &p : pictures) {
        if (p.kept())
            m_todo.append(p);
    }
    // The first step is queued on the event loop, so done never runs inside carry, even when no
    // picture is kept.
    QTimer::singleShot(0, this, &PictureUploader::next);
}

void PictureUploader::next()
{
    if (m_todo.isEmpty()) {
        // done is moved out and m_done cleared before the call. A callback that starts another
        // carry sets a fresh m_done, and this call does not wipe it afterwards.
        const auto done = std::move(m_done);
        m_done = nullptr;
        if (done)
            done(m_result);
        return;
    }
    const ArticlePicture p = m_todo.first();
    bool ok = false;
    const std::optional<PictureUpload> record = m_store.upload(m_site, p.sha256, &ok);
    if (!ok) {
        failed(p, QStringLiteral("无法读取上传记录：") + m_store.errorText());
        return;
    }
    // There are three cases. A complete record is reused without uploading. A pending record left
    // by an earlier run goes to settle. With no record, the picture is claimed.
    if (record && record->complete) {
        used(p, record->mediaId, record->url);
        return;
    }
    if (record) {
        // For example, a record written at t with the default 60000 ms is checked against the site
        // no sooner than t + 60 s.
        settle(p, record->time.toMSecsSinceEpoch() + m_settleMs);
        return;
    }
    switch (m_store.markUploadPending(m_site, p.sha256)) {
    case PictureStore::Claim::Claimed:
        upload(p);
        return;
    case PictureStore::Claim::Exists:
        // Exists means another run wrote the record between the read above and this claim. Reading
        // again finds it as pending or complete.
        QTimer::singleShot(0, this, &PictureUploader::next); // read again
        return;
    case PictureStore::Claim::Failed:
        failed(p, QStringLiteral("无法写入上传记录：") + m_store.errorText());
        return;
    }
}

void PictureUploader::settle(const ArticlePicture &p, qint64 notBeforeMs)
{
    const qint64 wait = notBeforeMs - QDateTime::currentMSecsSinceEpoch();
    if (wait > 0) {
        // The wait runs in steps of at most 500 ms, and the clock is read again after each step.
        QTimer::singleShot(int(std::min<qint64>(wait, 500)), this,
                           [this, p, notBeforeMs] { settle(p, notBeforeMs); });
        return;
    }
    QPointer<PictureUploader> self(this);
    m_client.findMedia(fileName(p.sha256, p.type), [this, self, p](const FoundMedia &found) {
        if (!self)
            return;
        if (found.error.notSent) {
            unreachable(found.error); // the record stays pending for the next run
            return;
        }
        if (!found.error.ok()) {
            // Undecided: the record stays pending and the post keeps the original address.
            failed(p, QStringLiteral("无法核对未完成的上传记录：") + found.error.message);
            return;
        }
        if (found.mediaId) {
            if (!m_store.completeUpload(m_site, p.sha256, *found.mediaId, found.url)) {
                failed(p, QStringLiteral("无法写入上传记录：") + m_store.errorText());
                return;
            }
            used(p, *found.mediaId, found.url);
            return;
        }
        // Nothing is on the site under the picture's name, so the pending record is dropped.
        // next() then sees no record, claims the picture again and uploads it.
        if (!m_store.releaseUpload(m_site, p.sha256)) {
            failed(p, QStringLiteral("无法写入上传记录：") + m_store.errorText());
            return;
        }
        if (found.unchecked) {
            emit message(QStringLiteral("网站无法查询媒体库，无法确认图片 ") + p.address
                         + QStringLiteral(" 上次是否已上传，现重新上传；网站上可能因此多出一份同样的图片（")
                         + fileName(p.sha256, p.type) + QStringLiteral("）"));
        }
        next(); // no record now: uploaded afresh
    });
}

void PictureUploader::upload(const ArticlePicture &p)
{
    const std::optional<QByteArray> bytes = m_store.bytes(p.sha256);
    if (!bytes) {
        // Nothing was sent, so the claim is freed.
        m_store.releaseUpload(m_site, p.sha256);
        failed(p, QStringLiteral("文章库中没有这张图片"));
        return;
    }
    MediaRequest req;
    req.fileName = fileName(p.sha256, p.type);
    req.mimeType = PictureSniffer::mimeType(p.type);
    req.bytes = *bytes;
    // The picture's own alt text; the article's title where the <img> had none.
    req.alt = p.alt.isEmpty() ? m_alt : p.alt;
    QPointer<PictureUploader> self(this);
    m_client.uploadMedia(req, [this, self, p](const MediaResult &r) {
        if (!self)
            return;
        if (r.error.ok()) {
            // A record that cannot be completed is only logged. The picture still counts as
            // uploaded and its address is used, but its record stays pending, so a later run
            // checks the site for it.
            if (!m_store.completeUpload(m_site, p.sha256, r.mediaId, r.url))
                emit message(QStringLiteral("图片已上传，但无法写入上传记录：") + m_store.errorText());
            ++m_result.uploaded;
            used(p, r.mediaId, r.url);
            return;
        }
        // Only a refusal that proves nothing was made frees the record; otherwise the next run
        // checks the site first.
        if (r.notCreated)
            m_store.releaseUpload(m_site, p.sha256);
        if (r.error.notSent)
            unreachable(r.error);
        else
            failed(p, r.error.message);
    });
}

void PictureUploader::used(const ArticlePicture &p, const QString &mediaId, const QString &url)
{
    m_todo.removeFirst();
    // An empty url adds no address. firstMediaId comes from the first picture to reach here,
    // whether it was uploaded now or on an earlier run.
    if (!url.isEmpty())
        m_result.addresses.insert(p.raw, url);
    if (m_result.firstMediaId.isEmpty())
        m_result.firstMediaId = mediaId;
    next();
}

void PictureUploader::failed(const ArticlePicture &p, const QString &reason)
{
    m_todo.removeFirst();
    ++m_result.failed;
    emit message(QStringLiteral("图片上传失败：") + p.address + QStringLiteral("（") + reason
                 + QStringLiteral("）"));
    QTimer::singleShot(0, this, &PictureUploader::next);
}

void PictureUploader::unreachable(const SiteError &error)
{
    m_result.unreachable = error;
    // The remaining pictures are neither tried nor counted as failed. Only the error in the result
    // tells of them.
    m_todo.clear();
    QTimer::singleShot(0, this, &PictureUploader::next);
}
