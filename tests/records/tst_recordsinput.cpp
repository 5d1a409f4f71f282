// What the records make of what they are given: database addresses, the settings file that may
// name one, and CSV fields that a spreadsheet must not run. A server's warnings stay off stderr.

#include "csvreader.h"
#include "records/csv.h"
#include "records/database.h"
#include "records/problems.h"
#include "testdatabases.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::records;

namespace {

// Everything written to file descriptor 2 while it lives, whoever writes it (libpq, qWarning).
class CapturedStderr {
public:
    CapturedStderr()
    {
        if (!m_file.open())
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }
    QByteArray take()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

const char kRaises[] = "DO $$ BEGIN RAISE WARNING 'vantrel-test-warning'; "
                       "RAISE NOTICE 'vantrel-test-notice'; END $$";

} // namespace

class RecordsInputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void anAddressIsRefusedForWhatIsWrongWithIt_data();
    void anAddressIsRefusedForWhatIsWrongWithIt();
    void theSettingsFileNamesTheDatabaseOrTheRecordsAreRefused_data();
    void theSettingsFileNamesTheDatabaseOrTheRecordsAreRefused();
    void aServerWarningNeverReachesStandardError();

    void freeTextNeverStartsAFormula_data();
    void freeTextNeverStartsAFormula();
    void everyExportMarksItsFreeTextColumnsAndReadsBack();

private:
    test::TestDatabases m_databases;
    QString m_settingsFile;
};

void RecordsInputTest::initTestCase()
{
    QString error;
    QVERIFY2(m_databases.setUp(error), qPrintable(error));
    m_settingsFile = m_databases.folder() + QStringLiteral("/config/vantrel/vantrel.conf");
}

void RecordsInputTest::init()
{
    qunsetenv("VANTREL_DATABASE");
    QDir(m_databases.folder() + QStringLiteral("/config")).removeRecursively();
}

void RecordsInputTest::anAddressIsRefusedForWhatIsWrongWithIt_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("secret"); // never in any text about it; empty: none

    const auto row = [](const char* name, const char* address, const char* cause,
                        const char* secret = "") {
        QTest::newRow(name) << QString::fromUtf8(address) << QString::fromUtf8(cause)
                            << QString::fromUtf8(secret);
    };
    row("a part after '#'", "postgresql://bench@db/vantrel#records",
        "has a part after '#', which an address to a database never has");
    row("options after '?'", "postgresql://bench@db/vantrel?sslmode=require",
        "has options after '?'");
    row("a password after '?'", "postgresql://bench@db/vantrel?password=Hunter22",
        "has options after '?'", "Hunter22");
    row("port 99999", "postgresql://bench@db:99999/vantrel",
        "names a port that is not a number from 1 to 65535");
    row("port 0", "postgresql://db:0/vantrel", "names a port that is not a number from 1 to 65535");
    row("a port that is no number", "postgresql://db:5432x/vantrel",
        "names a port that is not a number from 1 to 65535");
    row("an IPv6 host with port 70000", "postgresql://[::1]:70000/vantrel",
        "names a port that is not a number from 1 to 65535");
    row("several servers", "postgresql://bench@db1,db2/vantrel", "names several servers");
    row("several servers with ports", "postgresql://db1:5432,db2:5433/vantrel",
        "names several servers");
    row("a space", "postgresql://bench@db/meter records", "is not a valid address");
    row("a broken escape", "postgresql://bench@db/caf%zz", "is not a valid address");
    row("blanks only", "   ", "is not a PostgreSQL address");
    row("an escape sequence in the database name", "postgresql://db/vantrel%1B%5B2J",
        "holds a control character");
    row("a line break in the user", "postgresql://bench%0Aroot@db/vantrel",
        "holds a control character");
    row("a password with a port out of range", "postgresql://bench:S3cr3t@db:99999/vantrel#x",
        "holds a password", "S3cr3t");
    row("a password in a list of servers", "postgresql://bench:Pa55word@db1,db2/vantrel",
        "holds a password", "Pa55word");
}

