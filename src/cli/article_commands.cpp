// morvane-cli articles, article and export: the article store without windows. All three only
// read, so they open the store read-only: nothing is set up or written, and they work on a
// medium that cannot be written.
#include "articles/article_export.h"
#include "articles/article_store.h"
#include "cli/command_groups.h"
#include "common/codec.h"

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
        return usageError(io, QStringLiteral("articles takes no arguments"));
    ArticleStore store(ctx.programDir, ArticleStore::Mode::ReadOnly);
    bool ok = false;
    const auto rows = store.list(&ok);
    if (!ok)
        return failure(io, QStringLiteral("cannot read the article store: ") + store.errorText());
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
    parser.addPositionalArgument(QStringLiteral("ID"), QStringLiteral("the article's ID"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("article needs exactly one ID"));
    bool isNumber = false;
    const qint64 id = positional.first().toLongLong(&isNumber);
    if (!isNumber)
        return usageError(io, QStringLiteral("not an article ID: ") + positional.first());
    ArticleStore store(ctx.programDir, ArticleStore::Mode::ReadOnly);
    const std::optional<Article> found = store.read(id);
    if (!found) {
        if (!store.errorText().isEmpty())
            return failure(io, QStringLiteral("cannot read the article store: ")
                                   + store.errorText());
        return failure(io, QStringLiteral("no article with ID ") + QString::number(id));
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
                                 QStringLiteral("the folder the text files are written to"));
    if (const auto code = parseArguments(parser, ctx, args))
        return *code;
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return usageError(io, QStringLiteral("export needs exactly one folder"));
    const QString folder = positional.first();
    if (QFileInfo(folder).exists() && !QFileInfo(folder).isDir())
        return usageError(io, QStringLiteral("not a folder: ") + folder);
    // A missing folder is created, as the window does once the user agrees.
    QString folderError;
    if (!ArticleExport::createFolder(folder, &folderError))
        return failure(io, QStringLiteral("cannot create the folder ") + folder
                               + QStringLiteral(": ") + folderError);
    ArticleStore store(ctx.programDir, ArticleStore::Mode::ReadOnly);
    // The same export as the window's: leftovers of a killed export cleaned, names shortened,
    // and what happened to every article counted.
    ArticleExport::Session session(folder);
    const bool read = store.forEachNewestFirst([&](const Article &a) {
        switch (session.add(a.title, a.content)) {
        case ArticleExport::Result::Written:
            break;
        case ArticleExport::Result::Skipped:
            io.err << "skipped: " << escapeControls(a.title) << '\n';
            break;
        case ArticleExport::Result::Failed:
            io.err << "failed: " << escapeControls(a.title) << " ("
                   << session.failed().last().reason << ")\n";
            break;
        }
        return true;
    });
    if (!read)
        return failure(io, QStringLiteral("cannot read the article store: ") + store.errorText());
    io.out << "written " << session.written() << ", overwritten " << session.overwritten()
           << ", skipped " << session.skipped().size() << ", failed " << session.failed().size()
           << '\n';
    if (!io.flushOut())
        return 1;
    return session.failed().isEmpty() ? 0 : 1;
}

} // namespace

QList<CliCommand> articleCommands()
{
    return {
        {QStringLiteral("articles"), QString(),
         QStringLiteral("list the stored articles: ID, tab, title"), articles},
        {QStringLiteral("article"), QStringLiteral("ID"),
         QStringLiteral("print one article: its title on the first line, then its body"), article},
        {QStringLiteral("export"), QStringLiteral("FOLDER"),
         QStringLiteral("write every article to FOLDER as the export window does; prints the "
                        "files written and the articles overwritten, skipped and failed"),
         exportArticles},
    };
}

} // namespace Cli
