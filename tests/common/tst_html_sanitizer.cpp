// The HTML sanitizer against hostile fragments (scripts, handlers, dangerous addresses in every
// disguise, frames, forms, styles, svg) and against the formatting it must keep.
#include "common/html_sanitizer.h"

#include <QRegularExpression>
#include <QtTest>

// Qt Test runs each slot named X once per row that the matching X_data slot adds with
// QTest::newRow, and QFETCH reads that row's columns by name, so every row below is a separate
// case that passes or fails on its own.
class TestHtmlSanitizer : public QObject
{
    Q_OBJECT
private slots:
    void hostile_data();
    void hostile();
    void kept_data();
    void kept();
    void urls_data();
    void urls();
    void relativeResolved();
    void plainText_data();
    void plainText();
    void deepNesting();
};

// Each row gives an input and the exact expected output. hostile() also scans each output for
// dangerous text, so an output that contains anything the danger pattern names fails even if it
// equals the expected string.
void TestHtmlSanitizer::hostile_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    // The script element is removed with its content, and the text on both sides of it joins
    // inside the paragraph that is kept.
    QTest::newRow("script") << "<p>a<script>alert(1)</script>b</p>" << "<p>ab</p>";
    // With no closing tag, everything after the opening script tag counts as script content up to
    // the end of the input, so only the text before it remains.
    QTest::newRow("script unclosed") << "x<script>alert(1)" << "x";
    // When a link's address is refused, the anchor element is dropped and its text is kept. That
    // is why every link row below expects bare text.
    QTest::newRow("javascript link") << "<a href=\"javascript:alert(1)\">点此</a>" << "点此";
    QTest::newRow("JAVASCRIPT link") << "<a href=\"JAVASCRIPT:alert(1)\">t</a>" << "t";
    QTest::newRow("mixed case") << "<a href=\"JaVaScRiPt:alert(1)\">t</a>" << "t";
    // The rows from here to the zero-width row each hide the same scheme in a different way:
    // blanks, entities, control characters or invisible characters. Each one must still end with
    // the anchor removed.
    QTest::newRow("leading blank") << "<a href=\" javascript:alert(1)\">t</a>" << "t";
    QTest::newRow("leading newline entity") << "<a href=\"&#x0A;javascript:alert(1)\">t</a>"
                                           << "t";
    QTest::newRow("tab entity inside") << "<a href=\"java&#x09;script:alert(1)\">t</a>" << "t";
    QTest::newRow("raw tab inside") << "<a href=\"java\tscript:alert(1)\">t</a>" << "t";
    QTest::newRow("newline inside") << "<a href=\"java\nscript:alert(1)\">t</a>" << "t";
    // Numeric entities spell the first letters, so the scheme only appears once the entities are
    // decoded.
    QTest::newRow("entity letters") << "<a href=\"&#106;&#97;vascript:alert(1)\">t</a>" << "t";
    QTest::newRow("colon entity") << "<a href=\"javascript&colon;alert(1)\">t</a>" << "t";
    // One round of decoding turns &amp;colon; into the text &colon;, not into a colon. The row
    // still expects the anchor to be dropped.
    QTest::newRow("double encoded") << "<a href=\"javascript&amp;colon;alert(1)\">t</a>" << "t";
    // The string is built from pieces so that the NUL is a real character inside the QString and
    // does not end a C string literal.
    QTest::newRow("nul inside") << QStringLiteral("<a href=\"java") + QChar(0) +
                                       QStringLiteral("script:alert(1)\">t</a>")
                                << "t";
    // U+200B is a zero-width space, which is invisible when displayed.
    QTest::newRow("zero width") << QStringLiteral("<a href=\"java\u200bscript:x\">t</a>") << "t";
    QTest::newRow("vbscript") << "<a href=\"vbscript:msgbox(1)\">t</a>" << "t";
    // A data: address is refused whatever its payload is, and the payload is never inspected.
    QTest::newRow("data link") << "<a href=\"data:text/html;base64,PHNjcmlwdD4=\">t</a>" << "t";
    QTest::newRow("data image") << "<p>a<img src=\"data:image/svg+xml;base64,PHN2Zz4=\">b</p>"
                                << "<p>ab</p>";
    // An image whose address is refused is removed entirely, alt text included. Unlike a link, it
    // leaves no text behind, so the output is empty.
    QTest::newRow("javascript image") << "<img src=\"javascript:alert(1)\" alt=\"x\">" << "";
    // An image with no src at all is removed in the same way.
    QTest::newRow("image without address") << "<img alt=\"x\">" << "";
    // Event handler attributes are removed while their elements and the allowed attributes, such
    // as the relative src, are kept.
    QTest::newRow("event handlers")
        << "<p onclick=\"alert(1)\">a<img src=\"/x.png\" onerror=\"alert(2)\"></p>"
        << "<p>a<img src=\"/x.png\"></p>";
    QTest::newRow("onmouseover on link")
        << "<a href=\"http://a.example/\" onmouseover=\"alert(1)\">t</a>"
        << "<a href=\"http://a.example/\">t</a>";
    // The style attribute is removed as a whole, whatever its value holds.
    QTest::newRow("style attribute") << "<p style=\"background:url(javascript:alert(1))\">a</p>"
                                     << "<p>a</p>";
    // A style element is removed together with its rules, which are never kept as text.
    QTest::newRow("style element") << "<style>body{display:none}</style><p>a</p>" << "<p>a</p>";
    // The base element is removed. If it were kept, it would change what every relative address on
    // the page resolves to.
    QTest::newRow("base") << "<base href=\"http://evil.example/\"><p>a</p>" << "<p>a</p>";
    // An iframe loses its inner text along with the element, unlike the span and unknown-element
    // rows, where the text is kept.
    QTest::newRow("iframe") << "<iframe src=\"http://evil.example/\">inner</iframe>b" << "b";
    // The object's param children and its fallback text go with it.
    QTest::newRow("object") << "<object data=\"x.swf\"><param name=a value=b>fall</object>b"
                            << "b";
    QTest::newRow("embed") << "<embed src=\"x.swf\">b" << "b";
    // The form is removed with all its controls and the button's label text.
    QTest::newRow("form") << "<form action=\"http://evil.example/\"><input name=p>"
                             "<button>发送</button></form>b"
                          << "b";
    // The whole svg subtree goes, including the link text inside it.
    QTest::newRow("svg with script")
        << "<svg><script>alert(1)</script><a xlink:href=\"javascript:alert(2)\">s</a></svg>b"
        << "b";
    QTest::newRow("svg onload") << "<svg onload=\"alert(1)\"></svg>b" << "b";
    // A math subtree is dropped as a whole, in the same way as svg.
    QTest::newRow("math") << "<math><mtext><a href=\"javascript:x\">m</a></mtext></math>b" << "b";
    // The content of noscript is removed and never comes back as a live img.
    QTest::newRow("noscript") << "<noscript><img src=x onerror=alert(1)></noscript>b" << "b";
    // The template's content is removed with the template element.
    QTest::newRow("template") << "<template><script>alert(1)</script></template>b" << "b";
    QTest::newRow("meta refresh")
        << "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">b" << "b";
    // A comment is removed with everything inside it, and the text on either side joins.
    QTest::newRow("comment") << "a<!-- <script>alert(1)</script> -->b" << "ab";
    // A span is unwrapped: its tag and all of its attributes disappear and its text stays.
    QTest::newRow("span unwrapped with handler")
        << "<span onclick=\"x()\" style=\"color:red\">t</span>" << "t";
    // An element the sanitizer does not know is unwrapped in the same way as span.
    QTest::newRow("unknown element") << "<custom-el onfocus=\"x()\">t</custom-el>" << "t";
    // Text that is already escaped stays escaped in the output, so it never turns into a tag.
    QTest::newRow("text that looks like a tag") << "&lt;script&gt;alert(1)&lt;/script&gt;"
                                                << "&lt;script&gt;alert(1)&lt;/script&gt;";
    // The alt value is kept as text but written back in double quotes, with the quote and angle
    // brackets escaped (" becomes &quot;, > becomes &gt;, < becomes &lt;). The single-quoted input
    // therefore cannot end the attribute.
    QTest::newRow("attribute breaking out")
        << "<img src=\"/a.png\" alt='\"><script>alert(1)</script>'>"
        << "<img src=\"/a.png\" alt=\"&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\">";
    // As the expected output shows, <script inside the p tag ends up as an attribute, which is
    // dropped. The stray end tag has nothing to close. Only alert(1) and the trailing > remain,
    // and they remain as escaped text.
    QTest::newRow("broken markup") << "<p <script>alert(1)</script>>a" << "<p>alert(1)&gt;a</p>";
}

