// Quiet start of the web engine.
#include "common/web_engine_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <cstring>

#include <unistd.h>

namespace WebEngineEnv {

namespace {

constexpr char QuietRules[] = "qt.webengine*=false;qt.webenginecontext*=false;js=false";
constexpr char QuietFlags[] = "--log-level=3 --disable-logging";

QtMessageHandler previousHandler = nullptr;

void dropWebEngineNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg && isWebEngineNoise(context.category, message))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// A folder the runtime may use: ours alone, and no one else's to read.
bool usableRuntimeDir(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir() || info.ownerId() != ::getuid())
        return false;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther
                        | QFileDevice::ExeOther;
    return (info.permissions() & others) == 0;
}

bool makeRuntimeDir(const QString &path)
{
    if (!QFileInfo::exists(path) && !QDir().mkpath(path))
        return false;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                    | QFileDevice::ExeOwner);
    return usableRuntimeDir(path);
}

} // namespace

QProcessEnvironment quieted(const QProcessEnvironment &env, const QString &runtimeDir)
{
    QProcessEnvironment out = env;
    if (env.value(QString::fromLatin1(DebugSwitch)) == u"1")
        return out;
    const QString rulesKey = QStringLiteral("QT_LOGGING_RULES");
    const QString rules = env.value(rulesKey);
    out.insert(rulesKey, rules.isEmpty() ? QString::fromLatin1(QuietRules)
                                         : rules + u';' + QString::fromLatin1(QuietRules));
    const QString flagsKey = QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS");
    const QString flags = env.value(flagsKey);
    out.insert(flagsKey, flags.isEmpty() ? QString::fromLatin1(QuietFlags)
                                         : flags + u' ' + QString::fromLatin1(QuietFlags));
    const QString runtimeKey = QStringLiteral("XDG_RUNTIME_DIR");
    const QString current = env.value(runtimeKey);
    if ((current.isEmpty() || !usableRuntimeDir(current)) && makeRuntimeDir(runtimeDir))
        out.insert(runtimeKey, runtimeDir);
    return out;
}

QString defaultRuntimeDir()
{
    return QDir::temp().filePath(QStringLiteral("morvane-runtime-") + QString::number(::getuid()));
}

bool isWebEngineNoise(const char *category, const QString &message)
{
    if (category
        && (std::strncmp(category, "qt.webengine", 12) == 0 || std::strcmp(category, "js") == 0))
        return true;
    // Chromium's own lines that reach Qt's handler, and the blank line after its blocks.
    return message.trimmed().isEmpty() || message == u"Sandboxing disabled by user."
           || message.startsWith(u"No suitable graphics backend found")
           || message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR")
           || message.startsWith(u"QStandardPaths: runtime directory")
           || message.startsWith(u"QStandardPaths: wrong permissions on runtime directory");
}

void quietForThisProcess()
{
    // Chromium refuses to start as root with its sandbox on, and says so only in the log that is
    // kept quiet: the program would end without a window or a word.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    const QProcessEnvironment before = QProcessEnvironment::systemEnvironment();
    if (before.value(QString::fromLatin1(DebugSwitch)) == u"1")
        return;
    const QProcessEnvironment after = quieted(before, defaultRuntimeDir());
    for (const QString &key : after.keys()) {
        if (after.value(key) != before.value(key) || !before.contains(key))
            qputenv(key.toLocal8Bit().constData(), after.value(key).toLocal8Bit());
    }
    // The rules are read once, possibly before this ran: set them directly as well.
    QLoggingCategory::setFilterRules(QString::fromLatin1(QuietRules).replace(u';', u'\n'));
    previousHandler = qInstallMessageHandler(dropWebEngineNoise);
}

} // namespace WebEngineEnv
