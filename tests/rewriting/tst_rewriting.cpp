// WycProcess (shuffle, blank lines, trimming, synonyms), the keyword-link table and SeoProcess,
// and the two post-processing steps as collectors run them.
#include "common/random.h"
#include "fake_seams.h"
#include "rewriting/keyword_store.h"
#include "rewriting/rewrite_steps.h"
#include "rewriting/rewriting.h"
#include "rewriting/synonym_pass.h"
#include "temp_program_dir.h"

#include <QtTest>

// Registers the list type with the meta-type system so that QTest::addColumn and QFETCH can carry
// a QList<KeywordLink> through a QVariant in the seoProcess rows.
Q_DECLARE_METATYPE(QList<KeywordLink>)

namespace {

// Line breaks in these articles are CRLF, and the rewritten output joins its pieces with CRLF as
// well.
const QString CRLF = QStringLiteral("\r\n");

// Runs WycProcess with a ScriptedRandom fed the given draws, so every shuffle is fixed. A refusal
// comes back as "<unchanged>" rather than an empty string, so it is visible in a failed
// comparison.
QString rewrite(const QString &text, SplitMode mode, const SynonymTable &table,
                std::initializer_list<double> draws, bool synonyms = true)
{
    ScriptedRandom random;
    random.script(draws);
    return WycProcess(text, mode, synonyms, SynonymPass(table), random).value_or(u"<unchanged>"_qs);
}

} // namespace

class TestRewriting : public QObject
{
    Q_OBJECT
private slots:
    void tooShortIsLeftAlone();
    void noneModeKeepsOrder();
    void paragraphMode();
    void spacesOnlyLineIsAParagraph();
    void sentenceMode();
    void sentenceModeCutsOnlyAtFullStop();
    void sentenceModeKeepsHtmlBalanced();
    void oneDrawPerPiece();
    void progressReported();
    void megabyteArticle();
    void keywordStore();
    void linkTemplate();
    void seoProcess_data();
    void seoProcess();
    void seoStepLogsAndSurvivesBrokenStore();
    void wycStepLogs();
    void growthDictionaryKeepsArticle();
};

void TestRewriting::tooShortIsLeftAlone()
{
    ScriptedRandom random;
    const SynonymPass pass(SynonymTable{{u"一"_qs, u"壹"_qs}});
    // Nine characters is too short and is refused before any draw is taken. Ten characters is
    // enough, and in None mode the synonym 一→壹 still applies.
    QVERIFY(!WycProcess(QStringLiteral("一二三四五六七八九"), SplitMode::Paragraph, true, pass, random));
    QCOMPARE(random.draws, 0);
    QCOMPARE(WycProcess(QStringLiteral("一二三四五六七八九十"), SplitMode::None, true, pass, random).value(),
             QStringLiteral("壹二三四五六七八九十"));
}

void TestRewriting::noneModeKeepsOrder()
{
    // None mode keeps the order but drops the leading and trailing CRLF and collapses the run of
    // three CRLF into one, so the two lines come back joined by a single CRLF.
    const QString text = CRLF + u"第一段文字很长"_qs + CRLF + CRLF + CRLF + u"第二段文字也长"_qs + CRLF;
    QCOMPARE(rewrite(text, SplitMode::None, {{u"文字"_qs, u"内容"_qs}}, {0.99}),
             u"第一段内容很长"_qs + CRLF + u"第二段内容也长"_qs);
}

void TestRewriting::paragraphMode()
{
    // Three CRLF in a row still separate just two paragraphs, so two draws are used.
    const QString text = u"P1 first paragraph"_qs + CRLF + CRLF + CRLF + u"P2 second"_qs;
    // Draws 0.99 then 0: position 0 swaps with 1, position 1 with 0 -> back in order.
    QCOMPARE(rewrite(text, SplitMode::Paragraph, {}, {0.99, 0.0}),
             u"P1 first paragraph"_qs + CRLF + u"P2 second"_qs);
    // Draws 0.99 then 0.99: position 0 swaps with 1, position 1 with itself -> reversed.
    QCOMPARE(rewrite(text, SplitMode::Paragraph, {}, {0.99, 0.99}),
             u"P2 second"_qs + CRLF + u"P1 first paragraph"_qs);
}

void TestRewriting::spacesOnlyLineIsAParagraph()
{
    // The line of two spaces is not taken as a blank separator, so there are three paragraphs and
    // three draws are consumed.
    const QString text = u"AAAAA"_qs + CRLF + u"  "_qs + CRLF + u"BBBBB"_qs;
    // Order 0,1,2 -> swap(0,2) then swap(1,1), swap(2,2): "BBBBB", "  ", "AAAAA".
    QCOMPARE(rewrite(text, SplitMode::Paragraph, {}, {0.99, 0.5, 0.99}),
             u"BBBBB"_qs + CRLF + u"  "_qs + CRLF + u"AAAAA"_qs);
}