// Two independent checks are made: the exact expected string, and a pattern that no output may
// match whatever the row expects.
void TestHtmlSanitizer::hostile()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    // No base is passed, so relative addresses stay as written.
    const QString out = HtmlSanitizer::sanitize(html);
    QCOMPARE(out, expected);
    // Whatever the shape, nothing that runs survives.
    static const QRegularExpression danger(
        QStringLiteral("<script|<iframe|<object|<embed|<base|<form|<svg|<style|\\son\\w+=|"
                       "style=|javascript:|vbscript:|data:"),
        QRegularExpression::CaseInsensitiveOption);
    // The handler pattern needs whitespace before "on", so words such as "button" do not match.
    // "data:" and the other entries match anywhere, text included, which is why no expected output
    // contains them. QVERIFY2 prints the output when the check fails.
    QVERIFY2(!danger.match(out).hasMatch(), qPrintable(out));
}

// These rows are allowed formatting. Most pass through unchanged, and some show the exact
// normalisation the sanitizer applies.
void TestHtmlSanitizer::kept_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    // Non-ASCII text and br must survive byte for byte.
    QTest::newRow("paragraphs and breaks") << "<p>一</p><p>二<br>三</p>" << "<p>一</p><p>二<br>三</p>";
    QTest::newRow("headings") << "<h1>a</h1><h2>b</h2><h6>c</h6>" << "<h1>a</h1><h2>b</h2><h6>c</h6>";
    QTest::newRow("lists") << "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>"
                           << "<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol>";
    QTest::newRow("emphasis")
        << "<strong>a</strong><b>b</b><em>c</em><i>d</i><u>e</u><s>f</s><sub>g</sub><sup>h</sup>"
        << "<strong>a</strong><b>b</b><em>c</em><i>d</i><u>e</u><s>f</s><sub>g</sub><sup>h</sup>";
    // The parser inserts tbody around the rows. The width attribute is dropped. The numeric
    // colspan and rowspan values are kept, while colspan="x" is removed.
    QTest::newRow("table with spans")
        << "<table><caption>表</caption><tr><th colspan=\"2\">h</th></tr>"
           "<tr><td rowspan=\"2\" width=\"9\">a</td><td colspan=\"x\">b</td></tr></table>"
        << "<table><caption>表</caption><tbody><tr><th colspan=\"2\">h</th></tr>"
           "<tr><td rowspan=\"2\">a</td><td>b</td></tr></tbody></table>";
    // alt and title are kept and width is dropped. The unquoted width=1 is still parsed as an
    // attribute.
    QTest::newRow("image") << "<img src=\"http://img.example/a.jpg\" alt=\"图\" title=\"t\" width=1>"
                           << "<img src=\"http://img.example/a.jpg\" alt=\"图\" title=\"t\">";
    // target is dropped. The query's &amp; stays encoded. mailto, root-relative and
    // upper-case-scheme addresses are kept exactly as written, with no change of case.
    QTest::newRow("links") << "<a href=\"https://a.example/x?a=1&amp;b=2\" target=_blank>s</a>"
                              "<a href=\"mailto:me@example.com\">m</a><a href=\"/rel\">r</a>"
                              "<a href=\"HTTP://A.EXAMPLE/\">u</a>"
                           << "<a href=\"https://a.example/x?a=1&amp;b=2\">s</a>"
                              "<a href=\"mailto:me@example.com\">m</a><a href=\"/rel\">r</a>"
                              "<a href=\"HTTP://A.EXAMPLE/\">u</a>";
    // Blanks around an address are trimmed before it is written back.
    QTest::newRow("blank around address") << "<a href=\"  http://a.example/ \">s</a>"
                                          << "<a href=\"http://a.example/\">s</a>";
    // An anchor with no href is unwrapped to its text; a name attribute alone does not keep it.
    QTest::newRow("anchor without href") << "<a name=\"top\">t</a>" << "t";
    // Whitespace and the newline inside pre are kept exactly, and &lt; stays escaped.
    QTest::newRow("blockquote pre code")
        << "<blockquote>q</blockquote><pre><code>a &lt; b\n  c</code></pre>"
        << "<blockquote>q</blockquote><pre><code>a &lt; b\n  c</code></pre>";
    // The div is kept but loses its class. span and font are unwrapped, and the blank between them
    // survives, giving "a b".
    QTest::newRow("div kept, span unwrapped")
        << "<div class=\"c\"><span>a</span> <font color=red>b</font></div>"
        << "<div>a b</div>";
    QTest::newRow("figure") << "<figure><img src=\"a.png\"><figcaption>说明</figcaption></figure>"
                            << "<figure><img src=\"a.png\"><figcaption>说明</figcaption></figure>";
    // &copy; becomes its character, while &amp; stays escaped: only characters that must be
    // escaped are written as entities.
    QTest::newRow("plain text with entities") << "A&amp;B 中文 &copy;" << "A&amp;B 中文 ©";
    // The html, head and body wrappers are dropped. The title goes with the head, so only the
    // paragraph remains.
    QTest::newRow("whole page") << "<html><head><title>t</title></head><body><p>x</p></body></html>"
                                << "<p>x</p>";
    // A non-ASCII path is kept as written and is not percent-encoded.
    QTest::newRow("Chinese address") << "<a href=\"http://a.example/第一章\">c</a>"
                                     << "<a href=\"http://a.example/第一章\">c</a>";
}

