// The dictionary reader and the synonym pass: any text read as a dictionary gives entries
// without line breaks or bars in their words, and the indexed pass gives exactly what the
// entry-by-entry pass gives, or stops exactly when it does (the growth limit).
#include "fuzz_check.h"
#include "rewriting/synonym_dict.h"
#include "rewriting/synonym_pass.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input =
        Fuzz::text(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // The dictionary, then U+0001 and the text; without a separator the input is both.
    const qsizetype separator = input.indexOf(QChar(1));
    const QString dictionary = separator < 0 ? input : input.left(separator);
    const QString text = separator < 0 ? input : input.mid(separator + 1);

    const SynonymTable table = SynonymDict::parse(dictionary);
    for (const SynonymPair &pair : table) {
        FUZZ_CHECK(!pair.Word.contains(u'|'), Fuzz::show(pair.Word));
        FUZZ_CHECK(!pair.Replacement.contains(u'|'), Fuzz::show(pair.Replacement));
        FUZZ_CHECK(!pair.Word.contains(QStringLiteral("\r\n")), Fuzz::show(pair.Word));
        FUZZ_CHECK(!pair.Replacement.contains(QStringLiteral("\r\n")), Fuzz::show(pair.Replacement));
    }
    // One entry per CR LF line, once the line breaks at both ends are set aside.
    FUZZ_CHECK(table.size() <= dictionary.count(QStringLiteral("\r\n")) + 1,
               QString::number(table.size()));

    // A tight limit, so that growth stops often.
    const qsizetype limit = 3 * text.size() + 64;
    const SynonymPass pass(table);
    QList<int> progress;
    const std::optional<QString> indexed =
        pass.applyWithin(text, limit, [&progress](int k) { progress << k; });
    const std::optional<QString> straightforward =
        SynonymPass::applyStraightforwardWithin(table, text, limit);
    FUZZ_CHECK(indexed.has_value() == straightforward.has_value(),
               indexed ? QStringLiteral("only the entry-by-entry pass stopped")
                       : QStringLiteral("only the indexed pass stopped"));
    if (indexed) {
        FUZZ_CHECK(*indexed == *straightforward,
                   Fuzz::show(*indexed) + QStringLiteral(" instead of ") + Fuzz::show(*straightforward));
        FUZZ_CHECK(indexed->size() <= std::max(limit, text.size()), QString::number(indexed->size()));
    }
    FUZZ_CHECK(std::is_sorted(progress.begin(), progress.end()), QStringLiteral("progress"));
    for (const int k : progress)
        FUZZ_CHECK(k >= 0 && k < table.size(), QString::number(k));
    return 0;
}
