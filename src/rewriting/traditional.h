// Simplified to Traditional Chinese with OpenCC's s2t configuration: phrases first, then single
// characters. Whatever OpenCC has no mapping for (Latin, emoji, rare characters, markup) passes
// through unchanged, so no character is ever lost on the way.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class TraditionalConverter
{
public:
    // OpenCC's s2t.json as installed with the library.
    static QString defaultConfigPath();

    // Loads the configuration and its dictionaries; isValid() tells whether that worked.
    explicit TraditionalConverter(const QString &configPath = defaultConfigPath());
    ~TraditionalConverter();
    TraditionalConverter(const TraditionalConverter &) = delete;
    TraditionalConverter &operator=(const TraditionalConverter &) = delete;

    bool isValid() const { return bool(m_converter); }
    // Why the configuration could not be loaded (names the file); empty when valid.
    QString errorText() const { return m_error; }

    // The text in traditional characters; the text itself when the converter is not valid.
    QString convert(const QString &text) const;
    // The same on well-formed UTF-8 bytes; the bytes themselves when the converter is not valid.
    QByteArray convertUtf8(const QByteArray &utf8) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_converter;
    QString m_error;
};
