// A fresh PostgreSQL database for one test, on the server that PGHOST, PGPORT and PGUSER name
// (./morvane.sh test starts one): created with a random name, dropped when the object goes.
// Tests that run on both engines take the engine from a data column ("sqlite", "postgresql")
// and open the store through TestStore, which points a temporary program directory at it.
//
// When PGHOST is not set at all the PostgreSQL rows are skipped; when it is set and the server
// cannot be reached they fail.
#pragma once

#include "temp_program_dir.h"

#include <QString>
#include <QTest>

#include <memory>

class PgTestDatabase
{
public:
    // Whether the environment names a server for the tests.
    static bool configured();
    PgTestDatabase();
    ~PgTestDatabase();
    PgTestDatabase(const PgTestDatabase &) = delete;
    PgTestDatabase &operator=(const PgTestDatabase &) = delete;

    bool isValid() const { return m_valid; }
    QString errorText() const { return m_error; }
    QString name() const { return m_name; }
    // postgresql://USER@HOST:PORT/NAME
    QString url() const;
    // The same server with another database name (one that does not exist, for instance).
    static QString urlFor(const QString &database);
    // Runs one statement in the database as the test's user; false with errorText.
    bool exec(const QString &sql);

private:
    QString m_name;
    QString m_error;
    bool m_valid = false;
};

// What pointing a program directory at an engine gave: the database (for PostgreSQL), or the
// reason it could not be had (skip: no server configured).
struct EngineChoice
{
    std::unique_ptr<PgTestDatabase> pg;
    QString problem;
    bool skip = false;
};
// Points programDir's store at a fresh PostgreSQL database (through Store in setting.ini) when
// engine is "postgresql"; leaves it on SQLite for "sqlite".
EngineChoice useEngine(const QString &programDir, const QString &engine);

// A temporary program directory whose store is on the engine named ("sqlite" or
// "postgresql"); for PostgreSQL on a fresh database, through Store in setting.ini.
struct TestStore
{
    explicit TestStore(const QString &engine,
                       TempProgramDir::Content content = TempProgramDir::FromTemplate);
    // Empty when the store is ready; else the reason (the test skips when skip is set).
    QString problem;
    bool skip = false;
    TempProgramDir dir;
    std::unique_ptr<PgTestDatabase> pg;
    bool isPostgres() const { return pg != nullptr; }
};

// Adds the two rows "sqlite" and "postgresql" of an "engine" column.
void addEngineRows();

// Declares `store` (a TestStore) for the current row's engine: skips when no server is
// configured for PostgreSQL, fails when it cannot be reached.
#define MORVANE_TEST_STORE(store, engine)                                                        \
    TestStore store(engine);                                                                     \
    if (store.skip)                                                                              \
        QSKIP(qPrintable(store.problem));                                                        \
    QVERIFY2(store.problem.isEmpty(), qPrintable(store.problem))

// Points an existing program directory at the current row's engine (see useEngine); the
// database lives as long as `choice`.
#define MORVANE_USE_ENGINE(choice, programDir, engine)                                           \
    EngineChoice choice = useEngine(programDir, engine);                                         \
    if (choice.skip)                                                                             \
        QSKIP(qPrintable(choice.problem));                                                       \
    QVERIFY2(choice.problem.isEmpty(), qPrintable(choice.problem))
