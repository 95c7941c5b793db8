// FrmEditDic: the synonym dictionary editor.
#include "rewriting/frm_edit_dic.h"
#include "common/chinese_reason.h"

#include "ui/window_placement.h"

#include "ui/app_context.h"
#include "common/codec.h"
#include "rewriting/dict_check.h"
#include "rewriting/synonym_dict.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// The visible sign for a lone CR (a CR that does not start a CR LF line break).
constexpr char16_t crSymbol = u'\u240D';

// How many entries of before have no counterpart in after (each entry counted as often as it
// occurs).
qsizetype removedEntries(const SynonymTable &before, const SynonymTable &after)
{
    QHash<QPair<QString, QString>, qsizetype> remaining;
    for (const SynonymPair &p : after)
        ++remaining[{p.Word, p.Replacement}];
    qsizetype removed = 0;
    for (const SynonymPair &p : before) {
        qsizetype &n = remaining[{p.Word, p.Replacement}];
        if (n > 0)
            --n;
        else
            ++removed;
    }
    return removed;
}

// Findings listed in the question before the user is told how many more there are.
constexpr qsizetype shownFindings = 20;

} // namespace

FrmEditDic::FrmEditDic(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window), m_context(context), m_loneCrMark(crSymbol)
{
    setObjectName(QStringLiteral("FrmEditDic"));
    setWindowTitle(QStringLiteral("同义词库编辑程序"));
    WindowPlacement::placeOnFirstShow(this);
    resize(560, 480);
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The balloon hint: a title and two lines.
    Text1->setToolTip(QStringLiteral("<b>温馨提示</b><br>在此您可以通过编辑同义词库以达<br>到您所需的伪原创效果"));
    Command1 = new QPushButton(QStringLiteral("载入词库"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    CmdEdit = new QPushButton(QStringLiteral("确认修改"), this);
    CmdEdit->setObjectName(QStringLiteral("CmdEdit"));
    auto *label1 = new QLabel(QStringLiteral("词库格式：“原词|替换词”"), this);
    label1->setObjectName(QStringLiteral("Label1"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(label1);
    buttons->addStretch();
    buttons->addWidget(Command1);
    buttons->addWidget(CmdEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Text1);
    layout->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this, &FrmEditDic::Command1_Click);
    connect(CmdEdit, &QPushButton::clicked, this, &FrmEditDic::CmdEdit_Click);
}

QString FrmEditDic::backupPath(const QString &programDir)
{
    return SynonymDict::path(programDir) + QStringLiteral(".bak");
}

void FrmEditDic::setEditorText(const QString &text)
{
    // The mark for a lone CR must not occur in the text itself, or it would turn into a CR on
    // the way back; the private-use area has room for another when the text holds the symbol.
    char16_t mark = crSymbol;
    if (text.contains(QChar(mark))) {
        mark = u'\uE000';
        while (text.contains(QChar(mark)) && mark < u'\uF8FF')
            ++mark;
    }
    m_loneCrMark = QChar(mark);
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            shown += u'\n';
            ++i;
        } else if (c == u'\r') {
            shown += m_loneCrMark;
        } else {
            shown += c;
        }
    }
    Text1->setPlainText(shown);
}

QString FrmEditDic::editorText() const
{
    // toPlainText would turn every no-break space into a blank; the raw text keeps it and
    // separates lines with the paragraph separator.
    QString text = Text1->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    text = Codec::toCrLf(text);
    text.replace(m_loneCrMark, u'\r');
    return text;
}

void FrmEditDic::Command1_Click()
{
    if (!m_fso.OpenFile(SynonymDict::path(m_context.programDir))) {
        m_context.seams.messages->show(MessageIcon::None, QString(), m_fso.GetErrorInfo());
        return;
    }
    setEditorText(m_fso.GetFileText());
}

QStringList FrmEditDic::saveConcerns(const QString &text) const
{
    QStringList concerns;
    const SynonymTable after = SynonymDict::parse(text);
    const QString path = SynonymDict::path(m_context.programDir);
    SynonymTable before;
    FSO current;
    if (QFileInfo(path).isFile() && current.OpenFile(path))
        before = SynonymDict::parse(current.GetFileText());
    if (after.isEmpty()) {
        concerns << QStringLiteral("要保存的词库是空的，保存后伪原创将不再替换任何词语。");
    } else {
        const qsizetype removed = removedEntries(before, after);
        if (removed * 2 > before.size())
            concerns << QStringLiteral("保存后将删除词库文件现有 %1 个词条中的 %2 个。")
                            .arg(before.size())
                            .arg(removed);
    }
    const QList<DictCheck::Finding> findings = DictCheck::check(text);
    if (!findings.isEmpty()) {
        QStringList lines = DictCheck::describe(findings.mid(0, shownFindings));
        if (findings.size() > shownFindings)
            lines << QStringLiteral("……另有 %1 处").arg(findings.size() - shownFindings);
        concerns << QStringLiteral("词库检查发现 %1 处问题：\n").arg(findings.size())
                        + lines.join(u'\n');
    }
    return concerns;
}

void FrmEditDic::CmdEdit_Click()
{
    MessageBoxes &messages = *m_context.seams.messages;
    const QString text = editorText();
    const QStringList concerns = saveConcerns(text);
    if (!concerns.isEmpty()
        && !messages.ask(QStringLiteral("用户确认"),
                         concerns.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n仍要保存吗？")))
        return;

    // The previous file is kept byte for byte before it is replaced.
    const QString path = SynonymDict::path(m_context.programDir);
    if (QFileInfo(path).isFile()) {
        QFile previous(path);
        QSaveFile backup(backupPath(m_context.programDir));
        QByteArray bytes;
        const bool read = previous.open(QIODevice::ReadOnly);
        if (read)
            bytes = previous.readAll();
        if (!read || previous.error() != QFileDevice::NoError || !backup.open(QIODevice::WriteOnly)
            || backup.write(bytes) != bytes.size() || !backup.commit()) {
            const QString reason = !read || previous.error() != QFileDevice::NoError
                                       ? ChineseReason::file(previous)
                                       : ChineseReason::file(backup);
            messages.show(MessageIcon::Error, QStringLiteral("错误"),
                          QStringLiteral("无法备份原词库文件，词库没有保存：") + reason);
            return;
        }
    }
    if (!m_fso.SaveFile(path, text)) {
        messages.show(MessageIcon::None, QString(), m_fso.GetErrorInfo());
        return;
    }
    messages.show(MessageIcon::Information, QStringLiteral("提示"),
                  QStringLiteral("文件保存成功！"));
}
