// Start-up of the editor program: the launch token, the generator's fixed start, the window.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct AppContext;
class RandomSource;

namespace Editor {

class FrmMain;

// The only command line the program runs with; the main program passes it.
QString launchToken();

// True when the arguments (without the program's path) are exactly the launch token: one
// argument, same case, nothing trimmed.
bool acceptsLaunchToken(const QStringList &arguments);

// The editor's random generator. It starts from the same state at every start, so the first
// rewriting of a text with given options is the same in every run.
std::unique_ptr<RandomSource> newRandom();

// Runs start-up. Returns nullptr when start-up ends the program (a wrong launch token, or the
// dictionary is missing); the user has then been told. Otherwise the window shows itself once
// its load has ended (the ticker text is in, or its time limit has passed).
std::unique_ptr<FrmMain> startEditor(AppContext &context, const QStringList &arguments);

} // namespace Editor
