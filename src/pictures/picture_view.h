// Kept pictures shown in place of the source's: an article's body with the address of each kept
// picture replaced by a data: address holding its bytes from the store, so the editor shows the
// pictures after the source site removed them, without asking it.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace PictureView {

// The body with kept pictures inlined; *back receives each data: address with the text that
// puts the original address back into HTML the editor gives (the attribute as a browser
// serialises it). The body unchanged when the article has no kept picture or the store cannot
// be read.
QString withKeptPictures(const QString &programDir, qint64 articleId, const QString &body,
                         QList<QPair<QString, QString>> *back);

} // namespace PictureView
