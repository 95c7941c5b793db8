// The real seams of the desktop programs: message boxes, the browser and file manager, sound and
// file dialogs. Tests use recording fakes instead.
#pragma once

#include "common/process_launcher.h"
#include "common/seams.h"

#include <memory>

class QFileDialog;
class QSoundEffect;
class QWidget;

class QtMessageBoxes : public MessageBoxes
{
public:
    void show(MessageIcon icon, const QString &title, const QString &text) override;
    using MessageBoxes::ask;
    bool ask(const QString &title, const QString &text, DefaultAnswer defaultAnswer) override;
    Answer askYesNoCancel(const QString &title, const QString &text) override;
};

class DesktopBrowser : public Browser
{
public:
    void openUrl(const QString &address) override;
    void openFolder(const QString &path) override;
};

class QtSoundPlayer : public SoundPlayer
{
public:
    QtSoundPlayer();
    ~QtSoundPlayer() override;
    void play(const QString &path) override;

private:
    std::unique_ptr<QSoundEffect> m_effect;
};

class QtFileDialogs : public FileDialogs
{
public:
    QString openFile(const QString &title, const QString &filter, const QString &folder) override;
    QString chooseFolder(const QString &title) override;

    // Qt's file dialog writes sizes and dates in the machine's locale, which Qt reads once, before
    // main() in a program that loads the web engine. This makes the dialog's detail view write
    // them in Chinese ("200 字节", "2026/12/13 10:59").
    static void chineseSizesAndDates(QFileDialog &dialog);
};

// Every real seam of a desktop program, owned together by its main(); the random generator is
// the program's own choice.
struct DesktopSeamSet
{
    QtMessageBoxes messages;
    DesktopBrowser browser;
    QtProcessLauncher launcher;
    QtSoundPlayer sound;
    QtFileDialogs dialogs;

    Seams seams(RandomSource *random)
    {
        return {&messages, &browser, &launcher, &sound, &dialogs, random};
    }
};
