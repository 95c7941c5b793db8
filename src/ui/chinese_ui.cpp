// Qt's Chinese translations with the texts Debian's catalogue lacks, and the offline page.
#include "ui/chinese_ui.h"

#include "common/program_dir.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ChineseUi {

namespace {

const QLocale &chinese()
{
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale;
}

// Texts of Qt's widgets that Debian's qtbase_zh_CN.qm lacks (contexts renamed or added in Qt 6).
// Installed before Qt's own catalogue, so it only answers where that one has nothing.
class MissingQtTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *sourceText, const char *disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (!context || !sourceText)
            return QString();
        return table().value(QByteArray(context) + '\x1f' + sourceText);
    }

private:
    static const QHash<QByteArray, QString> &table()
    {
        struct Entry
        {
            const char *context;
            const char *source;
            const char16_t *text;
        };
        static const Entry entries[] = {
            {"QAbstractFileIconProvider", "Drive", u"驱动器"},
            {"QAbstractFileIconProvider", "Folder", u"文件夹"},
            {"QAbstractFileIconProvider", "File", u"文件"},
            {"QAbstractFileIconProvider", "%1 File", u"%1 文件"},
            {"QAbstractFileIconProvider", "File Folder", u"文件夹"},
            {"QAbstractFileIconProvider", "Alias", u"别名"},
            {"QAbstractFileIconProvider", "Shortcut", u"快捷方式"},
        };
        static const QHash<QByteArray, QString> hash = [] {
            QHash<QByteArray, QString> h;
            for (const Entry &e : entries)
                h.insert(QByteArray(e.context) + '\x1f' + e.source, QString::fromUtf16(e.text));
            return h;
        }();
        return hash;
    }
};

} // namespace

bool installTranslations(QCoreApplication &app)
{
    // Every text the user reads is Chinese, whatever the machine's locale.
    QLocale::setDefault(chinese());
    // The desktop's own file dialog would speak the machine's language.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool any = false;
    for (const char *catalogue : {"qtbase", "qtmultimedia", "qtwebengine"}) {
        auto *translator = new QTranslator(&app);
        if (translator->load(chinese(), QString::fromLatin1(catalogue), QStringLiteral("_"),
                             folder)) {
            QCoreApplication::installTranslator(translator);
            any = true;
        } else {
            delete translator;
        }
    }
    return any;
}

QString offlinePage(const QString &programDir)
{
    return ProgramDir::file(programDir, QStringLiteral("html/offline.html"));
}

} // namespace ChineseUi
