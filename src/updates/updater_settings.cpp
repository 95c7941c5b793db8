// The updater's own access to setting.ini.
#include "updates/updater_settings.h"
#include "common/save_file.h"

#include "common/codec.h"
#include "common/settings.h"

#include <QFileInfo>

UpdaterSettings::UpdaterSettings(const QString &programDir) : m_programDir(programDir)
{
}

QString UpdaterSettings::headerLine()
{
    return QStringLiteral("***软件配置文件，如果不懂请不要擅自修改***");
}

QString UpdaterSettings::ReadSetting(const QString &key, const QString &defaultValue) const
{
    return SettingsFile(m_programDir).ReadSetting(key, defaultValue);
}

bool UpdaterSettings::WriteSetting(const QString &key, const QString &value) const
{
    const SettingsFile settings(m_programDir);
    if (key.isEmpty() || QFileInfo::exists(settings.path()) || value.isEmpty())
        return settings.WriteSetting(key, value);
    // Owner-only, like the main program's file: it may later hold a password.
    const QByteArray bytes =
        Codec::encodeAnsi(headerLine() + QStringLiteral("\r\n") + key + QStringLiteral(" = ") +
                          value + QStringLiteral("\r\n"));
    return SaveFile::write(settings.path(), bytes, SaveFile::Access::OwnerOnly);
}
