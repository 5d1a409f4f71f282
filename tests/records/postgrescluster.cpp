#include "postgrescluster.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <arpa/inet.h>
#include <csignal>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#ifndef VANTREL_POSTGRES_BIN
#define VANTREL_POSTGRES_BIN "/usr/lib/postgresql/15/bin"
#endif

namespace vantrel::test {

namespace {

QAtomicInt adminConnections;

// Start-up under the sanitizers on a busy two-core machine can take a while.
constexpr int kStartTimeoutMs = 90'000;
constexpr int kToolTimeoutMs = 120'000;

QString tool(const char* name)
{
    return QStringLiteral(VANTREL_POSTGRES_BIN "/") + QLatin1String(name);
}

bool bindFailed(const QString& output)
{
    return output.contains(QLatin1String("could not bind")) ||
           output.contains(QLatin1String("already in use")) ||
           output.contains(QLatin1String("could not create any TCP/IP sockets"));
}

} // namespace

int freeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

PostgresCluster::PostgresCluster()
{
    // The server refuses to run as root: under root the cluster belongs to `postgres`.
    if (::geteuid() == 0) {
        if (const passwd* entry = ::getpwnam("postgres")) {
            m_asPostgres = true;
            m_uid = entry->pw_uid;
            m_gid = entry->pw_gid;
        }
    }
}

PostgresCluster::~PostgresCluster()
{
    stop();
}

void PostgresCluster::stop()
{
    if (!m_server || m_server->state() == QProcess::NotRunning)
        return;
    // Fast shutdown: ends the sessions still open and stops at once.
    ::kill(static_cast<pid_t>(m_server->processId()), SIGINT);
    if (!m_server->waitForFinished(30'000)) {
        m_server->kill();
        m_server->waitForFinished(10'000);
    }
}

bool PostgresCluster::resume(QString& error)
{
    // The cluster was made quiet once it first ran; its readiness is what is waited for here.
    return isRunning() || startServer(m_port, error, {QStringLiteral("log_min_messages=log")});
}

void PostgresCluster::prepareChild(QProcess& process) const
{
    // The tools look at their working folder, which `postgres` must be able to enter.
    process.setWorkingDirectory(m_folder.path());
    const bool asPostgres = m_asPostgres;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([asPostgres, uid, gid, parent] {
        if (asPostgres &&
            (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(126);
        // Set after the change of user, which would clear it: the server goes when the test
        // does, even when the test is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
        if (::getppid() != parent)
            ::_exit(126);
    });
}

bool PostgresCluster::runTool(const QString& program, const QStringList& arguments, QString& error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    prepareChild(process);
    process.start(program, arguments);
    if (!process.waitForStarted(kToolTimeoutMs) || !process.waitForFinished(kToolTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error =
            QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool PostgresCluster::start(QString& error)
{
    if (!m_folder.isValid()) {
        error = QStringLiteral("no temporary folder: ") + m_folder.errorString();
        return false;
    }
    if (m_asPostgres &&
        ::chown(QFile::encodeName(m_folder.path()).constData(), m_uid, m_gid) != 0) {
        error = QStringLiteral("cannot give the temporary folder to postgres");
        return false;
    }
    const QString data = m_folder.filePath(QStringLiteral("data"));
    if (!runTool(tool("initdb"),
                 {QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(kSuperuser),
                  QStringLiteral("--auth=trust"), QStringLiteral("--encoding=UTF8"),
                  QStringLiteral("--locale=C"), QStringLiteral("--no-sync"),
                  QStringLiteral("--no-instructions")},
                 error))
        return false;

    // Everyone is trusted on 127.0.0.1 except the role that tests the password.
    const QString hbaPath = data + QStringLiteral("/pg_hba.conf");
    QFile hba(hbaPath);
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("cannot write pg_hba.conf: ") + hba.errorString();
        return false;
    }
    hba.write(QByteArray("local all all trust\n"
                         "host all ") +
              kPasswordUser +
              " 127.0.0.1/32 scram-sha-256\n"
              "host all all 127.0.0.1/32 trust\n");
    hba.close();
    if (m_asPostgres && ::chown(QFile::encodeName(hbaPath).constData(), m_uid, m_gid) != 0) {
        error = QStringLiteral("cannot give pg_hba.conf to postgres");
        return false;
    }

    // Another test program may take the port between the look and the bind: try another.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int port = freeLocalPort();
        if (port == 0) {
            error = QStringLiteral("no free port");
            return false;
        }
        if (startServer(port, error)) {
            m_port = port;
            // Only failures from here on: the tests make errors on purpose, and a server
            // writing each into a pipe nobody reads could fill it.
            return execute(QStringLiteral("postgres"),
                           QStringLiteral("ALTER SYSTEM SET log_min_messages = 'fatal'"), error) &&
                   execute(QStringLiteral("postgres"),
                           QStringLiteral("ALTER SYSTEM SET log_min_error_statement = 'panic'"),
                           error) &&
                   execute(QStringLiteral("postgres"), QStringLiteral("SELECT pg_reload_conf()"),
                           error);
        }
        if (!bindFailed(error))
            return false;
    }
    return false;
}

bool PostgresCluster::startServer(int port, QString& error, const QStringList& settings)
{
    // A process of its own for every start: a QProcess that ran once does not hand over the
    // output of the next run reliably.
    m_server = std::make_unique<QProcess>();
    QObject::connect(m_server.get(), &QProcess::readyRead, [this] { m_server->readAll(); });
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    prepareChild(*m_server);
    m_server->setProgram(tool("postgres"));
    m_server->setArguments({QStringLiteral("-D"), m_folder.filePath(QStringLiteral("data")),
                            QStringLiteral("-p"), QString::number(port), QStringLiteral("-k"),
                            m_folder.path(), QStringLiteral("-c"),
                            QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"),
                            QStringLiteral("fsync=off")});
    for (const QString& setting : settings)
        m_server->setArguments(m_server->arguments() << QStringLiteral("-c") << setting);
    m_serverOutput.clear();
    m_server->blockSignals(true); // read here until it is ready, not by the drain
    m_server->start();
    const QDeadlineTimer deadline(kStartTimeoutMs);
    bool ready = m_server->waitForStarted(kStartTimeoutMs);
    // What came already is read before waiting for more: a restart can say everything at once.
    while (ready) {
        m_serverOutput += m_server->readAll();
        if (m_serverOutput.contains("database system is ready to accept connections"))
            break;
        ready = m_server->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    m_server->blockSignals(false);
    if (ready)
        return true;
    m_server->waitForFinished(10'000);
    m_serverOutput += m_server->readAll();
    error =
        QStringLiteral("the PostgreSQL server did not start (%1): ").arg(m_server->errorString()) +
        QString::fromLocal8Bit(m_serverOutput);
    if (m_server->state() != QProcess::NotRunning) {
        m_server->kill();
        m_server->waitForFinished(10'000);
    }
    return false;
}

QString PostgresCluster::address(const QString& database, const QString& user) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user).arg(m_port).arg(database);
}

bool PostgresCluster::execute(const QString& database, const QString& statement, QString& error)
{
    return run(database, statement, error, nullptr);
}

QString PostgresCluster::query(const QString& database, const QString& statement, QString& error)
{
    QString answer;
    run(database, statement, error, &answer);
    return answer;
}

bool PostgresCluster::run(const QString& database, const QString& statement, QString& error,
                          QString* firstValue)
{
    const QString name = QStringLiteral("postgres-admin-%1").arg(++adminConnections);
    bool done = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(m_port);
        db.setDatabaseName(database);
        db.setUserName(QLatin1String(kSuperuser));
        if (db.open()) {
            QSqlQuery query(db);
            done = query.exec(statement);
            if (!done)
                error = statement + QStringLiteral(": ") + query.lastError().text();
            else if (firstValue != nullptr && query.next())
                *firstValue = query.value(0).toString();
        } else {
            error = QStringLiteral("cannot connect to the test cluster: ") + db.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QString PostgresCluster::createDatabase(QString& error)
{
    const QString name = QStringLiteral("vantrel_test_%1").arg(++m_databases);
    if (!execute(QStringLiteral("postgres"),
                 QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(name),
                 error))
        return {};
    return name;
}

} // namespace vantrel::test
