// The token Morvane passes to the programs beside it (editor, Update); each refuses to run
// without it, so that it is only ever started from the main program.
#pragma once

#include <QString>
#include <QStringList>

namespace LaunchToken {

QString token();
// True when the arguments are exactly the token: case-sensitive, nothing trimmed.
bool accepts(const QStringList &arguments);
// The publishing program relaypub's own token, checked the same way.
QString publisherToken();
bool acceptsPublisher(const QStringList &arguments);
// The message a program started without the token shows, and its title.
QString refusalTitle();
QString refusalMessage();

} // namespace LaunchToken
