// What a post carries to the site, and how its title is recognised there. Titles and bodies pass
// the one HTML sanitizer unless the site is set to take them as stored; titles go as plain text
// (escaped), and are compared the way WordPress keeps them.
#pragma once

#include <QString>

namespace PostText {

// The title to send: plain text (tags dropped, entities decoded), escaped for HTML, trimmed.
// As stored when raw is set.
QString title(const QString &stored, bool raw);
// The body to send: sanitized HTML. As stored when raw is set. A body nested too deep to
// sanitize comes back empty with *tooDeep set: it must not be posted.
QString content(const QString &stored, bool raw, bool *tooDeep = nullptr);

// A title as WordPress keeps and shows it, for comparing: tags dropped, entities decoded, runs of
// blanks (full-width ones too) made one blank, the ends trimmed.
QString comparable(const QString &title);
// The site's title and ours name the same post.
bool sameTitle(const QString &siteTitle, const QString &ourTitle);

} // namespace PostText