// The output is compared exactly; unlike hostile(), no danger scan is made here.
void TestHtmlSanitizer::kept()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(HtmlSanitizer::sanitize(html), expected);
}

// Each address is paired with the verdict isSafeUrl must give.
void TestHtmlSanitizer::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("safe");

    QTest::newRow("http") << "http://a.example/" << true;
    QTest::newRow("https upper") << "HTTPS://a.example/" << true;
    QTest::newRow("mailto") << "mailto:a@example.com" << true;
    QTest::newRow("relative path") << "a/b.html" << true;
    // The javascript: in the query does not count, because only a scheme at the start of the
    // address decides the verdict.
    QTest::newRow("root relative") << "/a?x=javascript:1" << true;
    // An address beginning with // has no scheme of its own and is accepted.
    QTest::newRow("protocol relative") << "//a.example/x" << true;
    QTest::newRow("fragment") << "#top" << true;
    // A colon after ? is part of the query, not the end of a scheme.
    QTest::newRow("query with colon") << "?t=12:30" << true;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("blank javascript") << " \t javascript:alert(1)" << false;
    // The entity is decoded before the scheme is read, so the address still spells javascript.
    QTest::newRow("entity javascript") << "&#x6A;avascript:alert(1)" << false;
    QTest::newRow("entity newline") << "&#x0A;javascript:alert(1)" << false;
    QTest::newRow("entity tab inside") << "java&#x09;script:alert(1)" << false;
    QTest::newRow("entity colon") << "javascript&#58;alert(1)" << false;
    QTest::newRow("vbscript") << "VBScript:x" << false;
    QTest::newRow("data") << "data:text/html;base64,PHNjcmlwdD4=" << false;
    // The rows accept only http, https, mailto and scheme-less addresses. file, like every other
    // named scheme here, is refused.
    QTest::newRow("file") << "file:///etc/passwd" << false;
    // A colon with nothing before it gives an empty scheme, and it is refused rather than treated
    // as relative.
    QTest::newRow("empty scheme") << ":x" << false;
    // An unknown scheme is refused: the rows show that only the accepted schemes pass.
    QTest::newRow("unknown scheme") << "foo:bar" << false;
    // U+3000 is the full-width ideographic space. Leading blanks beyond ASCII must not hide the
    // scheme either.
    QTest::newRow("full-width blank") << QStringLiteral("\u3000javascript:x") << false;
}

