// A fresh PostgreSQL database for one test.
#include "pg_test_database.h"

#include "common/settings.h"

#include <QAtomicInteger>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString connectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("pg-test-admin-") + QString::number(++counter);
}

// Runs sql on database db of the test server; false with *error.
bool runOn(const QString &database, const QString &sql, QString *error)
{
    const QString name = connectionName();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(qEnvironmentVariable("PGHOST"));
        db.setPort(qEnvironmentVariableIsSet("PGPORT") ? qEnvironmentVariableIntValue("PGPORT") : 5432);
        db.setUserName(qEnvironmentVariable("PGUSER"));
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("connect_timeout=10"));
        if (!db.open()) {
            *error = QStringLiteral("cannot reach the test PostgreSQL (PGHOST=%1 PGPORT=%2): %3")
                         .arg(qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"),
                              db.lastError().text());
        } else {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok)
                *error = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool PgTestDatabase::configured()
{
    return !qEnvironmentVariable("PGHOST").isEmpty();
}

PgTestDatabase::PgTestDatabase()
    : m_name(QStringLiteral("morvane_test_%1")
                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')))
{
    m_valid = runOn(QStringLiteral("postgres"),
                    QStringLiteral("CREATE DATABASE ") + m_name
                        + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"),
                    &m_error);
}

PgTestDatabase::~PgTestDatabase()
{
    if (!m_valid)
        return;
    QString error;
    if (!runOn(QStringLiteral("postgres"),
               QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"),
               &error))
        qWarning("could not drop the test database %s: %s", qPrintable(m_name), qPrintable(error));
}

QString PgTestDatabase::urlFor(const QString &database)
{
    const QString user = qEnvironmentVariable("PGUSER");
    const QString port = qEnvironmentVariable("PGPORT", QStringLiteral("5432"));
    return QStringLiteral("postgresql://") + (user.isEmpty() ? QString() : user + u'@')
           + qEnvironmentVariable("PGHOST") + u':' + port + u'/' + database;
}

QString PgTestDatabase::url() const
{
    return urlFor(m_name);
}

bool PgTestDatabase::exec(const QString &sql)
{
    return runOn(m_name, sql, &m_error);
}

EngineChoice useEngine(const QString &programDir, const QString &engine)
{
    EngineChoice choice;
    if (engine == u"sqlite")
        return choice;
    if (!PgTestDatabase::configured()) {
        choice.skip = true;
        choice.problem = QStringLiteral("PGHOST is not set: no PostgreSQL server for this test");
        return choice;
    }
    choice.pg = std::make_unique<PgTestDatabase>();
    if (!choice.pg->isValid())
        choice.problem = choice.pg->errorText();
    else if (!SettingsFile(programDir).WriteSetting(QStringLiteral("Store"), choice.pg->url()))
        choice.problem = QStringLiteral("cannot write setting.ini");
    return choice;
}

TestStore::TestStore(const QString &engine, TempProgramDir::Content content) : dir(content)
{
    EngineChoice choice = useEngine(dir.path(), engine);
    pg = std::move(choice.pg);
    problem = choice.problem;
    skip = choice.skip;
}

void addEngineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}
