// A window's context whose outside services all point at a fixture server through services.ini in
// a temporary program directory: each service under /<key> of the server, the page cache's
// address under /cache, the whois service's name "fixturewhois". Requests give up after
// timeoutMs, so a service that never answers is bounded.
#pragma once

#include "common/http.h"
#include "fake_seams.h"
#include "fixture_server.h"
#include "temp_program_dir.h"
#include "ui/app_context.h"

#include <QHash>

struct ServiceContext
{
    explicit ServiceContext(FixtureServer &server, int timeoutMs = 2000,
                            const QHash<QString, QString> &overrides = {})
        : dir(TempProgramDir::Empty)
    {
        QByteArray ini;
        for (const QString &key : ServiceHosts::keys()) {
            QString value = server.url(QStringLiteral("/") + key);
            if (key == QLatin1String(ServiceHosts::BaiduCache))
                value = server.url(QStringLiteral("/cache"));
            if (key == QLatin1String(ServiceHosts::WhoisName))
                value = QStringLiteral("fixturewhois");
            value = overrides.value(key, value);
            ini += key.toUtf8() + " = " + value.toUtf8() + "\r\n";
        }
        dir.write(QStringLiteral("services.ini"), ini);
        http.setDefaultTimeout(timeoutMs);
        context.programDir = dir.path();
        context.seams = fakes.seams();
        context.http = &http;
        context.hosts = ServiceHosts(dir.path());
    }

    // A base URL where nothing listens: requests fail at once.
    static QString deadService() { return QStringLiteral("http://127.0.0.1:1"); }

    TempProgramDir dir;
    FakeSeams fakes;
    HttpClient http;
    AppContext context;
};