// safeUrl with an empty base must return an empty string exactly when isSafeUrl says no, so the
// two calls can never disagree.
void TestHtmlSanitizer::urls()
{
    QFETCH(QString, url);
    QFETCH(bool, safe);
    QCOMPARE(HtmlSanitizer::isSafeUrl(url), safe);
    QCOMPARE(HtmlSanitizer::safeUrl(url, {}).isEmpty(), !safe);
}

void TestHtmlSanitizer::relativeResolved()
{
    // Relative addresses resolve against this page. "b.html" gives /news/b.html, and "/i.png" goes
    // to the root of the host.
    const QUrl base(QStringLiteral("http://site.example/news/a.html"));
    QCOMPARE(HtmlSanitizer::sanitize(QStringLiteral("<a href=\"b.html\">b</a><img src=\"/i.png\">"),
                                     base),
             QStringLiteral("<a href=\"http://site.example/news/b.html\">b</a>"
                            "<img src=\"http://site.example/i.png\">"));
    QCOMPARE(HtmlSanitizer::safeUrl(QStringLiteral("../x.png"), base),
             QStringLiteral("http://site.example/x.png"));
    // A base that is itself unsafe lends nothing.
    QCOMPARE(HtmlSanitizer::safeUrl(QStringLiteral("x"), QUrl(QStringLiteral("javascript:a/b"))),
             QString());
}

