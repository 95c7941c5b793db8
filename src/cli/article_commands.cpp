// morvane-cli articles, article and export: the article store without windows. All three only
// read, so they open the store read-only: nothing is set up or written, and they work on a
// medium that cannot be written.
#include "articles/article_export.h"
#include "articles/article_store.h"
#include "cli/command_groups.h"
#include "common/chinese_reason.h"
#include "common/codec.h"
#include "pictures/picture_export.h"
#include "pictures/picture_store.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace Cli {

namespace {

int articles(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    if (!parser.positionalArguments().isEmpty())
        return usageError(io, QStringLiteral("articles 不接受参数"));
    ArticleStore store(ctx.programDir, ArticleStore::Mode::ReadOnly);
    bool ok = false;
    const auto rows = store.list(&ok);
    if (!ok)
        return failure(io, QStringLiteral("无法读取文章库：") + store.errorText());
    for (const auto &[id, title] : rows) {
        io.out << id << '\t' << escapeControls(title) << '\n';
        if (!io.flushOut())
            return 1;
    }
    return 0;
}

int article(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("文章的 ID"));
    const QCommandLineOption imagesOption(
        QStringLiteral("images"),
        QStringLiteral("列出文章的图片：地址、SHA-256、字节数、是否已保存（未保存时给出原因）"));
    parser.addOption(imagesOption);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("article 需要一个文章 ID"));
    bool isNumber = false;
    const qint64 id = positional.first().toLongLong(&isNumber);
    if (!isNumber)
        return usageError(io, QStringLiteral("不是文章 ID：") + positional.first());
    ArticleStore store(ctx.programDir, ArticleStore::Mode::ReadOnly);
    const std::optional<Article> found = store.read(id);
    if (!found) {
        if (!store.errorText().isEmpty())
            return failure(io, QStringLiteral("无法读取文章库：")
                                   + store.errorText());
        return failure(io, QStringLiteral("没有 ID 为 ") + QString::number(id) + QStringLiteral(" 的文章"));
    }
    if (parser.isSet(imagesOption)) {
        PictureStore pictures(ctx.programDir, PictureStore::Mode::ReadOnly);
        bool ok = false;
        const QList<ArticlePicture> list = pictures.picturesOf(id, &ok);
        if (!ok)
            return failure(io, QStringLiteral("无法读取图片：") + pictures.errorText());
        for (const ArticlePicture &p : list) {
            io.out << escapeControls(p.address.isEmpty() ? p.raw : p.address) << '\t' << p.sha256
                   << '\t' << (p.kept() ? QString::number(p.size) : QString()) << '\t'
                   << (p.kept() ? QStringLiteral("已保存")
                                : QStringLiteral("未保存：") + escapeControls(p.reason))
                   << '\n';
        }
        return io.flushOut() ? 0 : 1;
    }
    // The title on its first line; the body as stored, whole.
    io.out << escapeControls(found->title) << '\n' << Codec::toLf(found->content) << '\n';
    return 0;
}

int exportArticles(CliContext &ctx, const QStringList &args)
{
    CliIo &io = ctx.io;
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("FOLDER"),
                                 QStringLiteral("写入文本文件的文件夹"));
    const QCommandLineOption imagesOption(
        QStringLiteral("images"),
        QStringLiteral("把每篇文章已保存的图片写入其文件旁的文件夹"));
    parser.addOption(imagesOption);
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("export 需要一个文件夹"));
    const QString folder = positional.first();
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
        return usageError(io, ChineseReason::notAFolder(folder));
    // A missing folder is created, as the window does once the user agrees.
    QString folderError;
    if (!ArticleExport::createFolder(folder, &folderError))
        return failure(io, QStringLiteral("无法创建文件夹 ") + folder
                               + QStringLiteral(": ") + folderError);
    ArticleStore store(ctx.programDir, ArticleStore::Mode::ReadOnly);
    // The same export as the window's: leftovers of a killed export cleaned, names shortened,
    // and what happened to every article counted.
    ArticleExport::Session session(folder);
    std::optional<PictureStore> pictures;
    if (parser.isSet(imagesOption))
        pictures.emplace(ctx.programDir, PictureStore::Mode::ReadOnly);
    int pictureFailures = 0;
    const bool read = store.forEachNewestFirst([&](const Article &a) {
        switch (session.add(a.title, a.content)) {
        case ArticleExport::Result::Written:
            if (pictures) {
                // The pictures go beside the file just written, which then points at them.
                const PictureExport::Written w = PictureExport::writeBeside(
                    *pictures, a.ID, a.content, folder, session.lastName());
                if (!w.error.isEmpty()) {
                    ++pictureFailures;
                    io.err << "图片导出失败：" << escapeControls(a.title) << " (" << w.error << ")\n";
                }
                QString error;
                if (w.pictures > 0
                    && ArticleExport::writeFile(folder, session.lastName(), w.content, &error)
                           != ArticleExport::Result::Written) {
                    ++pictureFailures;
                    io.err << "失败：" << escapeControls(a.title) << " (" << error << ")\n";
                }
            }
            break;
        case ArticleExport::Result::Skipped:
            io.err << "跳过：" << escapeControls(a.title) << '\n';
            break;
        case ArticleExport::Result::Failed:
            io.err << "失败：" << escapeControls(a.title) << " ("
                   << session.failed().last().reason << ")\n";
            break;
        }
        return true;
    });
    if (!read)
        return failure(io, QStringLiteral("无法读取文章库：") + store.errorText());
    io.out << "written " << session.written() << ", overwritten " << session.overwritten()
           << ", skipped " << session.skipped().size() << ", failed " << session.failed().size()
           << '\n';
    if (!io.flushOut())
        return 1;
    return session.failed().isEmpty() && pictureFailures == 0 ? 0 : 1;
}

} // namespace

QList<CliCommand> articleCommands()
{
    return {
        {QStringLiteral("articles"), QString(),
         QStringLiteral("列出文章库中的文章：ID、制表符、标题"), articles},
        {QStringLiteral("article"), QStringLiteral("ID [--images]"),
         QStringLiteral("显示一篇文章：第一行是标题，下面是正文"), article},
        {QStringLiteral("export"), QStringLiteral("FOLDER [--images]"),
         QStringLiteral("像导出窗口一样把每篇文章写入 FOLDER；显示写入的文件数，以及覆盖、跳过和失败的文章"),
         exportArticles},
    };
}

} // namespace Cli
