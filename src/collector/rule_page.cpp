// The rule page (Frame3).
#include "collector/rule_page.h"

#include "ui/app_context.h"
#include "rule_assistant/marker_inference.h"
#include "rule_assistant/sample_fetcher.h"
#include "collector/rule_test.h"
#include "common/codec.h"
#include "controls/link_label.h"
#include "discovery/list_fetcher.h"
#include "collector/list_rule.h"
#include "rule_assistant/link_inference.h"

#include <QCheckBox>

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Builds the red asterisk that marks a required box. The label is parented to the page, so Qt
// deletes it with the page.
QLabel *redMark(QWidget *parent)
{
    auto *mark = new QLabel(QStringLiteral("*"), parent);
    mark->setStyleSheet(QStringLiteral("color: red;"));
    return mark;
}

} // namespace

// Builds the form grid on the left and the test group on the right, then wires the buttons and
// link labels. The three helpers share the context's HTTP client and are children of the page.
RulePage::RulePage(AppContext &context, QWidget *parent)
    : QGroupBox(QStringLiteral("采集规则编写/编辑"), parent), m_context(context),
      m_test(new RuleTest(*context.http, this)),
      m_fetcher(new SampleFetcher(*context.http, this)),
      m_lists(new ListFetcher(*context.http, this))
{
    setObjectName(QStringLiteral("Frame3"));
    // Every line edit made here carries its member's name as its object name, and an optional
    // starting text.
    const auto box = [this](const char *name, const QString &text = QString()) {
        auto *edit = new QLineEdit(text, this);
        edit->setObjectName(QString::fromLatin1(name));
        return edit;
    };
    TxtRuleName = box("TxtRuleName");
    TxtCUrl = box("TxtCUrl", QStringLiteral("http://"));
    TxtNum1 = box("TxtNum1");
    TxtNum2 = box("TxtNum2");
    TxtTittle1 = box("TxtTittle1");
    TxtTittle2 = box("TxtTittle2");
    TxtContent1 = box("TxtContent1");
    TxtContent2 = box("TxtContent2");
    TxtInterval = box("TxtInterval");
    TxtPath = box("TxtPath");
    // The save folder box is only displayed. Neither rule() nor setRule() reads or writes it.
    TxtPath->setReadOnly(true);

    auto *grid = new QGridLayout;
    int row = 0;
    // Columns are 0 for the right-aligned label, 1 for the field, 2 for the red mark when
    // required, and 3 for an extra widget. row is captured by reference, so the rows placed by
    // hand further down must also advance it to stay in step.
    const auto addRow = [&](const QString &label, QWidget *field, bool required,
                            QWidget *extra = nullptr) {
        grid->addWidget(new QLabel(label, this), row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        if (required)
            grid->addWidget(redMark(this), row, 2);
        if (extra)
            grid->addWidget(extra, row, 3);
        ++row;
    };
    addRow(QStringLiteral("采集规则名："), TxtRuleName, true);

    // The two link labels under the URL box append "{N}" and ".html" to the URL (see the
    // connections at the end).
    auto *urlAids = new QWidget(this);
    auto *aids = new QHBoxLayout(urlAids);
    aids->setContentsMargins(0, 0, 0, 0);
    auto *labelfh = new LinkLabel(QStringLiteral("{N}"), urlAids);
    labelfh->setObjectName(QStringLiteral("Labelfh"));
    auto *labhtml = new LinkLabel(QStringLiteral(".html"), urlAids);
    labhtml->setObjectName(QStringLiteral("Labhtml"));
    aids->addWidget(labelfh);
    aids->addWidget(labhtml);
    addRow(QStringLiteral("规则网址："), TxtCUrl, false, urlAids);

    // Start and end number sit on one row, joined by a "---" label.
    auto *range = new QWidget(this);
    auto *rangeLayout = new QHBoxLayout(range);
    rangeLayout->setContentsMargins(0, 0, 0, 0);
    rangeLayout->addWidget(TxtNum1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("---"), range));
    rangeLayout->addWidget(TxtNum2);
    addRow(QStringLiteral("数字区间："), range, false);
    // The infer button goes in column 3 of the title-start row. Its results box stays hidden until
    // the first message is shown.
    CmdInfer = new QPushButton(QStringLiteral("自动识别规则"), this);
    CmdInfer->setObjectName(QStringLiteral("CmdInfer"));
    CmdInfer->setToolTip(QStringLiteral("取页面列表的前几个页面，自动找出标题和正文的开始、结束字符串"));
    TxtInferResult = new QPlainTextEdit(this);
    TxtInferResult->setObjectName(QStringLiteral("TxtInferResult"));
    TxtInferResult->setReadOnly(true);
    TxtInferResult->setMaximumHeight(90);
    TxtInferResult->setVisible(false);
    addRow(QStringLiteral("标题开始字符串："), TxtTittle1, false, CmdInfer);
    addRow(QStringLiteral("标题结束字符串："), TxtTittle2, true);
    addRow(QStringLiteral("正文开始字符串："), TxtContent1, false);
    addRow(QStringLiteral("正文结束字符串："), TxtContent2, true);
    // The inference results span columns 1 to 3, directly under the content-end row.
    grid->addWidget(TxtInferResult, row++, 1, 1, 3);
    auto *seconds = new QLabel(QStringLiteral("秒"), this);
    // The interval row is built by hand so that the red mark sits right after the "秒" label
    // instead of in column 2. The stretch keeps the three widgets packed to the left.
    grid->addWidget(new QLabel(QStringLiteral("文章采集间隔："), this), row, 0, Qt::AlignRight);
    auto *intervalRow = new QHBoxLayout;
    intervalRow->addWidget(TxtInterval);
    intervalRow->addWidget(seconds);
    intervalRow->addWidget(redMark(this));
    intervalRow->addStretch();
    grid->addLayout(intervalRow, row++, 1, 1, 2);
    addRow(QStringLiteral("规则文件保存目录："), TxtPath, false);

    // The list rule's keys: a rule with link keys harvests the articles its list pages link to.
    auto *frameList = new QGroupBox(QStringLiteral("列表页"), this);
    // The list group keeps its own four-column grid, which holds three rows of two label-and-box
    // pairs under the tick box.
    frameList->setObjectName(QStringLiteral("FrameList"));
    ChkListPage = new QCheckBox(QStringLiteral("规则网址是列表页"), frameList);
    ChkListPage->setObjectName(QStringLiteral("ChkListPage"));
    ChkListPage->setToolTip(QStringLiteral("填写链接开始、链接结束或链接规则后，规则网址给出的是列表页，"
                                           "采集列表页上链接的文章"));
    TxtLink1 = box("TxtLink1");
    TxtLink2 = box("TxtLink2");
    TxtLinkRule = box("TxtLinkRule");
    TxtLinkRule->setToolTip(QStringLiteral("文章地址的形式，* 代表任意字符，多个形式用 | 隔开；"
                                           "留空则取同一网站的所有链接"));
    TxtLinkExclude = box("TxtLinkExclude");
    TxtPage1 = box("TxtPage1");
    TxtPage2 = box("TxtPage2");
    TxtPage1->setToolTip(QStringLiteral("文章分页（下一页或页码链接）所在部分的开始字符串"));
    auto *listGrid = new QGridLayout(frameList);
    listGrid->setContentsMargins(4, 2, 4, 2);
    listGrid->setVerticalSpacing(2);
    // Places two labelled boxes side by side on row r, at columns 0–1 and 2–3.
    const auto pair = [&](int r, const QString &a, QLineEdit *ea, const QString &b, QLineEdit *eb) {
        listGrid->addWidget(new QLabel(a, frameList), r, 0, Qt::AlignRight);
        listGrid->addWidget(ea, r, 1);
        listGrid->addWidget(new QLabel(b, frameList), r, 2, Qt::AlignRight);
        listGrid->addWidget(eb, r, 3);
    };
    // The tick box spans all four columns of row 0.
    listGrid->addWidget(ChkListPage, 0, 0, 1, 4);
    pair(1, QStringLiteral("链接开始："), TxtLink1, QStringLiteral("链接结束："), TxtLink2);
    pair(2, QStringLiteral("链接规则："), TxtLinkRule, QStringLiteral("链接排除："), TxtLinkExclude);
    pair(3, QStringLiteral("分页开始："), TxtPage1, QStringLiteral("分页结束："), TxtPage2);
    // The list group spans the full width of the main grid.
    grid->addWidget(frameList, row++, 0, 1, 4);

    CmdSave = new QPushButton(QStringLiteral("保存规则"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    auto *labelopen = new LinkLabel(QStringLiteral("打开目录"), this);
    labelopen->setObjectName(QStringLiteral("Labelopen"));
    auto *labelhelp = new LinkLabel(QStringLiteral("不会写采集规则？"), this);
    labelhelp->setObjectName(QStringLiteral("Labelhelp"));
    auto *labelhtml = new LinkLabel(QStringLiteral("网页源码查看器"), this);
    labelhtml->setObjectName(QStringLiteral("Labelhtml"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CmdSave);
    buttons->addWidget(labelopen);
    buttons->addWidget(labelhelp);
    buttons->addWidget(labelhtml);
    buttons->addStretch();
    grid->addLayout(buttons, row++, 0, 1, 4);
    // Stretching the empty row below the last one takes up the spare height.
    grid->setRowStretch(row, 1); // rows stay together at the top

    auto *frameTest = new QGroupBox(QStringLiteral("采集测试"), this);
    frameTest->setObjectName(QStringLiteral("FrameTest"));
    CmdTestCollect = new QPushButton(QStringLiteral("测试采集"), frameTest);
    CmdTestCollect->setObjectName(QStringLiteral("CmdTestCollect"));
    TxtTestTittle = new QLineEdit(frameTest);
    TxtTestTittle->setObjectName(QStringLiteral("TxtTestTittle"));
    TxtTestContent = new QPlainTextEdit(frameTest);
    TxtTestContent->setObjectName(QStringLiteral("TxtTestContent"));
    TxtTestContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *testLayout = new QGridLayout(frameTest);
    testLayout->addWidget(CmdTestCollect, 0, 0, 1, 2);
    testLayout->addWidget(new QLabel(QStringLiteral("标题："), frameTest), 1, 0);
    testLayout->addWidget(TxtTestTittle, 1, 1);
    testLayout->addWidget(new QLabel(QStringLiteral("正文："), frameTest), 2, 0, Qt::AlignTop);
    testLayout->addWidget(TxtTestContent, 2, 1);
    CmdTestList = new QPushButton(QStringLiteral("测试列表"), frameTest);
    CmdTestList->setObjectName(QStringLiteral("CmdTestList"));
    TxtTestList = new QPlainTextEdit(frameTest);
    TxtTestList->setObjectName(QStringLiteral("TxtTestList"));
    TxtTestList->setReadOnly(true);
    TxtTestList->setLineWrapMode(QPlainTextEdit::NoWrap);
    TxtTestList->setMaximumHeight(80);
    testLayout->addWidget(CmdTestList, 3, 0, Qt::AlignTop);
    testLayout->addWidget(TxtTestList, 3, 1);

    // The grid gets three parts of the width and the test group two.
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(grid, 3);
    layout->addWidget(frameTest, 2);

    connect(CmdSave, &QPushButton::clicked, this, &RulePage::CmdSave_Click);
    connect(CmdTestCollect, &QPushButton::clicked, this, &RulePage::CmdTestCollect_Click);
    connect(CmdInfer, &QPushButton::clicked, this, &RulePage::CmdInfer_Click);
    connect(CmdTestList, &QPushButton::clicked, this, &RulePage::CmdTestList_Click);
    // Both URL aids append to the end of the text, not at the cursor.
    connect(labelfh, &LinkLabel::clicked, this,
            [this] { TxtCUrl->setText(TxtCUrl->text() + QStringLiteral("{N}")); });
    connect(labhtml, &LinkLabel::clicked, this,
            [this] { TxtCUrl->setText(TxtCUrl->text() + QStringLiteral(".html")); });
    connect(labelopen, &LinkLabel::clicked, this, [this] {
        // Opens the Rule folder under the program directory, the same folder that CmdSave_Click
        // writes into.
        m_context.seams.browser->openFolder(Rules::folder(m_context.programDir));
    });
    connect(labelhelp, &LinkLabel::clicked, this, [this] {
        // Opens the help address built from the context's host table, with the path given here.
        m_context.seams.browser->openUrl(m_context.hosts.url(
            QString::fromLatin1(ServiceHosts::Vendor), QStringLiteral("/redirect1.php?from=caijirule")));
    });
    // The page does not open the source viewer itself. It only emits the signal.
    connect(labelhtml, &LinkLabel::clicked, this, &RulePage::sourceViewerRequested);
}

// Copies each box's text as typed, with no trimming or checking. The list-page tick box is not
// part of the returned rule; a rule counts as a list rule only through its link keys (see
// Rules::isListRule).
CollectionRule RulePage::rule() const
{
    CollectionRule r;
    r.RuleName = TxtRuleName->text();
    r.UrlPattern = TxtCUrl->text();
    r.NumStart = TxtNum1->text();
    r.NumEnd = TxtNum2->text();
    r.TitleStart = TxtTittle1->text();
    r.TitleEnd = TxtTittle2->text();
    r.ContentStart = TxtContent1->text();
    r.ContentEnd = TxtContent2->text();
    r.Interval = TxtInterval->text();
    r.LinkStart = TxtLink1->text();
    r.LinkEnd = TxtLink2->text();
    r.LinkRule = TxtLinkRule->text();
    r.LinkExclude = TxtLinkExclude->text();
    r.PageStart = TxtPage1->text();
    r.PageEnd = TxtPage2->text();
    return r;
}

// The tick box follows the rule's link keys, so loading a rule without link keys unticks it. The
// save folder and test boxes are left as they are.
void RulePage::setRule(const CollectionRule &r)
{
    TxtRuleName->setText(r.RuleName);
    TxtCUrl->setText(r.UrlPattern);
    TxtNum1->setText(r.NumStart);
    TxtNum2->setText(r.NumEnd);
    TxtTittle1->setText(r.TitleStart);
    TxtTittle2->setText(r.TitleEnd);
    TxtContent1->setText(r.ContentStart);
    TxtContent2->setText(r.ContentEnd);
    TxtInterval->setText(r.Interval);
    TxtLink1->setText(r.LinkStart);
    TxtLink2->setText(r.LinkEnd);
    TxtLinkRule->setText(r.LinkRule);
    TxtLinkExclude->setText(r.LinkExclude);
    TxtPage1->setText(r.PageStart);
    TxtPage2->setText(r.PageEnd);
    ChkListPage->setChecked(Rules::isListRule(r));
}

// Ticking the box alone is enough for inference to take the list path, even with no link keys yet.
// CmdTestList_Click, in contrast, needs the keys themselves.
bool RulePage::listMode() const
{
    return ChkListPage->isChecked() || Rules::isListRule(rule());
}

void RulePage::CmdTestList_Click()
{
    // A click while a list fetch is still running is ignored.
    if (m_lists->isRunning())
        return;
    const CollectionRule r = rule();
    // Without link keys there is nothing to test on a list page, so the box explains what to fill
    // in instead.
    if (!Rules::isListRule(r)) {
        TxtTestList->setPlainText(QStringLiteral("请先填写链接开始、链接结束或链接规则。"));
        return;
    }
    // The button stays disabled until the callback, which re-enables it.
    CmdTestList->setEnabled(false);
    TxtTestList->setPlainText(QStringLiteral("测试中..."));
    // Only one list page is fetched: the URL with the start number put in. The box then shows the
    // fetcher's log lines first and the links after them, one per line.
    m_lists->run(ListPages::settingsOf(r), {Rules::testAddress(r.UrlPattern, r.NumStart)}, 0,
                 [this](const ListFetchResult &found) {
                     CmdTestList->setEnabled(true);
                     QStringList lines = found.log;
                     lines << found.links;
                     TxtTestList->setPlainText(lines.join(u'\n'));
                     emit listTestFinished();
                 });
}

void RulePage::CmdSave_Click()
{
    MessageBoxes &messages = *m_context.seams.messages;
    const CollectionRule r = rule();
    // The checks run in a fixed order: required fields and number range first, then the name, then
    // the write. A failure at any step shows its message and returns before writing.
    switch (Rules::checkForSave(r)) {
    case Rules::SaveCheck::MissingField:
        messages.show(MessageIcon::Information, QStringLiteral("提示"),
                      QStringLiteral("请确保信息是否已经填写完整！"));
        return;
    case Rules::SaveCheck::InvalidRange:
        messages.show(MessageIcon::Error, QStringLiteral("无法生成"),
                      QStringLiteral("批量形式不正确或者\r\n数字区间不符合规则。"));
        return;
    case Rules::SaveCheck::Ok:
        break;
    }
    // An empty name (the hidden file ".Rule"), a name that would leave the Rule folder, or one
    // that no file can carry, is refused rather than reported as saved.
    if (const QString problem = Rules::ruleNameProblem(r.RuleName); !problem.isEmpty()) {
        messages.show(MessageIcon::Error, QStringLiteral("保存失败"), problem);
        return;
    }
    // The file is named after the rule inside the program's Rule folder. On failure the message
    // shows the path with native separators.
    const QString file = Rules::filePath(m_context.programDir, r.RuleName);
    if (!Rules::write(file, r)) {
        messages.show(MessageIcon::Error, QStringLiteral("保存失败"),
                      QStringLiteral("无法写入规则文件：") + QDir::toNativeSeparators(file));
        return;
    }
    messages.show(MessageIcon::Information, QStringLiteral("保存成功"),
                  QStringLiteral("保存成功") + QDir::toNativeSeparators(file));
}

void RulePage::CmdTestCollect_Click()
{
    // The rule is read before the busy check, but nothing is done with it while a test is running.
    const CollectionRule r = rule();
    if (m_test->isRunning())
        return; // two tests never fill the boxes at once
    // A list rule whose URL has no "{N}" needs only the URL; otherwise the start number, end
    // number and URL are all required.
    if (!RuleTest::hasRequiredFields(r)) {
        m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("提示"),
                                       RuleTest::missingFieldsMessage());
        return;
    }
    // The button shows that the test waits for its page (up to the time limit) and takes no
    // second click meanwhile.
    const QString caption = CmdTestCollect->text();
    // The caption is saved before the busy text replaces it, so the callback can put it back.
    CmdTestCollect->setText(RuleTest::busyCaption());
    CmdTestCollect->setEnabled(false);
    m_test->run(r, [this, caption](const RuleTestResult &result) {
        CmdTestCollect->setText(caption);
        CmdTestCollect->setEnabled(true);
        // The fetched page is kept in TxtCesi, even when the transfer failed and the page is
        // empty.
        TxtCesi = result.page;
        TxtTestTittle->setText(result.title);
        TxtTestContent->setPlainText(Codec::toLf(result.body));
        // On an error the title and body are still filled with whatever the cuts gave, and the
        // reason follows in a message box.
        if (!result.error.isEmpty())
            m_context.seams.messages->show(MessageIcon::Information, QStringLiteral("Morvane"),
                                           RuleTest::failedMessage(result.error));
        emit testFinished();
    });
}

void RulePage::CmdInfer_Click()
{
    // A second click while samples are being fetched is ignored.
    if (m_fetcher->isRunning())
        return;
    // Every message replaces the box's text and makes the hidden results box visible.
    const auto say = [this](const QString &text) {
        TxtInferResult->setPlainText(text);
        TxtInferResult->setVisible(true);
    };
    if (listMode()) {
        // The first list page gives the link markers and shape, its first articles the markers.
        const QString address = Rules::testAddress(TxtCUrl->text(), TxtNum1->text());
        CmdInfer->setEnabled(false);
        say(QStringLiteral("正在获取列表页……"));
        // The callback keeps address so that failure messages can name it. value(0) gives an empty
        // reason when none was recorded.
        m_fetcher->fetch({address}, [this, say, address](const SampleFetcher::Result &fetched) {
            CmdInfer->setEnabled(true);
            if (fetched.pages.isEmpty()) {
                say(QStringLiteral("无法自动识别：列表页获取失败（%1）：%2")
                        .arg(fetched.failureReasons.value(0), address));
                emit inferFinished();
                return;
            }
            // The link keys are inferred from the first fetched page, with the page's own address
            // passed along as a QUrl.
            const InferredLinks links = LinkInference::infer(fetched.pages.first(), QUrl(address));
            if (!links.found) {
                say(QStringLiteral("无法自动识别链接：") + links.reason);
                emit inferFinished();
                return;
            }
            // The found keys replace whatever was typed, and the box is ticked. The article stage
            // then works on at most MaxRulePageSamples of the found links, with the link count as
            // its leading line.
            TxtLink1->setText(links.linkStart);
            TxtLink2->setText(links.linkEnd);
            TxtLinkRule->setText(links.linkRule);
            ChkListPage->setChecked(true);
            const QStringList lead = {QStringLiteral("已识别出链接开始、结束字符串和链接规则：列表页上找到 %1 篇文章的链接。")
                                          .arg(links.links.size())};
            inferArticles(links.links.mid(0, MarkerInference::MaxRulePageSamples), lead);
        });
        return;
    }
    qint64 count = 0;
    // pageList returns no list when the range gives too many pages; count then holds the number
    // that the message reports.
    const std::optional<QStringList> pages =
        Rules::pageList(TxtCUrl->text(), TxtNum1->text(), TxtNum2->text(), &count);
    if (!pages) {
        say(Rules::tooManyPagesMessage(count));
        return;
    }
    // At least two pages are needed, because one page cannot show which markers hold across pages.
    // For example, start 5 and end 5 give only one page and stop here.
    if (pages->size() < 2) {
        say(QStringLiteral("无法自动识别：规则网址和数字区间至少要给出两个页面。"));
        return;
    }
    inferArticles(pages->mid(0, MarkerInference::MaxRulePageSamples), QStringList());
}

// The second stage shared by both inference paths. lead holds lines from the list stage (empty on
// the plain path), and they are put before every message here so the link result stays in view.
void RulePage::inferArticles(const QStringList &urls, const QStringList &lead)
{
    const auto say = [this](const QString &text) {
        TxtInferResult->setPlainText(text);
        TxtInferResult->setVisible(true);
    };
    CmdInfer->setEnabled(false);
    // For example, a lead of one line and three URLs shows that line, then "正在获取 3 个样本页面……".
    say((lead + QStringList{QStringLiteral("正在获取 %1 个样本页面……").arg(urls.size())}).join(u'\n'));
    m_fetcher->fetch(urls, [this, say, urls, lead](const SampleFetcher::Result &fetched) {
        CmdInfer->setEnabled(true);
        // Any failed sample stops inference, and no marker box is changed.
        if (!fetched.failedUrls.isEmpty()) {
            // Which samples and why, so that a wrong address is not taken for wrong markers.
            QStringList lines = lead;
            lines << QStringLiteral("无法自动识别：%1 个样本页面获取失败，请确认网址后再试。")
                         .arg(fetched.failedUrls.size());
            // Each failed sample is numbered by its position in urls plus one, so the second URL
            // failing shows as "样本 2". Its reason is taken at the same index.
            for (qsizetype i = 0; i < fetched.failedUrls.size(); ++i)
                lines << QStringLiteral("样本 %1（%2）：%3")
                             .arg(urls.indexOf(fetched.failedUrls.at(i)) + 1)
                             .arg(fetched.failureReasons.value(i), fetched.failedUrls.at(i));
            say(lines.join(u'\n'));
            emit inferFinished();
            return;
        }
        // One description line is shown per sample, numbered by its index, whether or not
        // inference succeeded.
        const InferredMarkers m = MarkerInference::infer(fetched.pages);
        QStringList lines;
        for (int i = 0; i < m.samples.size(); ++i)
            lines << MarkerInference::describe(m.samples.at(i), i);
        // When the markers do not hold on every sample, the reason goes first and the four marker
        // boxes keep their old text.
        if (!m.holdsEverywhere()) {
            lines.prepend(QStringLiteral("无法自动识别：") + m.reason);
            say((lead + lines).join(u'\n'));
            emit inferFinished();
            return;
        }
        // The boxes are filled but not saved. The message asks the user to check them before
        // saving.
        TxtTittle1->setText(m.titleStart);
        TxtTittle2->setText(m.titleEnd);
        TxtContent1->setText(m.contentStart);
        TxtContent2->setText(m.contentEnd);
        lines.prepend(QStringLiteral("已识别出标题和正文的开始、结束字符串，在 %1 个样本页面上验证成立。保存前请确认。")
                          .arg(m.samples.size()));
        say((lead + lines).join(u'\n'));
        emit inferFinished();
    });
}
