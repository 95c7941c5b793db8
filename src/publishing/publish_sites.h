// publish.ini in the program directory: the user's sites, one section each ([NAME], 类型, 地址,
// 用户, 密码, optionally 原样发布 = 1 and 特色图片 = 1), written GB18030 with CR LF like the other settings files,
// owner-only because it holds the sites' secrets. Read as UTF-8 when the file is valid UTF-8 (as
// a Linux editor saves it), else as GB18030.
#pragma once

#include <QList>
#include <QString>

#include <optional>

enum class SiteKind { WordPress, MetaWeblog };

struct PublishSite
{
    QString name;
    SiteKind kind = SiteKind::WordPress;
    // The site's root for WordPress, the XML-RPC endpoint for MetaWeblog.
    QString address;
    QString user;
    // A WordPress application password, or the XML-RPC password.
    QString secret;
    // Titles and bodies posted as stored, without the sanitizer (unsafe: scripts reach the site).
    bool raw = false;
    // The post's first uploaded picture becomes its featured image.
    bool featuredImage = false;

    bool operator==(const PublishSite &) const = default;
};

namespace PublishSites {

QString path(const QString &programDir);

// "wordpress" / "metaweblog" as written after 类型.
QString kindText(SiteKind kind);
std::optional<SiteKind> parseKind(const QString &text);

// Every section of the file in file order; an empty list when the file does not exist. False
// (with the reason) when it exists and cannot be read. Sections with an unknown kind are kept
// out and named in *skipped.
bool load(const QString &programDir, QList<PublishSite> &sites, QString *error = nullptr,
          QStringList *skipped = nullptr);
// The site of that name (exact), or nothing.
std::optional<PublishSite> find(const QList<PublishSite> &sites, const QString &name);

// Why a section named so cannot be used: its 类型 is unknown (the reason), else empty.
QString skippedReason();
// Why a loaded site cannot be used as it is (a password that did not decode cleanly); empty when
// it can.
QString loadProblem(const PublishSite &site);

// Writes the whole list, owner-only, atomically; sections of the file that could not be read as
// sites (an unknown 类型) are kept as written unless a site of the list has their name. False
// with the reason.
bool save(const QString &programDir, const QList<PublishSite> &sites, QString *error = nullptr);

// The file's text for a list of sites (CR LF line breaks).
QString format(const QList<PublishSite> &sites);
// Parses the text of the file.
QList<PublishSite> parse(const QString &text, QStringList *skipped = nullptr);

// Why a site cannot be saved as given (empty name, brackets or line breaks in it, no address,
// an address that is not http(s), a duplicate name); empty when it can.
QString problem(const PublishSite &site, const QList<PublishSite> &others);

} // namespace PublishSites