void TestRewriting::sentenceMode()
{
    const QString text = QStringLiteral("第一句话。第二句话。第三句话。");
    // Four pieces, the last empty. swap(0,3): ["", 二, 三, 一]; the rest with themselves.
    QCOMPARE(rewrite(text, SplitMode::Sentence, {}, {0.99, 0.25, 0.5, 0.99}),
             QStringLiteral("第二句话。第三句话。第一句话"));
    // The empty piece in the middle doubles a full stop; none is left at either end.
    // swap(0,1): [二, 一, 三, ""]; swap(1,3): [二, "", 三, 一].
    QCOMPARE(rewrite(text, SplitMode::Sentence, {}, {0.25, 0.99, 0.5, 0.99}),
             QStringLiteral("第二句话。。第三句话。第一句话"));
}

void TestRewriting::sentenceModeCutsOnlyAtFullStop()
{
    // The line break and the ？, ！ and "." marks stay inside the first piece, because only 。 cuts.
    const QString text = u"问题吗？是的！Yes. 好"_qs + CRLF + u"第二行。最后"_qs;
    // Two pieces, swapped.
    QCOMPARE(rewrite(text, SplitMode::Sentence, {}, {0.99, 0.99}),
             u"最后。问题吗？是的！Yes. 好"_qs + CRLF + u"第二行"_qs);
}

void TestRewriting::sentenceModeKeepsHtmlBalanced()
{
    // In an HTML body sentences move only inside their own run of text: every tag stays where
    // it was, and each run keeps its own sentences.
    const QString html = u"<p>一一。二二。三三。</p>\r\n<p class=\"x\">四四。<b>五五。六六。</b>七七。</p>"
                         u"<div>八八。九九。十十<br>甲甲。乙乙。</div><script>var a='丙。丁。';</script>"_qs;
    // Matches any tag. The same expression lists the tags and splits the text into the runs
    // between them.
    static const QRegularExpression tag(u"<[^>]*>"_qs);
    const auto tags = [](const QString &s) {
        QStringList out;
        for (auto it = tag.globalMatch(s); it.hasNext();)
            out << it.next().captured();
        return out;
    };
    // Sorting each run's sentences lets the comparison ignore order within a run while still
    // catching a sentence that crossed a tag.
    const auto runs = [](const QString &s) {
        QStringList out;
        for (QString run : s.split(tag)) {
            QStringList sentences = run.split(u"。"_qs);
            sentences.sort();
            out << sentences.join(u'|');
        }
        return out;
    };
    // Twenty seeds are tried. The text must change for at least one of them, so a rewrite that
    // does nothing cannot pass.
    bool moved = false;
    for (quint64 seed = 1; seed <= 20; ++seed) {
        SeededRandom random(seed);
        const QString out =
            WycProcess(html, SplitMode::Sentence, false, SynonymPass(SynonymTable()), random)
                .value_or(QString());
        QCOMPARE(tags(out), tags(html));
        QCOMPARE(runs(out), runs(html));
        QVERIFY2(out.contains(u"var a='丙。丁。';"_qs), qPrintable(out)); // scripts untouched
        QVERIFY2(out.contains(u"十十<br>"_qs), qPrintable(out)); // no full stop: stays last
        moved = moved || out != html;
    }
    QVERIFY(moved);
}

void TestRewriting::oneDrawPerPiece()
{
    ScriptedRandom random;
    const SynonymPass pass;
    // Five 。 give six pieces and so six draws. A text with no delimiter in None mode still takes
    // exactly one draw.
    WycProcess(QStringLiteral("a。b。c。d。e。f"), SplitMode::Sentence, false, pass, random);
    QCOMPARE(random.draws, 6);
    random.draws = 0;
    WycProcess(QStringLiteral("no delimiter at all"), SplitMode::None, false, pass, random);
    QCOMPARE(random.draws, 1);
}

void TestRewriting::progressReported()
{
    ScriptedRandom random;
    QList<int> maxima;
    QList<int> values;
    // The first callback receives each stage's maximum and the second receives progress values.
    const RewriteProgress progress{[&](int m) { maxima << m; }, [&](int v) { values << v; }};
    const SynonymTable table{{u"x"_qs, u"y"_qs}, {u"a"_qs, u"b"_qs}};
    WycProcess(QStringLiteral("1。2。3。4。5。6。7。8。9。10"), SplitMode::Sentence, true,
               SynonymPass(table), random, progress);
    // Two stages report a maximum: 9 for the ten sentences, then 1. Values start at 0 and reach 4,
    // 8 and 9 along the way.
    QCOMPARE(maxima, (QList<int>{9, 1}));
    QCOMPARE(values.first(), 0);
    QVERIFY(values.contains(4) && values.contains(8) && values.contains(9));
}

