// The editor program's context for window tests: a temporary program directory, recording seams,
// a network client, and the vendor's site pointed at a fixture server.
#pragma once

#include "common/web_browser.h"
#include "fixture_context.h"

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

// The editor program's context: the fixture context as it stands.
using EditorHarness = FixtureContext;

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