void RecordsInputTest::anAddressIsRefusedForWhatIsWrongWithIt()
{
    QFETCH(QString, address);
    QFETCH(QString, cause);
    QFETCH(QString, secret);
    qputenv("VANTREL_DATABASE", address.toUtf8());
    const Location location = configuredLocation();
    // Refused as it is written, never replaced by the SQLite file.
    QCOMPARE(location.backend, Backend::Postgres);
    QVERIFY(location.unusable);
    QCOMPARE(location.unusable->kind, Failure::Address);
    QVERIFY2(location.unusable->cause.contains(cause), qPrintable(location.unusable->cause));

    Database database(location);
    Fault fault;
    QVERIFY(!database.open(fault));
    const QString text = problemText("The request was not sent.", location, fault);
    QVERIFY2(text.contains(QLatin1String("VANTREL_DATABASE")), qPrintable(text));
    if (!secret.isEmpty()) {
        QVERIFY2(!text.contains(secret), qPrintable(text));
        QVERIFY(!location.describe().contains(secret));
    }
}

void RecordsInputTest::theSettingsFileNamesTheDatabaseOrTheRecordsAreRefused_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no settings file
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("database"); // the PostgreSQL database named; empty: refused
    QTest::addColumn<QString>("cause");    // why refused; "sqlite": the SQLite file

    QTest::newRow("no settings file") << QByteArray() << QByteArray() << ""
                                      << "sqlite";
    QTest::newRow("an empty address") << QByteArray("[database]\nurl=\n") << QByteArray() << ""
                                      << "sqlite";
    QTest::newRow("an address in double quotes, with a comma")
        << QByteArray("[database]\nurl=\"postgresql://bench@db/bench,7\"\n") << QByteArray()
        << "bench,7"
        << "";
    QTest::newRow("a comma outside double quotes")
        << QByteArray("[database]\nurl=postgresql://db1,db2/vantrel\n") << QByteArray() << ""
        << "holds a comma outside double quotes, so it reads as a list";
    QTest::newRow("not text") << QByteArray("[database]\nurl=@Invalid()\n") << QByteArray() << ""
                              << "is not text";
    QTest::newRow("blanks in quotes")
        << QByteArray("[database]\nurl=\"  \"\n") << QByteArray() << ""
        << "is not a PostgreSQL address";
    QTest::newRow("a settings file that cannot be parsed")
        << QByteArray("[database\nurl=postgresql://db/vantrel\n") << QByteArray() << ""
        << "cannot be read, so whether it names a database is not known";
    QTest::newRow("the variable wins over a file that cannot be parsed")
        << QByteArray("[database\nurl=postgresql://db/vantrel\n")
        << QByteArray("postgresql://bench@env-host/from_environment") << "from_environment"
        << "";
}

