// Exported articles with their pictures: an article's kept pictures are written into a folder
// beside its text file, named like the file without ".txt", and the body's addresses of those
// pictures point there ("标题/1.png"), so the exported text shows its pictures offline.
#pragma once

#include <QString>

class PictureStore;

namespace PictureExport {

struct Written
{
    int pictures = 0;  // pictures written
    QString content;   // the body with its kept pictures' addresses pointing into the folder
    QString error;     // why a picture could not be written; empty when all were
};

// Writes the pictures of articleId into folder/STEM (STEM: textFileName without ".txt").
// An article without kept pictures writes nothing and gives content unchanged.
Written writeBeside(PictureStore &store, qint64 articleId, const QString &content,
                    const QString &folder, const QString &textFileName);

} // namespace PictureExport
