// A main program's context for window tests: the fixture context, with the log pane's clock
// standing at a time the test sets.
#pragma once

#include "fixture_context.h"

#include <QTime>

struct AppHarness : FixtureContext
{
    explicit AppHarness(FixtureServer &server, TempProgramDir::Content content =
                                                   TempProgramDir::FromTemplate)
        : FixtureContext(server, content)
    {
        context.clock = [this] { return now; };
    }

    QTime now = QTime(9, 7);
};
