/*
 * Gives tests their own settings folder and databases, and runs the helper program against them.
 * setUp() comes first: it points the environment into the temporary folder and starts the server
 * that PostgreSQL locations need. fresh() and emptyWorkshop() then hand out locations, which
 * environmentFor() and environmentWith() turn into the variables a child finds its databases by.
 * The child answers in lines on its standard output, picked out by prefix. copyAll() and idIn()
 * join the two sides, moving rows in batches and finding one again by its uid.
 */
#include "testdatabases.h"

#include "records/workshopcopy.h"
#include "records/workshopsetup.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#ifndef VANTREL_RECORDS_CHILD
#error "VANTREL_RECORDS_CHILD names the helper program"
#endif

namespace vantrel::test {

bool TestDatabases::setUp(QString& error, bool withPostgres)
{
    if (!m_folder.isValid()) {
        error = m_folder.errorString();
        return false;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("data"))));
    // No password of the user's own may answer for a test: a missing file instead of ~/.pgpass.
    qputenv("PGPASSFILE", QFile::encodeName(m_folder.filePath(QStringLiteral("no-pgpass"))));
    // libpq fills in whatever an address leaves out from the PG variables, so a developer's own
    // PGSSLMODE or PGOPTIONS would change how the tests connect.
    for (const char* name : {"PGPASSWORD", "VANTREL_DATABASE", "PGHOST", "PGPORT", "PGUSER",
                             "PGDATABASE", "PGSSLMODE", "PGSERVICE", "PGOPTIONS"})
        qunsetenv(name);
    return !withPostgres || m_cluster.start(error);
}

records::Location TestDatabases::fresh(const QString& backend)
{
    // The number only has to be new. A PostgreSQL call raises it here and again in
    // emptyWorkshop(), so after db-1 and one workshop the next SQLite folder is db-4.
    ++m_count;
    if (backend == QLatin1String(kSqlite)) {
        // <folder>/db-N/vantrel/vantrel.sqlite: where a program with XDG_DATA_HOME=<folder>/db-N
        // keeps its records.
        const QString data = m_folder.filePath(QStringLiteral("db-%1").arg(m_count));
        records::Location location =
            records::Location::sqliteFile(data + QStringLiteral("/vantrel/vantrel.sqlite"));
        location.privateFolder = true; // as the program's own data folder
        return location;
    }
    const records::Location location = emptyWorkshop();
    // Set up by its owner, as `vantrel-cli database setup` does: the benches never migrate it.
    records::Database owner(location);
    records::Fault fault;
    if (!records::setUpWorkshop(owner, {}, fault))
        qFatal("%s", qPrintable(fault.cause));
    return location;
}

records::Location TestDatabases::emptyWorkshop()
{
    ++m_count;
    QString error;
    const QString name = m_cluster.createDatabase(error);
    if (name.isEmpty())
        qFatal("%s", qPrintable(error));
    return records::Location::fromAddress(m_cluster.address(name), QStringLiteral("the test"));
}

QProcessEnvironment TestDatabases::environmentWith(const records::Location& local,
                                                   const records::Location& workshop) const
{
    QProcessEnvironment environment = environmentFor(local);
    // Must follow environmentFor(), which removes this variable when the local location is SQLite.
    environment.insert(QStringLiteral("VANTREL_DATABASE"), addressOf(workshop));
    return environment;
}

QProcessEnvironment TestDatabases::environmentFor(const records::Location& location) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (location.backend == records::Backend::Sqlite) {
        environment.remove(QStringLiteral("VANTREL_DATABASE"));
        // Two steps up from the file: /tmp/t/db-4/vantrel/vantrel.sqlite gives
        // /tmp/t/db-4/vantrel, then /tmp/t/db-4, below which the child looks for its file.
        environment.insert(QStringLiteral("XDG_DATA_HOME"),
                           QFileInfo(QFileInfo(location.sqlitePath).absolutePath()).absolutePath());
    } else {
        environment.insert(QStringLiteral("VANTREL_DATABASE"), addressOf(location));
    }
    return environment;
}

void TestDatabases::addBackendColumn()
{
    QTest::addColumn<QString>("backend");
}

