// Fetching and judging the update list, and the steps around the download.
#include "updates/update_check.h"

#include "common/http.h"
#include "common/seams.h"
#include "common/services.h"
#include "updates/download_control.h"
#include "updates/update_signature.h"
#include "updates/updater_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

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
            failure = r.ok ? QStringLiteral("HTTP ") + QString::number(r.status) : r.errorText;
        done(fetched ? r.data : QByteArray(), failure);
    });
}

void UpdateChecker::check(std::function<void(const UpdateCheckResult &)> done)
{
    const QString installed =
        UpdaterSettings(m_programDir).ReadSetting(QStringLiteral("Ver"), QString());
    QByteArray publicKey;
    QFile keyFile(QDir(m_programDir).filePath(UpdateSignature::publicKeyFileName()));
    const bool signedLists = keyFile.exists();
    if (signedLists) {
        // An unreadable key must not turn signing off: it verifies nothing instead.
        publicKey = keyFile.open(QIODevice::ReadOnly) ? keyFile.readAll() : QByteArray("-");
        if (publicKey.trimmed().isEmpty())
            publicKey = "-";
    }
    fetch(m_listUrl, [this, installed, publicKey, done = std::move(done)](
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
            done(judge(installed, list, publicKey, QByteArray()));
            return;
        }
        fetch(m_listUrl + UpdateSignature::signatureSuffix(),
              [installed, publicKey, list, done](const QByteArray &signature, const QString &) {
                  done(judge(installed, list, publicKey, signature));
              });
    });
}

UpdateCheckResult UpdateChecker::judge(const QString &installed, const QByteArray &listBytes,
                                       const QByteArray &publicKey, const QByteArray &signature)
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
    }
    if (IsNewerVersion(installed, result.list.version())) {
        result.state = UpdateCheckResult::Offered;
        result.TxtUP = result.list.description();
    } else {
        result.state = UpdateCheckResult::UpToDate;
        result.TxtUP = UpdateTexts::upToDate();
    }
    return result;
}

namespace UpdateInstall {

InstallPlan prepare(bkDLControl &dl, const QString &programDir, const UpdateList &list)
{
    const InstallPlan plan = InstallPlan::make(programDir, list);
    dl.setFileURL(plan.fileUrl);
    dl.setSaveFilePath(plan.saveFilePath);
    dl.setConfinement(programDir, plan.run ? QStringList{plan.program} : QStringList{});
    dl.setExpectedSha256(plan.sha256);
    return plan;
}

bool storeVersion(const QString &programDir, const UpdateList &list)
{
    return UpdaterSettings(programDir).WriteSetting(QStringLiteral("Ver"), list.version());
}

bool startProgram(const InstallPlan &plan, ProcessLauncher &launcher, QString *error)
{
    if (!plan.run)
        return true;
    QFile file(plan.program);
    if (!QFileInfo(plan.program).isFile()) {
        if (error)
            *error = QStringLiteral("要运行的文件不存在：") + plan.program;
        return false;
    }
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    if (!launcher.start(plan.program, plan.arguments, WindowMode::MinimizedFocus)) {
        if (error)
            *error = QStringLiteral("无法运行下载的文件：") + plan.program;
        return false;
    }
    return true;
}

} // namespace UpdateInstall
