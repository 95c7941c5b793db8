// Pseudo-original rewriting.
#include "rewriting/rewriting.h"

#include "common/text.h"
#include "rewriting/synonym_pass.h"

#include <QStringList>

#include <gumbo.h>

#include <memory>
#include <vector>

namespace {

// The byte ranges of an HTML text's runs of text between tags, outside script, style and the
// like; nothing when the text holds no element of its own (plain text).
std::optional<std::vector<std::pair<qsizetype, qsizetype>>> htmlTextRuns(const QByteArray &utf8)
{
    std::unique_ptr<GumboOutput, void (*)(GumboOutput *)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size())),
        [](GumboOutput *o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!output)
        return std::nullopt;
    bool markup = false;
    std::vector<std::pair<qsizetype, qsizetype>> runs;
    std::vector<const GumboNode *> stack{output->document};
    while (!stack.empty()) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT) {
            const GumboText &t = node->v.text;
            runs.emplace_back(qsizetype(t.start_pos.offset), qsizetype(t.original_text.length));
            continue;
        }
        if (node->type == GUMBO_NODE_COMMENT)
            markup = true;
        const GumboVector *children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement &e = node->v.element;
            // An element written in the text (not one the parser supplied) makes it HTML.
            if (e.original_tag.length > 0)
                markup = true;
            if (e.tag == GUMBO_TAG_SCRIPT || e.tag == GUMBO_TAG_STYLE || e.tag == GUMBO_TAG_TEXTAREA
                || e.tag == GUMBO_TAG_TITLE || e.tag == GUMBO_TAG_PRE)
                continue;
            children = &e.children;
        } else {
            continue;
        }
        for (unsigned i = children->length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(children->data[i - 1]));
    }
    if (!markup)
        return std::nullopt;
    return runs;
}

// The sentences of one run of text shuffled among themselves; blanks before the first and the
// text after the last "。" stay where they are.
QString shuffleRun(const QString &run, RandomSource &random)
{
    qsizetype lead = 0;
    while (lead < run.size() && run.at(lead).isSpace())
        ++lead;
    QStringList pieces = run.mid(lead).split(QStringLiteral("。"));
    const QString tail = pieces.takeLast();
    if (pieces.size() < 2)
        return run;
    QList<qint32> order(pieces.size());
    for (qint32 i = 0; i < qint32(order.size()); ++i)
        order[i] = i;
    FleaRandom(order, random);
    QString out = run.left(lead);
    for (const qint32 i : std::as_const(order))
        out += pieces.at(i) + QStringLiteral("。");
    return out + tail;
}

// Sentence shuffling of an HTML text: sentences move only inside their own run of text, so
// every tag stays where it was and the markup stays balanced. Nothing for plain text.
std::optional<QString> shuffleHtmlSentences(const QString &body, RandomSource &random)
{
    if (!body.contains(u'<'))
        return std::nullopt;
    const QByteArray utf8 = body.toUtf8();
    const auto runs = htmlTextRuns(utf8);
    if (!runs)
        return std::nullopt;
    QByteArray out;
    out.reserve(utf8.size());
    qsizetype at = 0;
    for (const auto &[start, length] : *runs) {
        if (start < at || start + length > utf8.size())
            continue;
        const QByteArray run = utf8.mid(start, length);
        // A run is text between tags; anything else is left alone.
        if (run.contains('<'))
            continue;
        out += utf8.mid(at, start - at);
        out += shuffleRun(QString::fromUtf8(run), random).toUtf8();
        at = start + length;
    }
    out += utf8.mid(at);
    return QString::fromUtf8(out);
}

} // namespace

QString splitDelimiter(SplitMode mode)
{
    switch (mode) {
    case SplitMode::Paragraph:
        return QStringLiteral("\r\n");
    case SplitMode::Sentence:
        return QStringLiteral("。");
    case SplitMode::None:
        break;
    }
    return QString();
}

QString outgrownReason(qsizetype limit)
{
    return QStringLiteral("文章伪原创已停止：同义词替换使文章超过%1个字符的上限，"
                          "请检查同义词库中替换后包含原词的词条。文章保持原样。")
        .arg(limit);
}

