// What the publishing tests share: waiting for a client's continuation, and a program directory
// with a site in publish.ini and articles in the store.
#pragma once

#include "articles/article_store.h"
#include "publishing/publish_sites.h"
#include "publishing/site_client.h"
#include "temp_program_dir.h"

#include <QTest>

#include <functional>
#include <optional>

// Calls start with a continuation and waits (the event loop running) until it has been called.
template <typename T>
std::optional<T> awaitResult(const std::function<void(std::function<void(const T &)>)> &start,
                             int timeoutMs = 60000)
{
    std::optional<T> result;
    start([&result](const T &value) { result = value; });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs);
    return result;
}

inline PublishSite makeSite(const QString &name, SiteKind kind, const QString &address,
                            const QString &user, const QString &secret)
{
    PublishSite s;
    s.name = name;
    s.kind = kind;
    s.address = address;
    s.user = user;
    s.secret = secret;
    return s;
}
