// The editor program's context for window tests: a temporary program directory, recording seams,
// a network client, and the vendor's site pointed at a fixture server.
#pragma once

#include "common/http.h"
#include "common/web_browser.h"
#include "fake_seams.h"
#include "fixture_server.h"
#include "temp_program_dir.h"
#include "ui/app_context.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

// Waits until done() holds, in a plain event loop: QTest::qWaitFor sleeps between its rounds of
// events, which slows the web engine's many small steps down to seconds per page.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

struct EditorHarness
{
    explicit EditorHarness(FixtureServer &server)
    {
        context.programDir = dir.path();
        context.seams = fakes.seams();
        context.http = &http;
        for (const QString &key : ServiceHosts::keys())
            context.hosts.set(key, server.url(QStringLiteral("/") + key));
        context.hosts.set(QStringLiteral("vendor"), server.url(QString()));
        context.tickerTimeoutMs = 2000;
    }

    TempProgramDir dir;
    FakeSeams fakes;
    HttpClient http;
    AppContext context;
};

inline QString editableBody(WebBrowser *view)
{
    std::optional<QString> html;
    view->readEditableBody(
        [&](bool ok, const QString &h) { html = ok ? h : QStringLiteral("<unreadable>"); });
    waitFor([&] { return html.has_value(); });
    return html.value_or(QStringLiteral("<no answer>"));
}

inline bool setEditableBody(WebBrowser *view, const QString &html)
{
    std::optional<bool> done;
    view->writeEditableBody(html, [&](bool ok) { done = ok; });
    waitFor([&] { return done.has_value(); });
    return done.value_or(false);
}
