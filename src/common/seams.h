// The seams between core code and the desktop: every message box, browser call, program start,
// sound, file dialog and random draw of the system goes through one of these small interfaces,
// so that windows and engines can be driven by tests with recording fakes.
#pragma once

#include <QString>
#include <QStringList>

enum class MessageIcon { None, Information, Error, Question };

// The answer a yes/no question gives when the user presses Enter.
enum class DefaultAnswer { No, Yes };

// The answer to a question with 是, 否 and 取消.
enum class Answer { Yes, No, Cancel };

class MessageBoxes
{
public:
    virtual ~MessageBoxes() = default;
    // Shows a message with an OK button and returns when the user has closed it.
    // An empty title means the program's default title.
    virtual void show(MessageIcon icon, const QString &title, const QString &text) = 0;
    // A yes/no question; true for yes. Enter gives the default answer; Escape and closing the
    // box answer No.
    virtual bool ask(const QString &title, const QString &text, DefaultAnswer defaultAnswer) = 0;
    // A question that defaults to No, as every question whose Yes deletes or replaces must.
    bool ask(const QString &title, const QString &text)
    {
        return ask(title, text, DefaultAnswer::No);
    }
    // A question with 是, 否 and 取消; Enter, Escape and closing the box answer 取消. Boxes that
    // know only yes and no ask yes or no, and take no for 取消.
    virtual Answer askYesNoCancel(const QString &title, const QString &text)
    {
        return ask(title, text, DefaultAnswer::No) ? Answer::Yes : Answer::Cancel;
    }
};

class Browser
{
public:
    virtual ~Browser() = default;
    // Opens an address in the user's browser; failures are not reported.
    virtual void openUrl(const QString &address) = 0;
    // Opens a folder in the file manager; failures are not reported.
    virtual void openFolder(const QString &path) = 0;
};

// How a started program's window should appear; a hint that desktops may ignore.
enum class WindowMode { NormalNoFocus, MinimizedFocus };

class ProcessLauncher
{
public:
    virtual ~ProcessLauncher() = default;
    // Starts a program detached, arguments as a list (never through a shell).
    virtual bool start(const QString &program, const QStringList &arguments, WindowMode mode) = 0;
};

class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // Starts playing a sound file and returns at once.
    virtual void play(const QString &path) = 0;
};

class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // Empty text when the user cancels.
    virtual QString openFile(const QString &title, const QString &filter, const QString &folder) = 0;
    virtual QString chooseFolder(const QString &title) = 0;
};

class RandomSource
{
public:
    virtual ~RandomSource() = default;
    // A uniform number in [0, 1).
    virtual double next() = 0;
};

// Everything a window or engine may need from the desktop, wired once in each program's main.
struct Seams
{
    MessageBoxes *messages = nullptr;
    Browser *browser = nullptr;
    ProcessLauncher *launcher = nullptr;
    SoundPlayer *sound = nullptr;
    FileDialogs *dialogs = nullptr;
    RandomSource *random = nullptr;
};
