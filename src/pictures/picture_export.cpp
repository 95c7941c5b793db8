// Pictures beside exported articles.
#include "pictures/picture_export.h"

#include "pictures/picture_links.h"
#include "pictures/picture_sniffer.h"
#include "pictures/picture_store.h"

#include <QDir>
#include <QHash>
#include <QSaveFile>

namespace PictureExport {

// Reads the article's picture rows in position order and writes the bytes of each kept one under
// folder/stem. It maps each written picture's raw address to its relative path, then has
// PictureLinks::rewrite swap only those addresses in the body. If the rows cannot be read, content
// comes back unchanged with the error. If one picture cannot be read or written, its error is
// recorded and the rest still go on, so error holds the last such failure.
Written writeBeside(PictureStore &store, qint64 articleId, const QString &content,
                    const QString &folder, const QString &textFileName)
{
    Written out;
    out.content = content;
    bool ok = false;
    const QList<ArticlePicture> pictures = store.picturesOf(articleId, &ok);
    if (!ok) {
        out.error = store.errorText();
        return out;
    }
    // "标题.txt" gives the stem "标题"; any other name is used whole as the stem.
    const QString stem = textFileName.endsWith(QStringLiteral(".txt"))
                             ? textFileName.chopped(4)
                             : textFileName;
    QHash<QString, QString> local;
    for (const ArticlePicture &p : pictures) {
        if (!p.kept())
            continue;
        const std::optional<QByteArray> bytes = store.bytes(p.sha256);
        if (!bytes) {
            out.error = store.errorText().isEmpty() ? QStringLiteral("文章库中没有这张图片")
                                                    : store.errorText();
            continue;
        }
        // The folder is made only once a picture's bytes are in hand, so an article with nothing
        // to write leaves no empty folder.
        if (!QDir(folder).mkpath(stem)) {
            out.error = QStringLiteral("无法创建文件夹 ") + QDir(folder).filePath(stem);
            return out;
        }
        // Names follow the picture's position, not the order of writing: position 0 of type jpeg
        // gives "1.jpg", and a refused picture leaves a gap in the numbers.
        const QString name = QString::number(p.position + 1) + u'.'
                             + PictureSniffer::extension(p.type);
        QSaveFile file(QDir(folder).filePath(stem + u'/' + name));
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no half-written picture.
        if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size()
            || !file.commit()) {
            out.error = file.errorString();
            continue;
        }
        ++out.pictures;
        // A relative address, readable as the folder is named; only what would end the path
        // is encoded.
        QString path = stem;
        // '%' is replaced first so the escapes added after it are not escaped again: the stem
        // "a#b" gives "a%23b/1.png".
        path.replace(u'%', QStringLiteral("%25")).replace(u'#', QStringLiteral("%23")).replace(u'?', QStringLiteral("%3F"));
        // Keyed by raw, the value PictureLinks::find stored, which is the same value rewrite hands
        // to the lambda below.
        local.insert(p.raw, path + u'/' + name);
    }
    // A raw address not in local maps to an empty string, which rewrite leaves as it was.
    if (!local.isEmpty())
        out.content = PictureLinks::rewrite(
            content, [&local](const QString &raw) { return local.value(raw); });
    return out;
}

} // namespace PictureExport