std::optional<QString> WycProcess(const QString &text, SplitMode mode, bool synonyms,
                                  const SynonymPass &pass, RandomSource &random,
                                  const RewriteProgress &progress, QString *stopReason)
{
    if (text.size() < 10)
        return std::nullopt;
    const QString delimiter = splitDelimiter(mode);
    const QString crlf = QStringLiteral("\r\n");
    const QString blank = QStringLiteral("\r\n\r\n");

    QString body = text;
    while (body.contains(blank))
        body.replace(blank, crlf);
    body = ClearVBCRlF(body, crlf);

    // An HTML text's sentences move only inside their own run of text, never across a tag.
    std::optional<QString> html =
        mode == SplitMode::Sentence ? shuffleHtmlSentences(body, random) : std::nullopt;
    const QStringList pieces = html || delimiter.isEmpty() ? QStringList{body}
                                                           : body.split(delimiter);
    QList<qint32> order(pieces.size());
    for (qint32 i = 0; i < qint32(order.size()); ++i)
        order[i] = i;
    FleaRandom(order, random);

    const int last = int(pieces.size()) - 1;
    if (progress.setValue)
        progress.setValue(0);
    if (last != 0 && progress.setMaximum)
        progress.setMaximum(last);
    QString result;
    result.reserve(body.size() + delimiter.size());
    for (int j = 0; j <= last; ++j) {
        result += pieces.at(order.at(j));
        result += delimiter;
        if (j % 4 == 0 && progress.setValue)
            progress.setValue(j);
    }
    if (progress.setValue)
        progress.setValue(last);
    result = ClearVBCRlF(result, delimiter);
    if (html)
        result = std::move(*html);

    if (synonyms) {
        if (progress.synonymPassStarting)
            progress.synonymPassStarting();
        if (pass.size() - 1 != 0 && progress.setMaximum)
            progress.setMaximum(pass.size() - 1);
        if (progress.synonymPassStarted)
            progress.synonymPassStarted();
        const qsizetype limit = SynonymPass::growthLimit(result.size());
        std::optional<QString> replaced = pass.applyWithin(result, limit, [&progress](int k) {
            if (progress.setValue)
                progress.setValue(k);
        });
        if (!replaced) {
            if (stopReason)
                *stopReason = outgrownReason(limit);
            return std::nullopt;
        }
        result = std::move(*replaced);
    }
    return result;
}

std::optional<QString> RewriteKeepingLines(const QString &text, SplitMode mode, bool synonyms,
                                           const SynonymPass &pass, RandomSource &random,
                                           QString *stopReason)
{
    if (text.size() < 10)
        return std::nullopt;
    const QString crlf = QStringLiteral("\r\n");
    QString result;
    if (mode == SplitMode::Sentence) {
        if (std::optional<QString> html = shuffleHtmlSentences(text, random)) {
            result = std::move(*html);
        } else {
            QStringList lines = text.split(crlf);
            for (QString &line : lines)
                line = shuffleRun(line, random);
            result = lines.join(crlf);
        }
    } else if (mode == SplitMode::Paragraph) {
        QStringList lines = text.split(crlf);
        QList<qint32> places;
        for (qint32 i = 0; i < qint32(lines.size()); ++i) {
            if (!lines.at(i).trimmed().isEmpty())
                places << i;
        }
        QList<qint32> order(places.size());
        for (qint32 i = 0; i < qint32(order.size()); ++i)
            order[i] = i;
        FleaRandom(order, random);
        const QStringList before = lines;
        for (qsizetype i = 0; i < places.size(); ++i)
            lines[places.at(i)] = before.at(places.at(order.at(i)));
        result = lines.join(crlf);
    } else {
        result = text;
    }
    if (!synonyms)
        return result;
    const qsizetype limit = SynonymPass::growthLimit(result.size());
    std::optional<QString> replaced = pass.applyWithin(result, limit, [](int) {});
    if (!replaced && stopReason)
        *stopReason = outgrownReason(limit);
    return replaced;
}
