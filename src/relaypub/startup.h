// Start-up of relaypub: the launch token "morvanecms" checked as editor and Update check theirs,
// the skin, and the window shown minimized with the focus, as Morvane's launch table asks.
#pragma once

#include <QStringList>

#include <memory>

struct AppContext;

namespace RelayPub {

class PublishWindow;

// nullptr when the token is wrong (the user has been told and the program ends).
std::unique_ptr<PublishWindow> startRelayPub(AppContext &context, const QStringList &arguments);

} // namespace RelayPub