void TestRewriting::megabyteArticle()
{
    QString text;
    // Builds just over 1024*1024 characters of numbered CRLF-terminated lines.
    for (int i = 0; text.size() < 1024 * 1024; ++i)
        text += QStringLiteral("这是第%1段，我们非常喜欢这篇文章。").arg(i) + CRLF;
    const SynonymTable table{{u"我们"_qs, u"咱们"_qs}, {u"非常"_qs, u"十分"_qs}};
    ScriptedRandom random;
    const std::optional<QString> out = WycProcess(text, SplitMode::Paragraph, true,
                                                  SynonymPass(table), random);
    QVERIFY(out);
    QVERIFY(!out->contains(QStringLiteral("我们")));
    // Both entries hit every line: each 我们非常 becomes 咱们十分, and no 我们 is left.
    QCOMPARE(out->count(QStringLiteral("咱们十分")), text.count(QStringLiteral("我们非常")));
}

void TestRewriting::keywordStore()
{
    TempProgramDir dir;
    KeywordStore store(dir.path());
    QCOMPARE(store.rows()->size(), 0);
    QVERIFY(store.add(QStringLiteral("SEO"), QStringLiteral("http://a.test/seo")));
    QVERIFY(store.add(QStringLiteral("SEO"), QStringLiteral("http://")));
    const QList<KeywordLink> rows = *store.rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.first().link, QStringLiteral("<a href=\"http://a.test/seo\" target=\"_blank\">SEO</a>"));
    // rows(true) lists the rows in the opposite order: its first row is the last row of rows().
    QCOMPARE(store.rows(true)->first().id, rows.last().id);
    QVERIFY(store.remove(rows.first().id));
    QCOMPARE(store.rows()->size(), 1);

    // A file named "data" sits where the folder is expected. rows() then yields nothing, add
    // fails, and errorText explains why.
    TempProgramDir bare(TempProgramDir::Empty);
    QVERIFY(bare.write(QStringLiteral("data"), "a file where the folder should be"));
    KeywordStore broken(bare.path());
    QVERIFY(!broken.rows());
    QVERIFY(!broken.add(QStringLiteral("x"), QStringLiteral("y")));
    QVERIFY(!broken.errorText().isEmpty());
}

void TestRewriting::linkTemplate()
{
    // The address goes in after the keyword, so a keyword holding "链接" gets the address there.
    QCOMPARE(KeywordStore::buildLink(QStringLiteral("友情链接"), QStringLiteral("http://x.test")),
             QStringLiteral("<a href=\"http://x.test\" target=\"_blank\">友情http://x.test</a>"));
}

void TestRewriting::seoProcess_data()
{
    QTest::addColumn<QList<KeywordLink>>("rows"); // newest first
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("result");
    const KeywordLink seo{1, u"SEO"_qs, u"<a href=\"u1\">SEO</a>"_qs};
    const KeywordLink seoYouhua{2, u"SEO优化"_qs, u"<a href=\"u2\">SEO优化</a>"_qs};
    // SEO优化 is linked first, then SEO is replaced again inside that link's text, which gives
    // nested anchors.
    QTest::newRow("newer first, then nested")
        << QList<KeywordLink>{seoYouhua, seo} << "学SEO优化"
        << "学<a href=\"u2\"><a href=\"u1\">SEO</a>优化</a>";
    // Rows apply in the listed order. 站 becomes its link and the 站 inside the inserted href is not
    // replaced again; then a.test becomes A.
    QTest::newRow("inside an earlier link's address")
        << QList<KeywordLink>{{2, u"站"_qs, u"<a href=\"/站\">站</a>"_qs}, {1, u"a.test"_qs, u"A"_qs}}
        << "a.test的站" << "A的<a href=\"/站\">站</a>";
    QTest::newRow("no keyword") << QList<KeywordLink>{seo} << "没有关键词" << "没有关键词";
    QTest::newRow("empty table") << QList<KeywordLink>{} << "SEO" << "SEO";
    // A row with an empty keyword or an empty link is passed over, so only the third row applies.
    QTest::newRow("empty keyword or link skipped")
        << QList<KeywordLink>{{3, QString(), u"L"_qs}, {2, u"SEO"_qs, QString()}, seo} << "SEO"
        << "<a href=\"u1\">SEO</a>";
    // Matching is case-sensitive: "seo" does not match the keyword SEO.
    QTest::newRow("case-sensitive") << QList<KeywordLink>{seo} << "seo" << "seo";
}

