// Kept pictures inlined for the editor.
#include "pictures/picture_view.h"

#include "pictures/picture_links.h"
#include "pictures/picture_sniffer.h"
#include "pictures/picture_store.h"

#include <QHash>

namespace PictureView {

// Builds a lookup from each kept picture's body address to a data: address, then rewrites the body
// through it; every call opens its own read-only store.
QString withKeptPictures(const QString &programDir, qint64 articleId, const QString &body,
                         QList<QPair<QString, QString>> *back)
{
    if (back)
        back->clear();
    PictureStore store(programDir, PictureStore::Mode::ReadOnly);
    bool ok = false;
    const QList<ArticlePicture> pictures = store.picturesOf(articleId, &ok);
    QHash<QString, QString> inline_;
    for (const ArticlePicture &p : pictures) {
        // Pictures not kept are skipped, and so is a second entry with the same body address, so
        // the first kept picture at an address is the one shown.
        if (!p.kept() || inline_.contains(p.raw))
            continue;
        const std::optional<QByteArray> bytes = store.bytes(p.sha256);
        if (!bytes)
            continue;
        const QString data = QStringLiteral("data:") + QString::fromLatin1(PictureSniffer::mimeType(p.type))
                             + QStringLiteral(";base64,") + QString::fromLatin1(bytes->toBase64());
        inline_.insert(p.raw, data);
        if (back) {
            // The editor serialises an attribute with & and " escaped.
            QString raw = p.raw;
            // The ampersand is escaped before the quote, so the ampersand inside &quot; is not
            // escaped again; a?x=1&y="2" becomes a?x=1&amp;y=&quot;2&quot;.
            raw.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
            back->append({data, raw});
        }
    }
    // With nothing inlined the body is returned as it came, without passing through the rewriter.
    if (inline_.isEmpty())
        return body;
    // Addresses without a kept picture map to an empty string, the default QHash::value returns.
    return PictureLinks::rewrite(body, [&inline_](const QString &raw) { return inline_.value(raw); });
}

} // namespace PictureView