// Each row gives input and the exact text plainText must return.
void TestHtmlSanitizer::plainText_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "普通标题" << "普通标题";
    // The script's content is dropped, not turned into text.
    QTest::newRow("script title") << "<script>alert(23)</script>标题" << "标题";
    // br becomes one space, while b is unwrapped with nothing added, giving "粗体 换行".
    QTest::newRow("tags") << "<b>粗</b>体<br>换行" << "粗体 换行";
    // Entities are fully decoded and, unlike the output of sanitize, not escaped again.
    QTest::newRow("entities") << "A&amp;B &lt;首发&gt;" << "A&B <首发>";
    QTest::newRow("style dropped") << "<style>x{}</style>t" << "t";
    // Blanks are neither collapsed nor trimmed.
    QTest::newRow("blanks kept") << "  a  b " << "  a  b ";
}

void TestHtmlSanitizer::plainText()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(HtmlSanitizer::plainText(input), expected);
}

// The lambda repeats "<div><span>" depth times and never closes them, then puts the text and a
// script at the innermost level.
void TestHtmlSanitizer::deepNesting()
{
    // Nested as deep as an article may be: walked without recursion, nothing lost.
    const auto nested = [](int depth) {
        QString html;
        for (int i = 0; i < depth; ++i)
            html += QLatin1String("<div><span>");
        return html + QStringLiteral("深<script>x</script>");
    };
    // The flag starts as true, so the check below shows that sanitize clears it rather than
    // leaving it untouched.
    bool tooDeep = true;
    // Each of the MaxNesting / 2 rounds opens two elements, a div and a span.
    const QString kept = HtmlSanitizer::sanitize(nested(HtmlSanitizer::MaxNesting / 2), {}, &tooDeep);
    QVERIFY(!tooDeep);
    // The spans are unwrapped, so the innermost div holds the text directly and is closed in the
    // output.
    QVERIFY(kept.contains(QStringLiteral("<div>深</div>")));
    QVERIFY(!kept.contains(QLatin1String("script")));
    // At 100 levels, plainText returns just the text and drops the script.
    QCOMPARE(HtmlSanitizer::plainText(nested(100)), QStringLiteral("深"));
    // A hundred thousand levels: refused at once rather than parsed for minutes.
    const QString deep = nested(100000);
    // At 100000 levels, the input is refused: the output is empty and the flag is set.
    QCOMPARE(HtmlSanitizer::sanitize(deep, {}, &tooDeep), QString());
    QVERIFY(tooDeep);
    // plainText refuses the same input and also returns an empty string.
    QCOMPARE(HtmlSanitizer::plainText(deep), QString());
    // Many elements side by side are not nesting.
    QString wide;
    // 50000 sibling paragraphs make many elements, but the nesting is only two deep.
    for (int i = 0; i < 50000; ++i)
        wide += QStringLiteral("<p>段<br></p>");
    // Checking the end shows that the last paragraph survived, and the flag stays clear.
    QVERIFY(HtmlSanitizer::sanitize(wide, {}, &tooDeep).endsWith(QStringLiteral("<p>段<br></p>")));
    QVERIFY(!tooDeep);
}

// The test runs without a GUI application object, because only core events are needed.
QTEST_GUILESS_MAIN(TestHtmlSanitizer)
#include "tst_html_sanitizer.moc"
