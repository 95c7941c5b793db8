// The pictures of harvested articles, kept in the store (either engine) so that every machine
// sharing a PostgreSQL store sees them: each picture once by its SHA-256 with its type, size,
// dimensions and bytes (pictures); which article uses which, with the address its body names
// and why a picture was not kept (article_pictures); and each picture's copy on each of the
// user's sites (picture_uploads), written pending before the upload and completed after, as the
// publishing ledger does for posts, so that a picture is uploaded once per site.
#pragma once

#include "pictures/picture_sniffer.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QSqlDatabase;
class StoreDatabase;

// One picture of an article, as the keeper hands it to the store.
struct PictureEntry
{
    int position = 0;   // its place among the article's pictures, from 0
    QString raw;        // the address as the body gives it
    QString address;    // absolute, as fetched
    QString alt;        // the <img>'s own alt text, plain; empty when it has none
    QByteArray bytes;   // empty for a picture that was not kept
    SniffedPicture info;
    QString reason;     // why it was not kept
};

// One picture of an article, as the store has it.
struct ArticlePicture
{
    int position = 0;
    QString raw;
    QString address;
    QString alt;    // the <img>'s own alt text; empty when it has none (the article's title serves)
    QString sha256; // hex; empty when not kept
    QString type;
    qint64 size = 0;
    int width = 0;
    int height = 0;
    QString reason;
    bool kept() const { return !sha256.isEmpty(); }
};

// A picture's copy on one site.
struct PictureUpload
{
    bool complete = false;
    QString mediaId;
    QString url;
    QDateTime time; // UTC, when the record was last written
};

class PictureStore
{
public:
    enum class Mode { ReadWrite, ReadOnly };
    explicit PictureStore(const QString &programDir, Mode mode = Mode::ReadWrite);
    ~PictureStore();
    PictureStore(const PictureStore &) = delete;
    PictureStore &operator=(const PictureStore &) = delete;

    QString errorText() const { return m_error; }

    // The SHA-256 of bytes in lower-case hex.
    static QString sha256(const QByteArray &bytes);

    // Records an article's pictures in one transaction: the bytes of each picture the store does
    // not have yet, and the article's link to each (replacing an earlier record of the same
    // position). False with errorText; then nothing was written.
    bool keep(qint64 articleId, const QList<PictureEntry> &entries);

    // An article's pictures in their order; ok false when the store could not be read.
    QList<ArticlePicture> picturesOf(qint64 articleId, bool *ok = nullptr);
    // The bytes of a kept picture; nothing when the store has no such picture or failed.
    std::optional<QByteArray> bytes(const QString &sha256);
    // Number of distinct pictures kept, -1 on failure.
    qint64 count();

    enum class Claim { Claimed, Exists, Failed };
    // Writes the pending upload record of the picture on the site, committed before it returns;
    // Exists when the pair has a record already.
    Claim markUploadPending(const QString &site, const QString &sha256);
    bool completeUpload(const QString &site, const QString &sha256, const QString &mediaId,
                        const QString &url);
    // Removes a pending record: the upload is known not to have been made.
    bool releaseUpload(const QString &site, const QString &sha256);
    // The pair's record; nothing when there is none (ok tells a failure apart).
    std::optional<PictureUpload> upload(const QString &site, const QString &sha256,
                                        bool *ok = nullptr);

    // Registers the tables' migrations with the store (done by every picture store).
    static void registerSchema();

private:
    QSqlDatabase *open();
    void failed(const QString &error);

    std::unique_ptr<StoreDatabase> m_store;
    bool m_readOnly = false;
    // A read-only SQLite store is read through a connection of its own that sets nothing up
    // (the store's engine layer opens SQLite for writing only).
    std::unique_ptr<QSqlDatabase> m_readOnlyDb;
    QString m_readOnlyName;
    QString m_error;
};
