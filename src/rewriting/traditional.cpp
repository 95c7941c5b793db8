// Simplified to Traditional Chinese with OpenCC.
#include "rewriting/traditional.h"

#include <QFileInfo>

#include <opencc/SimpleConverter.hpp>

#include <exception>
#include <string>

#ifndef MORVANE_OPENCC_S2T
#define MORVANE_OPENCC_S2T "/usr/share/opencc/s2t.json"
#endif

namespace {

// OpenCC reads its input up to the first NUL byte, and converts long inputs in one piece; the
// text is handed over in chunks that end at a line break (a phrase never spans one) and never
// contain a NUL, which is copied through as it is.
constexpr qsizetype ChunkBytes = 1 << 20;

} // namespace

struct TraditionalConverter::Impl
{
    explicit Impl(const std::string &config) : converter(config) {}
    opencc::SimpleConverter converter;
};

QString TraditionalConverter::defaultConfigPath()
{
    return QString::fromUtf8(MORVANE_OPENCC_S2T);
}

TraditionalConverter::TraditionalConverter(const QString &configPath)
{
    if (!QFileInfo(configPath).isFile()) {
        m_error = QStringLiteral("找不到繁体转换配置文件 ") + configPath;
        return;
    }
    try {
        m_converter = std::make_unique<Impl>(configPath.toStdString());
    } catch (const std::exception &e) {
        m_error = QStringLiteral("无法载入繁体转换配置文件 ") + configPath + QStringLiteral("：") +
                  QString::fromLocal8Bit(e.what());
    } catch (...) {
        m_error = QStringLiteral("无法载入繁体转换配置文件 ") + configPath;
    }
}

TraditionalConverter::~TraditionalConverter() = default;

QString TraditionalConverter::convert(const QString &text) const
{
    if (!m_converter)
        return text;
    return QString::fromUtf8(convertUtf8(text.toUtf8()));
}

QByteArray TraditionalConverter::convertUtf8(const QByteArray &utf8) const
{
    if (!m_converter)
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 16);
    const char *data = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype pos = 0;
    while (pos < size) {
        if (data[pos] == '\0') {
            out.append('\0');
            ++pos;
            continue;
        }
        qsizetype end = pos;
        const qsizetype limit = std::min(size, pos + ChunkBytes);
        qsizetype lastBreak = -1;
        while (end < limit && data[end] != '\0') {
            if (data[end] == '\n')
                lastBreak = end;
            ++end;
        }
        // Cut a long run after its last line break so that no phrase is split; a run without
        // any line break is cut between characters (never inside a UTF-8 sequence).
        if (end == limit && end < size && data[end] != '\0') {
            if (lastBreak >= 0) {
                end = lastBreak + 1;
            } else {
                while (end > pos + 1 && (uchar(data[end]) & 0xC0) == 0x80)
                    --end;
            }
        }
        try {
            const std::string converted =
                m_converter->converter.Convert(data + pos, size_t(end - pos));
            out.append(converted.data(), qsizetype(converted.size()));
        } catch (...) {
            // A piece OpenCC refuses is kept as it is rather than lost.
            out.append(data + pos, end - pos);
        }
        pos = end;
    }
    return out;
}