// Needs addBackendColumn() first, as QTest takes row values only for declared columns.
void TestDatabases::addRows(const char* name)
{
    for (const char* backend : {kSqlite, kPostgres})
        QTest::addRow("%s %s", name, backend) << QString::fromLatin1(backend);
}

QString addressOf(const records::Location& location)
{
    return QStringLiteral("postgresql://%1@%2:%3/%4")
        .arg(location.userName, location.host)
        .arg(location.port)
        .arg(location.databaseName);
}

// ---- Child ---------------------------------------------------------------------------------

Child::Child(const QProcessEnvironment& environment, const QStringList& arguments)
{
    m_process.setProcessEnvironment(environment);
    // Returns before the child runs. A failed start shows later, as an empty waitForLine() or a
    // false finish().
    m_process.start(QStringLiteral(VANTREL_RECORDS_CHILD), arguments);
}

Child::~Child()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel(); // a waiting child ends when its input does
        if (!m_process.waitForFinished(30'000)) {
            m_process.kill();
            m_process.waitForFinished(10'000);
        }
    }
}

// A match also drops the lines before it: with "uncommitted" and "copied 5" buffered, the prefix
// "copied " returns "5" and leaves neither. Without a match the buffer stays whole for the next
// call. Failure and a line equal to the prefix both come back empty.
QByteArray Child::waitForLine(const QByteArray& prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        m_output += m_process.readAllStandardOutput();
        qsizetype from = 0;
        for (qsizetype end = m_output.indexOf('\n'); end >= 0;
             from = end + 1, end = m_output.indexOf('\n', from)) {
            const QByteArray line = m_output.mid(from, end - from);
            if (line.startsWith(prefix)) {
                m_output.remove(0, end + 1);
                return line.mid(prefix.size()).trimmed();
            }
        }
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired() ||
            !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return {};
    }
}

void Child::killHard()
{
    m_process.kill(); // SIGKILL on Unix
    // Waits until the process is gone, so the caller does not meet file locks it still holds.
    m_process.waitForFinished(30'000);
}

bool Child::finish(int timeoutMs)
{
    m_process.closeWriteChannel();
    // The exit code means something only after a normal exit, so the status is checked first.
    return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

QByteArray Child::errorOutput()
{
    return m_process.readAllStandardError();
}

std::unique_ptr<records::Database> TestDatabases::readerFor(const QString& backend,
                                                            records::Database& local)
{
    // SQLite gets a second connection to the same file and sees later writes; a workshop holds
    // only what was copied by now.
    if (backend == QLatin1String(kSqlite))
        return std::make_unique<records::Database>(local.location());
    auto workshop = std::make_unique<records::Database>(fresh(backend));
    QString error;
    if (!copyAll(local, *workshop, error))
        qWarning("copy: %s", qPrintable(error));
    return workshop;
}

// ---- copies ----------------------------------------------------------------------------

std::optional<int> copyAll(records::Database& local, records::Database& workshop, QString& error)
{
    int total = 0;
    for (;;) {
        records::Fault fault;
        const std::optional<int> copied = records::copyBatch(local, workshop, fault);
        if (!copied) {
            error = fault.cause;
            return std::nullopt;
        }
        // An empty batch is the end: batches of 2, 2 and 0 rows return 4.
        if (*copied == 0)
            return total;
        total += *copied;
    }
}

// Each database numbers its own rows, so the uid is the link between them. Returns 0 when either
// lookup fails.
qint64 idIn(records::Database& reader, records::Database& local, const char* table, qint64 localId)
{
    // The inner block ends the first query before the reader is used, since an unfinished SQLite
    // SELECT keeps its read lock.
    QString uid;
    {
        QSqlQuery query(local.connection());
        query.prepare(QStringLiteral("SELECT uid FROM %1 WHERE id = ?").arg(QLatin1String(table)));
        query.addBindValue(localId);
        if (!query.exec() || !query.next())
            return 0;
        uid = query.value(0).toString();
    }
    records::Fault fault;
    if (!reader.open(fault))
        return 0;
    QSqlQuery query(reader.connection());
    query.prepare(QStringLiteral("SELECT id FROM %1 WHERE uid = ?").arg(QLatin1String(table)));
    query.addBindValue(uid);
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toLongLong();
}

} // namespace vantrel::test
