// The updater's own access to setting.ini: the line format and rewrite rules of the main program's
// settings file, with its own first line when it creates the file.
#pragma once

#include <QString>

class UpdaterSettings
{
public:
    explicit UpdaterSettings(const QString &programDir);

    // The value of the first line whose key matches; defaultValue when none does.
    QString ReadSetting(const QString &key, const QString &defaultValue) const;
    // Sets key to value. A new file begins with headerLine(), which holds neither "=" nor a
    // leading "#", so the next rewrite drops it. False when the file could not be written.
    bool WriteSetting(const QString &key, const QString &value) const;

    static QString headerLine();

private:
    QString m_programDir;
};
