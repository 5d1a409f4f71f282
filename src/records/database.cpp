#include "database.h"

#include "privatefiles.h"
#include "recordstexts.h"
#include "schema.h"
#include "settings/places.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <algorithm>

#include <utility>

namespace vantrel::records {

namespace {

QAtomicInt connectionCount;

// The part of an address between "://" and the first "/", "?" or "#": user, host and port.
QString authorityOf(const QString& address)
{
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return {};
    const qsizetype from = schemeEnd + 3;
    qsizetype to = address.size();
    for (const QChar end : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = address.indexOf(end, from);
        if (at >= 0 && at < to)
            to = at;
    }
    return address.mid(from, to - from);
}

// The user-information part of an address holds a password when it has a colon in it. Looked at
// in the raw text, before any parsing that might quote the address back.
bool holdsPassword(const QString& address)
{
    const QString authority = authorityOf(address);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    return at >= 0 && authority.left(at).contains(QLatin1Char(':'));
}

// "host", "host:5432", "[::1]:5432": no port, or a number from 1 to 65535.
bool portIsUsable(const QString& hostAndPort)
{
    qsizetype colon = -1;
    if (hostAndPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostAndPort.indexOf(QLatin1Char(']'));
        if (close >= 0 && close + 1 < hostAndPort.size() && hostAndPort[close + 1] == u':')
            colon = close + 1;
    } else {
        colon = hostAndPort.lastIndexOf(QLatin1Char(':'));
    }
    if (colon < 0)
        return true;
    const QString port = hostAndPort.mid(colon + 1);
    if (port.isEmpty())
        return true; // "host:" takes the default, as libpq does
    if (port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    const int number = port.toInt();
    return number >= 1 && number <= 65535;
}

Fault addressFault(const char* cause, const QString& origin)
{
    return {Failure::Address, QString::fromUtf8(cause).arg(origin)};
}

QString sqlitePragmaValue(const QSqlDatabase& db, const QString& pragma, QSqlError& error)
{
    QSqlQuery query(db);
    if (!query.exec(pragma)) {
        error = query.lastError();
        return {};
    }
    return query.next() ? query.value(0).toString() : QString();
}

} // namespace

Location Location::sqliteFile(const QString& path)
{
    Location location;
    location.backend = Backend::Sqlite;
    location.sqlitePath = path;
    return location;
}

Location Location::fromAddress(const QString& address, const QString& origin)
{
    Location location;
    location.backend = Backend::Postgres;
    location.origin = origin;
    const QString trimmed = address.trimmed();
    if (holdsPassword(trimmed)) {
        location.unusable = addressFault(text::kCausePasswordInAddress, origin);
        return location;
    }
    // What the address is read for is looked at in the raw text first, so that each mistake is
    // named for what it is rather than as an address that does not parse.
    const qsizetype schemeEnd = trimmed.indexOf(QLatin1String("://"));
    const QString scheme = schemeEnd < 0 ? QString() : trimmed.left(schemeEnd).toLower();
    if (scheme != QLatin1String("postgresql") && scheme != QLatin1String("postgres")) {
        location.unusable = addressFault(text::kCauseNotPostgres, origin);
        return location;
    }
    const QString authority = authorityOf(trimmed);
    const QString hostAndPort = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    if (hostAndPort.contains(QLatin1Char(','))) {
        location.unusable = addressFault(text::kCauseSeveralHosts, origin);
        return location;
    }
    if (!portIsUsable(hostAndPort)) {
        location.unusable = addressFault(text::kCauseBadPort, origin);
        return location;
    }
    if (trimmed.contains(QLatin1Char('#'))) {
        location.unusable = addressFault(text::kCauseAddressFragment, origin);
        return location;
    }
    if (trimmed.contains(QLatin1Char('?'))) {
        location.unusable = addressFault(text::kCauseAddressOptions, origin);
        return location;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) {
        location.unusable = addressFault(text::kCauseNotAnAddress, origin);
        return location;
    }
    // Every part is repeated in messages and handed to libpq: none may hold a control character
    // written as %-escape.
    for (const QString& part : {url.path(QUrl::FullyDecoded), url.host(QUrl::FullyDecoded),
                                url.userName(QUrl::FullyDecoded)}) {
        if (std::any_of(part.begin(), part.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; })) {
            location.unusable = addressFault(text::kCauseControlInAddress, origin);
            return location;
        }
    }
    location.databaseName = url.path(QUrl::FullyDecoded).mid(1);
    if (location.databaseName.isEmpty() || location.databaseName.contains(QLatin1Char('/'))) {
        location.unusable = addressFault(text::kCauseNoDatabaseName, origin);
        return location;
    }
    location.host = url.host(QUrl::FullyDecoded);
    location.port = url.port(5432);
    location.userName = url.userName(QUrl::FullyDecoded);
    return location;
}

QString Location::describe() const
{
    if (backend == Backend::Sqlite)
        return QString::fromUtf8(text::kSqliteFile).arg(QDir::toNativeSeparators(sqlitePath));
    if (unusable)
        return origin;
    return QString::fromUtf8(text::kPostgresDatabase)
        .arg(databaseName, host.isEmpty() ? QStringLiteral("localhost") : host)
        .arg(port)
        .arg(userName.isEmpty() ? QString::fromUtf8(text::kYourLoginName) : userName);
}

Location localLocation()
{
    Location location =
        Location::sqliteFile(places::dataDirectory() + QStringLiteral("/vantrel.sqlite"));
    location.privateFolder = true;
    return location;
}

std::optional<Location> workshopLocation()
{
    // Whatever is written there counts: an address that cannot be used is refused, never
    // replaced by the SQLite file.
    const QString fromEnvironment = qEnvironmentVariable("VANTREL_DATABASE");
    if (!fromEnvironment.isEmpty())
        return Location::fromAddress(fromEnvironment, QString::fromUtf8(text::kFromEnvironment));

    const auto settings = places::openSettings();
    const QString file = places::settingsFilePath();
    const QString origin = QString::fromUtf8(text::kFromSettings).arg(file);
    const auto refused = [&](const QString& cause) {
        Location location;
        location.backend = Backend::Postgres;
        location.origin = origin;
        location.unusable = Fault{Failure::Address, cause};
        return location;
    };
    if (places::settingsStatus(*settings) != QSettings::NoError)
        return refused(QString::fromUtf8(text::kCauseSettingsUnreadable).arg(file));
    const QString key = QStringLiteral("database/url");
    const QVariant fromSettings = settings->value(key);
    if (fromSettings.typeId() == QMetaType::QStringList)
        return refused(QString::fromUtf8(text::kCauseAddressList).arg(origin));
    if (settings->contains(key) && fromSettings.typeId() != QMetaType::QString)
        return refused(QString::fromUtf8(text::kCauseAddressNotText).arg(origin));
    if (const QString address = fromSettings.toString(); !address.isEmpty())
        return Location::fromAddress(address, origin);
    return std::nullopt;
}

Location configuredLocation()
{
    std::optional<Location> workshop = workshopLocation();
    return workshop ? *workshop : localLocation();
}

// ---- Database ----------------------------------------------------------------------------------

Database::Database(Location location)
    : m_location(std::move(location)),
      m_connectionName(QStringLiteral("vantrel-records-%1").arg(++connectionCount))
{
}

Database::~Database()
{
    close();
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) &&
           QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

void Database::close()
{
    m_prepared.clear();
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_migrated = false;
    m_suspect = false;
}

// Makes the connection and sets it up. Apart from connect() so that no handle of the
// connection is left when connect() drops a connection that failed.
bool Database::setUp(const QString& driver, Fault& fault)
{
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(driver, m_connectionName);
    const QString seconds = QString::number(kTimeoutSeconds);
    const QString milliseconds = QString::number(kTimeoutSeconds * 1000);
    if (m_location.backend == Backend::Sqlite) {
        db.setDatabaseName(m_location.sqlitePath);
        // Several programs may write at once: each waits its turn for up to the time-out.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(milliseconds));
    } else {
        if (!m_location.host.isEmpty())
            db.setHostName(m_location.host);
        db.setPort(m_location.port);
        db.setDatabaseName(m_location.databaseName);
        if (!m_location.userName.isEmpty())
            db.setUserName(m_location.userName);
        // No password is set here: libpq takes it from PGPASSWORD, PGPASSFILE or ~/.pgpass. The
        // time-outs keep a server that is gone, slow or locked from holding the window: the
        // connect time-out for the connection, the TCP ones for a connection that went quiet,
        // the statement and lock time-outs for a server that does not answer in time. The
        // server's notices and warnings stay with it: libpq would print them on stderr, and what
        // the user must know the program says itself.
        db.setConnectOptions(
            QStringLiteral("connect_timeout=%1;application_name=vantrel;keepalives_idle=%1;"
                           "keepalives_interval=1;keepalives_count=3;tcp_user_timeout=%2;"
                           "options='-c statement_timeout=%2 -c lock_timeout=%2 "
                           "-c client_min_messages=error'")
                .arg(seconds, milliseconds));
    }

    if (!db.open()) {
        fault = records::faultOf(m_location.backend, db.lastError(), true);
        return false;
    }

    if (m_location.backend == Backend::Sqlite) {
        QSqlError error;
        // The write-ahead log lets the window read while another program writes; FULL makes
        // every commit reach the disk before it returns, which the journal promises.
        const QString mode =
            sqlitePragmaValue(db, QStringLiteral("PRAGMA journal_mode=WAL"), error);
        if (error.isValid() || mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
            fault = error.isValid()
                        ? records::faultOf(Backend::Sqlite, error)
                        : Fault{Failure::ReadOnly, QString::fromUtf8(text::kCauseNoWal).arg(mode)};
            return false;
        }
        for (const char* pragma : {"PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
            QSqlQuery query(db);
            if (!query.exec(QString::fromLatin1(pragma))) {
                fault = records::faultOf(Backend::Sqlite, query.lastError());
                return false;
            }
        }
    }
    return true;
}

bool Database::connect(Fault& fault)
{
    if (m_location.unusable) {
        fault = *m_location.unusable;
        return false;
    }
    if (isOpen())
        return true;

    const QString driver =
        m_location.backend == Backend::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        fault = {Failure::Driver, QString::fromUtf8(text::kCauseNoDriver).arg(driver)};
        return false;
    }

    if (m_location.backend == Backend::Sqlite) {
        const QString folder = QFileInfo(m_location.sqlitePath).absolutePath();
        const bool made =
            m_location.privateFolder ? makePrivateFolder(folder, m_notices) : QDir().mkpath(folder);
        if (!made) {
            fault = {Failure::Unreachable,
                     QString::fromUtf8(text::kCauseNoFolder).arg(QDir::toNativeSeparators(folder))};
            return false;
        }
        // Made private before SQLite opens it: its -wal and -shm files take the file's mode. A
        // file elsewhere, named by the user, is made private when new and otherwise left as it
        // is.
        makePrivateFile(m_location.sqlitePath, true, m_location.privateFolder, m_notices);
    }

    if (!setUp(driver, fault)) {
        close();
        return false;
    }
    if (m_location.backend == Backend::Sqlite && m_location.privateFolder) {
        for (const char* suffix : {"-wal", "-shm"})
            makePrivateFile(m_location.sqlitePath + QLatin1String(suffix), false, true, m_notices);
    }
    m_migrated = false;
    m_suspect = false;
    return true;
}

bool Database::open(Fault& fault)
{
    if (m_suspect && isOpen()) {
        m_suspect = false;
        bool answers = false;
        {
            QSqlQuery probe(connection());
            answers = probe.exec(QStringLiteral("SELECT 1"));
        }
        if (!answers)
            close();
    }
    if (!connect(fault))
        return false;
    if (!m_migrated) {
        const bool ready = m_location.backend == Backend::Sqlite
                               ? migrate(*this, kSchemaVersion, fault)
                               : checkWorkshopSchema(*this, fault);
        if (!ready)
            return false;
        m_migrated = true;
    }
    return true;
}

QStringList Database::takeNotices()
{
    return std::exchange(m_notices, {});
}

void Database::noteFailure()
{
    // Not probed here: the failure may have left a transaction that must be rolled back first.
    m_suspect = true;
}

Fault Database::faultOf(const QSqlError& error) const
{
    return records::faultOf(m_location.backend, error);
}

QSqlQuery* Database::prepared(const QString& sql, Fault& fault)
{
    if (const auto kept = m_prepared.find(sql); kept != m_prepared.end())
        return kept->second.get();
    auto query = std::make_unique<QSqlQuery>(connection());
    if (!query->prepare(sql)) {
        fault = faultOf(query->lastError());
        noteFailure();
        return nullptr;
    }
    return m_prepared.emplace(sql, std::move(query)).first->second.get();
}

// ---- statements ----------------------------------------------------------------------------

WriteTransaction::WriteTransaction(Database& database) : m_database(database) {}

WriteTransaction::~WriteTransaction()
{
    rollback();
}

bool WriteTransaction::begin(Fault& fault)
{
    const QString statement = m_database.backend() == Backend::Sqlite
                                  ? QStringLiteral("BEGIN IMMEDIATE")
                                  : QStringLiteral("BEGIN");
    m_open = runStatement(m_database, statement, fault);
    return m_open;
}

bool WriteTransaction::commit(Fault& fault)
{
    if (!runStatement(m_database, QStringLiteral("COMMIT"), fault))
        return false;
    m_open = false;
    return true;
}

void WriteTransaction::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_database.isOpen()) {
        QSqlQuery query(m_database.connection());
        query.exec(QStringLiteral("ROLLBACK"));
    }
}

namespace {

// The driver closes a connection it finds broken; a statement on it is not even tried.
bool stillConnected(Database& database, Fault& fault)
{
    if (database.isOpen())
        return true;
    fault = {Failure::Unreachable, QString::fromUtf8(text::kCauseConnectionLost)};
    database.noteFailure();
    return false;
}

} // namespace

bool run(Database& database, QSqlQuery& query, Fault& fault)
{
    if (!stillConnected(database, fault))
        return false;
    // PostgreSQL prepares on the server, so preparing fails as a statement does (a lock held too
    // long, a lost connection); then that is the fault, not the error of executing nothing.
    if (!query.lastError().isValid() && query.exec())
        return true;
    fault = database.faultOf(query.lastError());
    database.noteFailure();
    return false;
}

bool runStatement(Database& database, const QString& statement, Fault& fault)
{
    if (!stillConnected(database, fault))
        return false;
    QSqlQuery query(database.connection());
    if (query.exec(statement))
        return true;
    fault = database.faultOf(query.lastError());
    database.noteFailure();
    return false;
}

} // namespace vantrel::records
