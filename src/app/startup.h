// Start-up of the main program: single instance, skin, main window.
#pragma once

#include <QString>

#include <memory>

struct AppContext;
class FrmMain;
class SingleInstance;

// The question asked when the program directory lacks the template's files.
QString missingTemplateQuestion();

// Runs start-up. A program directory without the template's files is offered the fill (是: filled
// as `morvane-cli init` fills it, then start-up goes on). Returns nullptr when start-up ends the
// program (another instance is running, or the dictionary is missing); the user has then been
// told. Otherwise the window shows itself once its load handler has ended.
std::unique_ptr<FrmMain> startMorvane(AppContext &context, SingleInstance &instance);
