// A program's context for window tests: a temporary program directory, recording seams, a network
// client, and every outside service (each under /<key>) and the vendor's site pointed straight at a
// fixture server. ServiceContext instead names the services through services.ini.
#pragma once

#include "common/http.h"
#include "fake_seams.h"
#include "fixture_server.h"
#include "temp_program_dir.h"
#include "ui/app_context.h"

struct FixtureContext
{
    explicit FixtureContext(FixtureServer &server,
                            TempProgramDir::Content content = TempProgramDir::FromTemplate)
        : dir(content)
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