void TestRewriting::seoProcess()
{
    QFETCH(QList<KeywordLink>, rows);
    QFETCH(QString, article);
    QFETCH(QString, result);
    QCOMPARE(SeoProcess(article, rows), result);
}

void TestRewriting::seoStepLogsAndSurvivesBrokenStore()
{
    TempProgramDir dir;
    QVERIFY(KeywordStore(dir.path()).add(QStringLiteral("采集"), QStringLiteral("http://c.test")));
    QStringList log;
    // The step edits the article in place and reports through the given logger.
    const ArticleStep step = makeSeoStep(dir.path(), [&](const QString &m) { log << m; });
    QString article = QStringLiteral("文章采集");
    step(article);
    QCOMPARE(article, QStringLiteral("文章<a href=\"http://c.test\" target=\"_blank\">采集</a>"));
    QCOMPARE(log, QStringList{u"关键词优化处理中....关键词优化完成！"_qs});

    // A keyword store that cannot be opened: the article stays as it is and the failure is logged.
    QVERIFY(dir.write(QStringLiteral("data/Keywords.db"), QByteArray(2048, 'j')));
    // The same step object is used after the file is broken, so the keyword store is read on each
    // call and not once when the step is made.
    article = QStringLiteral("文章采集");
    step(article);
    QCOMPARE(article, QStringLiteral("文章采集"));
    QCOMPARE(log.size(), 2);
    QVERIFY(log.last().startsWith(QStringLiteral("关键词优化失败")));
}

void TestRewriting::wycStepLogs()
{
    const SynonymPass pass(SynonymTable{{u"我们"_qs, u"咱们"_qs}});
    ScriptedRandom random;
    QStringList log;
    // The split mode is taken from a callable, so each call of the step reads the current mode.
    const ArticleStep step = makeWycStep(pass, random, [] { return SplitMode::None; },
                                         [&](const QString &m) { log << m; });
    // The nine-character text is left as it is and nothing is logged. The ten-character one is
    // rewritten and logs the done line.
    QString shortText = QStringLiteral("我们九个字的短文章");
    step(shortText);
    QCOMPARE(shortText, QStringLiteral("我们九个字的短文章"));
    QVERIFY(log.isEmpty());
    QString text = QStringLiteral("我们十个字的一篇文章");
    step(text);
    QCOMPARE(text, QStringLiteral("咱们十个字的一篇文章"));
    QCOMPARE(log, QStringList{u"文章伪原创处理完成！"_qs});
}

void TestRewriting::growthDictionaryKeepsArticle()
{
    // Forty entries that each double every "a": the text would grow 2^40 times.
    SynonymTable table;
    // All forty entries map "a" to "aa", so each one applied doubles the count of "a".
    for (int i = 0; i < 40; ++i)
        table.append({u"a"_qs, u"aa"_qs});
    const SynonymPass pass(table);
    const QString article = QStringLiteral("a篇文章a，共有a个字a。\r\n第二段a。");
    ScriptedRandom random;
    QString reason;
    // The growth check refuses the text, and the reason names the limit computed from the
    // article's length.
    QVERIFY(!WycProcess(article, SplitMode::None, true, pass, random, {}, &reason));
    QVERIFY(reason.contains(QString::number(SynonymPass::growthLimit(article.size()))));

    QStringList log;
    const ArticleStep step = makeWycStep(pass, random, [] { return SplitMode::None; },
                                         [&](const QString &m) { log << m; });
    QString text = article;
    // The step likewise leaves the article as it was and logs only outgrownReason for that limit.
    step(text);
    QCOMPARE(text, article);
    QCOMPARE(log, QStringList{outgrownReason(SynonymPass::growthLimit(article.size()))});
    QVERIFY(log.first().startsWith(QStringLiteral("文章伪原创已停止")));

    // Four of them stay well within the limit and are applied.
    const SynonymPass fewer(table.mid(0, 4));
    text = article;
    const ArticleStep fewerStep = makeWycStep(fewer, random, [] { return SplitMode::None; },
                                              [&](const QString &m) { log << m; });
    fewerStep(text);
    // Four doublings turn each "a" into 2^4 = 16 of them, which stays under the limit and is kept.
    QCOMPARE(text, QString(article).replace(u"a"_qs, QString(16, u'a')));
    QCOMPARE(log.last(), wycDoneLine());
}

// Runs the slots with a console application object, with no GUI.
QTEST_GUILESS_MAIN(TestRewriting)
#include "tst_rewriting.moc"
