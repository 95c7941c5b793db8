// Fetching and judging the update list, and the steps around the download.
#include "updates/update_check.h"

#include "common/chinese_reason.h"
#include "common/http.h"
#include "common/seams.h"
#include "common/services.h"
#include "updates/confinement.h"
#include "updates/download_control.h"
#include "updates/update_signature.h"
#include "updates/updater_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>

UpdateChecker::UpdateChecker(const QString &programDir, HttpClient &http, const ServiceHosts &hosts,
                             QObject *parent)
    : QObject(parent), m_programDir(programDir), m_http(http),
      m_listUrl(hosts.url(QString::fromLatin1(ServiceHosts::Vendor), listPath()))
{
}

QString UpdateChecker::listUrl() const
{
    return m_listUrl;
}

void UpdateChecker::fetch(const QString &url,
                          std::function<void(const QByteArray &, const QString &)> done)
{
    HttpRequest request(url);
    if (m_timeoutMs > 0)
        request.setTimeout(m_timeoutMs);
    HttpHandler *handler = m_http.start(request);
    connect(handler, &HttpHandler::finished, this, [done = std::move(done)](const HttpResult &r) {
        // An error page is not a list.
        const bool fetched = r.ok && r.status >= 200 && r.status < 300;
        QString failure;
        if (!fetched)
            failure = r.ok ? ChineseReason::httpStatus(r.status) : r.errorText;
        done(fetched ? r.data : QByteArray(), failure);
    });
}

void UpdateChecker::check(std::function<void(const UpdateCheckResult &)> done)
{
    const UpdaterSettings settings(m_programDir);
    const QString installed = settings.ReadSetting(QStringLiteral("Ver"), QString());
    // Unsafe, and only by the user's own choice: lists without a signature may install.
    const bool allowUnsigned =
        settings.ReadSetting(QStringLiteral("UnsignedUpdates"), QString()).trimmed() == u"1";
    QByteArray publicKey;
    QFile keyFile(QDir(m_programDir).filePath(UpdateSignature::publicKeyFileName()));
    const bool signedLists = keyFile.exists();
    if (signedLists) {
        // An unreadable key must not turn signing off: it verifies nothing instead.
        publicKey = keyFile.open(QIODevice::ReadOnly) ? keyFile.readAll() : QByteArray("-");
        if (publicKey.trimmed().isEmpty())
            publicKey = "-";
    }
    const QString programDir = m_programDir;
    fetch(m_listUrl, [this, installed, publicKey, allowUnsigned, programDir,
                      done = std::move(done)](
                         const QByteArray &list, const QString &failure) {
        if (!failure.isEmpty()) {
            UpdateCheckResult unreachable;
            unreachable.state = UpdateCheckResult::Unreachable;
            unreachable.installed = installed;
            unreachable.TxtUP = QStringLiteral("无法连接升级服务器（") + failure
                                + QStringLiteral("），请检查网络连接后再试！");
            done(unreachable);
            return;
        }
        if (publicKey.isEmpty() || list.isEmpty()) {
            done(judge(installed, list, publicKey, QByteArray(), allowUnsigned, programDir));
            return;
        }
        fetch(m_listUrl + UpdateSignature::signatureSuffix(),
              [installed, publicKey, list, programDir, done](const QByteArray &signature,
                                                             const QString &) {
                  done(judge(installed, list, publicKey, signature, false, programDir));
              });
    });
}

UpdateCheckResult UpdateChecker::judge(const QString &installed, const QByteArray &listBytes,
                                       const QByteArray &publicKey, const QByteArray &signature,
                                       bool allowUnsigned, const QString &programDir)
{
    UpdateCheckResult result;
    result.installed = installed;
    result.list = UpdateList::parse(listBytes);
    if (!publicKey.isEmpty() && !listBytes.isEmpty()) {
        // A signed list must also pin the file it names.
        if (!UpdateSignature::verify(publicKey, listBytes, signature) ||
            result.list.sha256.isEmpty()) {
            result.state = UpdateCheckResult::Refused;
            result.TxtUP = UpdateTexts::badSignature();
            return result;
        }
        result.verified = true;
    }
    if (IsNewerVersion(installed, result.list.version())) {
        result.state = UpdateCheckResult::Offered;
        result.TxtUP = result.list.description();
        if (!result.verified && !allowUnsigned) {
            result.state = UpdateCheckResult::Unverified;
            result.TxtUP = UpdateTexts::noPublicKey() + QStringLiteral("\r\n\r\n") +
                           UpdateTexts::unverifiedMark() + result.list.description();
            return result;
        }
        if (!programDir.isEmpty()) {
            const QString problem =
                UpdateInstall::planProblem(programDir, InstallPlan::make(programDir, result.list));
            if (!problem.isEmpty()) {
                result.state = UpdateCheckResult::Refused;
                result.TxtUP = QStringLiteral("升级列表不可用，已停止升级：") + problem;
            }
        }
    } else {
        result.state = UpdateCheckResult::UpToDate;
        result.TxtUP = UpdateTexts::upToDate();
    }
    return result;
}

