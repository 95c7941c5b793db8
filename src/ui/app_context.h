// What every window of the main program is given: the program directory, the seams, the
// service hosts and the network client. Wired once in main.cpp (or by a test).
#pragma once

#include "common/seams.h"
#include "common/services.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

#include <functional>

class HttpClient;

struct AppContext
{
    QString programDir;
    Seams seams;
    ServiceHosts hosts;
    HttpClient *http = nullptr;
    // How long start-up waits for the ticker text before it shows the window without it; a
    // later reply still fills the ticker.
    int tickerTimeoutMs = 1500;
    // The clock of the log pane.
    std::function<QTime()> clock = [] { return QTime::currentTime(); };
    // An article's body as the visual editor shows it: kept pictures in place of the source
    // site's, with what puts the original addresses back (data address, original text). Unset:
    // the body as stored.
    std::function<QString(const QString &programDir, qint64 articleId, const QString &body,
                          QList<QPair<QString, QString>> *back)>
        showPictures;
};
