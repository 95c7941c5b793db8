// Carries an article's kept pictures to one site before its post: each picture is uploaded once
// per site, by the same rule as posts — the store's record for the site and picture is written
// pending and committed before the upload and completed after; a pending record left by a run
// that ended is checked against the site (a picture uploaded under its file name completes it)
// once an upload still in flight can have landed. What the post needs comes back: the site's
// address for each picture the body names, and the first picture's id for a featured image. A
// picture that cannot be uploaded keeps its original address; the post goes on. A site that was
// never reached (connection refused, host not found) ends the call at once: the rest would fail
// the same way.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include "publishing/site_client.h"

class PictureStore;
struct ArticlePicture;

struct CarriedPictures
{
    // The body's address (as written) → the address of the site's copy.
    QHash<QString, QString> addresses;
    // The site's id of the article's first picture that is on the site; empty when none.
    QString firstMediaId;
    int uploaded = 0; // uploaded by this call
    int failed = 0;
    // Set (notSent) when the site could not be reached: the pictures after it were not tried.
    SiteError unreachable;
};

class PictureUploader : public QObject
{
    Q_OBJECT
public:
    // The store is the program directory's, opened by the uploader.
    PictureUploader(SiteClient &client, const QString &programDir, const QString &siteName,
                    QObject *parent = nullptr);
    ~PictureUploader() override;

    // A pending record written less than this long ago may belong to an upload still on its way.
    void setSettleMs(qint64 ms) { m_settleMs = ms; }

    // Uploads what the article's pictures lack on the site; done runs once, later.
    void carry(qint64 articleId, const QString &alt,
               std::function<void(const CarriedPictures &)> done);

    // The name a picture gets on the site: the same for the same picture on every site and run.
    static QString fileName(const QString &sha256, const QString &type);

signals:
    // A line for the log, in Chinese.
    void message(const QString &text);

private:
    void next();
    void settle(const ArticlePicture &p, qint64 notBeforeMs);
    void upload(const ArticlePicture &p);
    void used(const ArticlePicture &p, const QString &mediaId, const QString &url);
    void failed(const ArticlePicture &p, const QString &reason);
    void unreachable(const SiteError &error);

    SiteClient &m_client;
    std::unique_ptr<PictureStore> m_owned;
    PictureStore &m_store;
    QString m_site;
    qint64 m_settleMs = 60000;
    QList<ArticlePicture> m_todo;
    QString m_alt;
    CarriedPictures m_result;
    std::function<void(const CarriedPictures &)> m_done;
};
