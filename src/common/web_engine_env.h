// What the web engine prints when a program starts: by default nothing. Chromium's log, Qt's
// web-engine categories (the GL and start-up parameter blocks), the pages' console ("js"),
// "Sandboxing disabled by user." and the complaint about a missing XDG_RUNTIME_DIR are for
// developers; MORVANE_DEBUG_WEBENGINE=1
// keeps all of them.
#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace WebEngineEnv {

// The environment variable that keeps the diagnostics.
constexpr char DebugSwitch[] = "MORVANE_DEBUG_WEBENGINE";

// The environment a program with web views starts with: Qt's logging rules switch the web
// engine's categories off, Chromium is started with --log-level=3 --disable-logging (after any
// flags already given), and a missing or unusable XDG_RUNTIME_DIR becomes runtimeDir, a folder
// of our own made owner-only (0700). Unchanged when the debug switch is set.
QProcessEnvironment quieted(const QProcessEnvironment &env, const QString &runtimeDir);

// The folder of our own for XDG_RUNTIME_DIR: below the temporary folder, one per user.
QString defaultRuntimeDir();

// Applies quieted() to the running process (before QApplication is made), turns the web
// engine's sandbox off when the program runs as root (Chromium refuses to start otherwise) and, unless the debug
// switch is set, installs a message handler that drops the web engine's own messages and passes
// every other one on.
void quietForThisProcess();

// Whether a Qt message is the web engine's diagnostics (dropped by default).
bool isWebEngineNoise(const char *category, const QString &message);

} // namespace WebEngineEnv
