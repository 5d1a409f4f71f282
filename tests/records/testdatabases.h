#pragma once

#include "postgrescluster.h"
#include "records/database.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vantrel::test {

inline constexpr char kSqlite[] = "sqlite";
inline constexpr char kPostgres[] = "postgresql";

// Real databases for the records tests: SQLite files in a temporary folder and databases in a
// throwaway PostgreSQL cluster. Every place the records library looks (settings, data folder,
// passwords) points into the temporary folder, away from the user's own.
class TestDatabases {
public:
    // From initTestCase: isolates the environment and starts the cluster (unless the test needs
    // SQLite only).
    bool setUp(QString& error, bool withPostgres = true);

    // A new empty database of the backend named kSqlite (a bench's own file) or kPostgres (a
    // workshop database whose schema its owner has set up).
    records::Location fresh(const QString& backend);
    // A new PostgreSQL database without any schema.
    records::Location emptyWorkshop();
    // The environment in which a child process finds `location` as its configured database: its
    // own file (XDG_DATA_HOME) for SQLite, the workshop (VANTREL_DATABASE) for PostgreSQL.
    QProcessEnvironment environmentFor(const records::Location& location) const;
    // Both: its own file and the workshop it copies to.
    QProcessEnvironment environmentWith(const records::Location& local,
                                        const records::Location& workshop) const;

    // Where a test row of `backend` reads what a bench wrote into `local`: the file itself
    // through a connection of its own, or a new workshop database the file was copied into.
    std::unique_ptr<records::Database> readerFor(const QString& backend, records::Database& local);

    PostgresCluster& cluster() { return m_cluster; }
    QString folder() const { return m_folder.path(); }

    // A QTest `backend` column with one row per database kind, each row named "<name> <kind>".
    static void addBackendColumn();
    static void addRows(const char* name);

private:
    QTemporaryDir m_folder;
    PostgresCluster m_cluster;
    int m_count = 0;
};

// The PostgreSQL address of a location, as VANTREL_DATABASE holds it.
QString addressOf(const records::Location& location);

// Copies batch after batch until nothing is left; the rows copied, or nullopt with the cause.
std::optional<int> copyAll(records::Database& local, records::Database& workshop, QString& error);

// The id in `reader` of the row of `table` whose id in `local` is `localId` (the same row, found
// by its uid); 0 when there is none.
qint64 idIn(records::Database& reader, records::Database& local, const char* table, qint64 localId);

// The helper program that plays "another program" for the tests (records_child.cpp).
class Child {
public:
    Child(const QProcessEnvironment& environment, const QStringList& arguments);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the next output line starting with `prefix`; the rest of the line, or an empty
    // array when the child ended or the time ran out.
    QByteArray waitForLine(const QByteArray& prefix, int timeoutMs = 60'000);
    // SIGKILL: the child gets no chance to close anything.
    void killHard();
    // Waits for the child's end; true when it exited with status 0.
    bool finish(int timeoutMs = 120'000);
    QByteArray errorOutput();
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

} // namespace vantrel::test
