#pragma once

#include "problems.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class QSqlQuery;

// The calibration journal and the recorded readings live in the bench's own SQLite file in the
// data folder; a PostgreSQL database that several benches share (the workshop database) holds
// copies of them.
namespace vantrel::records {

enum class Backend { Sqlite, Postgres };

// Statements and connection attempts give up after this long, so that a busy or unreachable
// database can never freeze the window.
inline constexpr int kTimeoutSeconds = 5;

// Where the database is. Never holds a password: libpq reads it from ~/.pgpass, PGPASSFILE or
// PGPASSWORD itself.
struct Location {
    Backend backend = Backend::Sqlite;
    QString sqlitePath;
    QString host;
    int port = 5432;
    QString databaseName;
    QString userName; // empty: libpq's default, the login name
    QString origin;   // where the address was written, for problem texts
    // The SQLite file's folder is the program's data folder: made 0700, and narrowed to that
    // when found wider.
    bool privateFolder = false;
    // Set when the configured address cannot be used; open() then fails with it.
    std::optional<Fault> unusable;

    static Location sqliteFile(const QString& path);
    // `address` is postgresql://user@host:port/database; `origin` says where it was written, for
    // problem texts ("VANTREL_DATABASE").
    static Location fromAddress(const QString& address, const QString& origin);

    // "the SQLite file …", "the PostgreSQL database … on …": never the password.
    QString describe() const;
};

// The bench's own records: vantrel.sqlite in the data folder, which is private to the user.
Location localLocation();

// The workshop database: VANTREL_DATABASE, else database/url in the settings file; nullopt when
// neither names one. A configured address that cannot be used comes back with `unusable` set.
std::optional<Location> workshopLocation();

// Where the records of every bench can be read: the workshop database when one is configured,
// else the local file.
Location configuredLocation();

class Database {
public:
    explicit Database(Location location);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const Location& location() const { return m_location; }
    Backend backend() const { return m_location.backend; }

    // Connects when not connected and makes sure of the schema. Cheap when already open. The
    // local SQLite file is brought to the newest version; a PostgreSQL database is never
    // migrated here (only its owner does that, setUpWorkshop()): one whose version is not this
    // program's fails with Failure::OlderSchema or Failure::NewerSchema.
    bool open(Fault& fault);
    // Connects and sets the connection up, leaving the schema as it is.
    bool connect(Fault& fault);
    bool isOpen() const;
    void close();

    // The connection; valid while open.
    QSqlDatabase connection() const;

    // After a failed statement: drops a connection that no longer answers, so that the next
    // open() connects afresh.
    void noteFailure();

    // The fault of a failed statement or connection.
    Fault faultOf(const QSqlError& error) const;

    // What the program should tell the user once, such as a records file that other users
    // could read and that was made private. Emptied by the call; never printed from here, so
    // that a worker thread can hand it on.
    QStringList takeNotices();

    // A statement prepared once per connection and kept for the statements run many times (a
    // recorder's inserts). nullptr, with the fault, when it cannot be prepared. Valid until the
    // connection closes; its bound values stay from one use to the next.
    QSqlQuery* prepared(const QString& sql, Fault& fault);

private:
    bool setUp(const QString& driver, Fault& fault);

    Location m_location;
    QString m_connectionName;
    // Kept by statement text; emptied before the connection goes, so no query outlives it.
    std::map<QString, std::unique_ptr<QSqlQuery>> m_prepared;
    bool m_migrated = false; // the schema was brought up to date or found so on this connection
    bool m_suspect = false;  // a statement failed: probe the connection before its next use
    QStringList m_notices;
};

// A transaction that writes: on SQLite it takes the write lock at once (BEGIN IMMEDIATE), so
// that several programs writing at once wait for each other instead of failing. Rolled back
// unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& database);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    bool begin(Fault& fault);
    bool commit(Fault& fault);
    void rollback();

private:
    Database& m_database;
    bool m_open = false;
};

// Runs a prepared query; on failure fills `fault` and notes the failure on the database.
bool run(Database& database, QSqlQuery& query, Fault& fault);
// Runs one statement without parameters (schema, transaction control).
bool runStatement(Database& database, const QString& statement, Fault& fault);

} // namespace vantrel::records
