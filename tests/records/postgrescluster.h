#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vantrel::test {

// A throwaway PostgreSQL cluster of the test's own: initdb in a temporary folder, the server on
// a free port of 127.0.0.1 (never the package's own cluster on 5432), run as the `postgres` user
// when the test runs as root. The server dies with the test process, however that ends.
class PostgresCluster {
public:
    // The superuser initdb makes; trusted on 127.0.0.1.
    static constexpr char kSuperuser[] = "vantrel_admin";
    // A role the tests create with a password; the cluster asks it for that password.
    static constexpr char kPasswordUser[] = "vantrel_secret";

    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    bool start(QString& error);
    // Stops the server (a workshop server that is down), and starts it again on the same port.
    void stop();
    bool resume(QString& error);
    bool isRunning() const { return m_server && m_server->state() == QProcess::Running; }
    int port() const { return m_port; }

    // postgresql://user@127.0.0.1:port/database
    QString address(const QString& database, const QString& user = kSuperuser) const;

    // Runs one statement as the superuser on `database`.
    bool execute(const QString& database, const QString& statement, QString& error);
    // The first value of the first row a query answers; empty when none (or an error).
    QString query(const QString& database, const QString& statement, QString& error);
    // A new empty database; its name.
    QString createDatabase(QString& error);

private:
    bool run(const QString& database, const QString& statement, QString& error,
             QString* firstValue);
    bool runTool(const QString& tool, const QStringList& arguments, QString& error);
    bool startServer(int port, QString& error, const QStringList& settings = {});
    void prepareChild(QProcess& process) const;

    QTemporaryDir m_folder;
    std::unique_ptr<QProcess> m_server;
    QByteArray m_serverOutput;
    int m_port = 0;
    int m_databases = 0;
    bool m_asPostgres = false;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
int freeLocalPort();

} // namespace vantrel::test