void RecordsInputTest::theSettingsFileNamesTheDatabaseOrTheRecordsAreRefused()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, environment);
    QFETCH(QString, database);
    QFETCH(QString, cause);
    if (!file.isNull()) {
        QVERIFY(QDir().mkpath(QFileInfo(m_settingsFile).absolutePath()));
        QFile f(m_settingsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    if (!environment.isNull())
        qputenv("VANTREL_DATABASE", environment);

    // Twice: QSettings serves the second reading of a file from its first parse.
    for (int reading = 0; reading < 2; ++reading) {
        const Location location = configuredLocation();
        if (cause == QLatin1String("sqlite")) {
            QCOMPARE(location.backend, Backend::Sqlite);
            continue;
        }
        QCOMPARE(location.backend, Backend::Postgres);
        if (!database.isEmpty()) {
            QVERIFY(!location.unusable);
            QCOMPARE(location.databaseName, database);
            continue;
        }
        QVERIFY(location.unusable);
        QVERIFY2(location.unusable->cause.contains(cause), qPrintable(location.unusable->cause));
        QVERIFY2(location.unusable->cause.contains(m_settingsFile),
                 qPrintable(location.unusable->cause));
    }
}

void RecordsInputTest::aServerWarningNeverReachesStandardError()
{
    const Location location = m_databases.fresh(QString::fromLatin1(test::kPostgres));
    {
        // The capture sees what libpq and the driver print: a connection of its own, without
        // the program's options, prints the server's warning.
        const QString name = QStringLiteral("plain-connection");
        {
            QSqlDatabase plain = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            plain.setHostName(location.host);
            plain.setPort(location.port);
            plain.setDatabaseName(location.databaseName);
            plain.setUserName(location.userName);
            QVERIFY2(plain.open(), qPrintable(plain.lastError().text()));
            CapturedStderr captured;
            QSqlQuery query(plain);
            QVERIFY(query.exec(QString::fromLatin1(kRaises)));
            const QByteArray said = captured.take();
            QVERIFY2(said.contains("vantrel-test-warning"), said.constData());
        }
        QSqlDatabase::removeDatabase(name);
    }

    Database database(location);
    Fault fault;
    QVERIFY2(database.open(fault), qPrintable(fault.cause));
    CapturedStderr captured;
    QVERIFY(runStatement(database, QString::fromLatin1(kRaises), fault));
    const QByteArray said = captured.take();
    QVERIFY2(!said.contains("vantrel-test-"), said.constData());
}

void RecordsInputTest::freeTextNeverStartsAFormula_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("a formula") << "=cmd|' /C calc'!A0"
                               << "'=cmd|' /C calc'!A0";
    QTest::newRow("plus") << "+1+1"
                          << "'+1+1";
    QTest::newRow("minus, not a number") << "-2+3+cmd|' /C calc'!A0"
                                         << "'-2+3+cmd|' /C calc'!A0";
    QTest::newRow("at") << "@SUM(1,2)"
                        << "'@SUM(1,2)";
    QTest::newRow("a tab first") << "\t=1"
                                 << "'\t=1";
    QTest::newRow("a carriage return first") << "\r=1"
                                             << "'\r=1";
    QTest::newRow("a typed negative number") << "-0.25"
                                             << "-0.25";
    QTest::newRow("a signed number") << "+3"
                                     << "+3";
    QTest::newRow("a number as the meter shows it") << "-220.00"
                                                    << "-220.00";
    QTest::newRow("a number with a blank after it") << "-5 "
                                                    << "'-5 ";
    QTest::newRow("an exponent is no number the window takes") << "-1e3"
                                                               << "'-1e3";
    QTest::newRow("a minus alone") << "-"
                                   << "'-";
    QTest::newRow("a formula after a blank stays text") << " =1"
                                                        << " =1";
    QTest::newRow("an apostrophe first stays") << "'=1"
                                               << "'=1";
    QTest::newRow("plain text") << "Board A-17"
                                << "Board A-17";
    QTest::newRow("empty") << ""
                           << "";
}

void RecordsInputTest::freeTextNeverStartsAFormula()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(formulaSafe(text), written);
    // In a free-text column of a CSV file it reads back as written.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    {
        CsvWriter csv(buffer);
        csv.writeRow({QStringLiteral("id"), QStringLiteral("board_identity")});
        csv.writeRow({text, text});
        QVERIFY(csv.finish());
    }
    const std::optional<QList<QStringList>> rows = test::readCsv(bytes);
    QVERIFY(rows);
    QCOMPARE(rows->size(), 2);
    QCOMPARE(rows->at(1).at(0), text); // an id column is this program's own number
    QCOMPARE(rows->at(1).at(1), written);
}

void RecordsInputTest::everyExportMarksItsFreeTextColumnsAndReadsBack()
{
    // Only the columns filled from this program's own numbers are not free text.
    for (const char* formatted : {"id", "time_utc", "session", "outcome_time_utc"})
        QVERIFY2(!isFreeTextColumn(QString::fromLatin1(formatted)), formatted);
    for (const char* free :
         {"host", "user", "program", "com_entry", "device_path", "source", "command", "parameters",
          "typed_text", "value_encoded", "frame_hex", "board_identity", "outcome", "reply_hex",
          "port", "Voltage(V) Phase A", ""})
        QVERIFY2(isFreeTextColumn(QString::fromLatin1(free)), free);
    // The header is written as it is; a column past the header is free text.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    {
        CsvWriter csv(buffer);
        csv.writeRow({QStringLiteral("time_utc"), QStringLiteral("-header")});
        csv.writeRow({QStringLiteral("=1"), QStringLiteral("=2"), QStringLiteral("=3")});
        QVERIFY(csv.finish());
    }
    QCOMPARE(bytes, QByteArray("time_utc,-header\r\n=1,'=2,'=3\r\n"));
}

QTEST_GUILESS_MAIN(RecordsInputTest)
#include "tst_recordsinput.moc"