namespace UpdateInstall {

QStringList protectedPaths(const QString &programDir)
{
    const QDir dir(programDir);
    QStringList paths;
    for (const char *name : {"data", "Rule", "setting.ini", "services.ini", "update.pub"})
        paths << dir.filePath(QString::fromLatin1(name));
    return paths;
}

QString planProblem(const QString &programDir, const InstallPlan &plan)
{
    const QString target = bkDLControl::deriveFileName(plan.saveFilePath, plan.fileUrl);
    if (!Confinement::isInside(programDir, plan.saveFilePath) ||
        (!target.isEmpty() && !Confinement::isInside(programDir, target))) {
        return QStringLiteral("保存位置不在程序目录内：") + plan.saveFilePath;
    }
    if (plan.run && !Confinement::isInside(programDir, plan.program))
        return QStringLiteral("要运行的文件不在程序目录内：") + plan.program;
    for (const QString &path : protectedPaths(programDir)) {
        if (Confinement::isInside(path, plan.saveFilePath) ||
            (!target.isEmpty() && Confinement::isInside(path, target))) {
            return QStringLiteral("升级不能替换用户的数据：") + QDir(programDir).relativeFilePath(path);
        }
    }
    return QString();
}

InstallPlan prepare(bkDLControl &dl, const QString &programDir, const UpdateList &list,
                    QString *problem)
{
    const InstallPlan plan = InstallPlan::make(programDir, list);
    dl.setFileURL(plan.fileUrl);
    dl.setSaveFilePath(plan.saveFilePath);
    dl.setConfinement(programDir, plan.run ? QStringList{plan.program} : QStringList{});
    dl.setProtectedPaths(protectedPaths(programDir));
    dl.setExecutablePath(plan.run ? plan.program : QString());
    dl.setExpectedSha256(plan.sha256);
    QString why = planProblem(programDir, plan);
    // The save folder is made only inside the program directory, after the check above.
    if (why.isEmpty() && !plan.fileUrl.isEmpty() && !QFileInfo(plan.saveFilePath).isDir() &&
        !QDir().mkpath(plan.saveFilePath)) {
        why = QStringLiteral("无法创建保存文件夹：") + plan.saveFilePath + QStringLiteral("（") +
              ChineseReason::system(errno, plan.saveFilePath) + QStringLiteral("）");
    }
    if (problem)
        *problem = why;
    return plan;
}

bool storeVersion(const QString &programDir, const UpdateList &list)
{
    return UpdaterSettings(programDir).WriteSetting(QStringLiteral("Ver"), list.version());
}

bool startProgram(const InstallPlan &plan, const QString &programDir, ProcessLauncher &launcher,
                  QString *error)
{
    if (!plan.run)
        return true;
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString program = plan.program;
    QStringList arguments = plan.arguments;
    // A name with blanks in it, unquoted: the whole line names the file when such a file exists.
    if (!plan.wholeProgram.isEmpty() && plan.wholeProgram != plan.program &&
        QFileInfo(plan.wholeProgram).isFile() &&
        Confinement::isInside(programDir, plan.wholeProgram)) {
        program = plan.wholeProgram;
        arguments.clear();
    }
    if (!Confinement::isInside(programDir, program))
        return fail(QStringLiteral("要运行的文件不在程序目录内：") + program);
    const QFileInfo info(program);
    if (!info.isFile())
        return fail(QStringLiteral("无法运行下载的文件：") + program + QStringLiteral("（") +
                    ChineseReason::system(ENOENT, program) + QStringLiteral("）"));
    if (!info.isExecutable()) {
        QFile file(program);
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
    if (!launcher.start(program, arguments, WindowMode::MinimizedFocus)) {
        QString why = QFileInfo(program).isExecutable() ? ChineseReason::system(ENOEXEC)
                                                        : ChineseReason::system(EACCES);
        return fail(QStringLiteral("无法运行下载的文件：") + program + QStringLiteral("（") + why +
                    QStringLiteral("）"));
    }
    return true;
}

} // namespace UpdateInstall
