// What the records decide without a database server: where the database is, how its problems
// read, CSV as written, and whether a process still runs.

#include "csvreader.h"
#include "records/csv.h"
#include "records/database.h"
#include "records/processstamp.h"
#include "records/verifyrecord.h"

#include <QBuffer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::records;

// Slots ending in _data fill a table for the slot of the same name, which then runs once per row
// and fetches its columns with QFETCH. The tests share the process environment and the files in
// m_folder, so init() puts both back to "nothing configured" before each test function and each
// row; a test may set either without undoing it.
class RecordsBasicsTest : public QObject {
    Q_OBJECT
private slots:
    void theLastVerifyIsKeptWholeAndAFileThatIsNoRecordIsSaid_data();
    void theLastVerifyIsKeptWholeAndAFileThatIsNoRecordIsSaid();
    void aVerifyRecordIsSavedPrivateAndReadBack();
    void initTestCase();
    void init();

    void readsAPostgresAddress_data();
    void readsAPostgresAddress();
    void refusesAnAddressItCannotUse_data();
    void refusesAnAddressItCannotUse();
    void refusesAPasswordInTheAddressWithoutRepeatingIt_data();
    void refusesAPasswordInTheAddressWithoutRepeatingIt();
    void theEnvironmentWinsOverTheSettingsFileWhichWinsOverTheDataFolder();
    void aFolderThatCannotBeMadeIsAProblemThatSaysHowToFixIt();

    void csvFieldsAreQuotedOnlyWhenTheyMustBe_data();
    void csvFieldsAreQuotedOnlyWhenTheyMustBe();
    void csvWrittenReadsBackFieldForField();
    void utcTimesHaveMillisecondsAndAZone_data();
    void utcTimesHaveMillisecondsAndAZone();

    void thisProcessStillRuns();
    void anEndedProcessDoesNotRun();
    void aStampFromAnotherStartOfTheMachineDoesNotRun();
    void aReusedProcessIdIsNotTheSameProcess();

private:
    // Lives as long as the test object, so a file one test makes in it is still there for the next
    // unless init() removes it. The folder and its contents are deleted with the object.
    QTemporaryDir m_folder;
};

// Runs once, before the first test. It moves the configuration and data folders into m_folder, so
// the settings and records of whoever runs the tests neither change the results nor get written
// to.
void RecordsBasicsTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_folder.filePath(QStringLiteral("data"))));
}

void RecordsBasicsTest::init()
{
    // With the variable and the settings file both gone, configuredLocation() falls back to the
    // data folder. Whether the file could be removed is not checked, since it is there only after
    // a test that wrote it.
    qunsetenv("VANTREL_DATABASE");
    QFile::remove(m_folder.filePath(QStringLiteral("config/vantrel/vantrel.conf")));
}

void RecordsBasicsTest::readsAPostgresAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("database");
    QTest::newRow("all parts") << "postgresql://bench@db.workshop:5433/vantrel"
                               << "bench"
                               << "db.workshop" << 5433 << "vantrel";
    QTest::newRow("short scheme, default port") << "postgres://bench@10.0.0.5/records"
                                                << "bench"
                                                << "10.0.0.5" << 5432 << "records";
    // The user is expected to stay empty here: reading the address does not fill in a name of its
    // own.
    QTest::newRow("no user: the login name") << "postgresql://db.workshop/vantrel"
                                             << ""
                                             << "db.workshop" << 5432 << "vantrel";
    // Escapes are decoded as UTF-8: %C3%BC is the one letter ü and %20 a space. The brackets
    // around the IPv6 address belong to the address syntax, so the host is read as ::1 without
    // them.
    QTest::newRow("escaped, IPv6") << "postgresql://b%C3%BCro@[::1]:6000/meter%20records"
                                   << "büro"
                                   << "::1" << 6000 << "meter records";
    // Blanks and a line feed at the ends, as text copied from elsewhere may have, are dropped and
    // do not become part of the database name.
    QTest::newRow("spaces around") << "  postgresql://bench@db:5432/vantrel \n"
                                   << "bench"
                                   << "db" << 5432 << "vantrel";
}

void RecordsBasicsTest::readsAPostgresAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, database);
    // The second argument says where the address came from. It has no part in the reading, but a
    // refusal names it in its cause.
    const Location location = Location::fromAddress(address, QStringLiteral("VANTREL_DATABASE"));
    // Checked first, so that an address refused by mistake fails here and not as a puzzling
    // difference in one of its parts.
    QVERIFY(!location.unusable);
    QCOMPARE(location.backend, Backend::Postgres);
    QCOMPARE(location.userName, user);
    QCOMPARE(location.host, host);
    QCOMPARE(location.port, port);
    QCOMPARE(location.databaseName, database);
}

void RecordsBasicsTest::refusesAnAddressItCannotUse_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("cause");
    QTest::newRow("another database") << "mysql://bench@db/vantrel"
                                      << "not a PostgreSQL address";
    // The slash is there but nothing follows it. This is refused and not filled in with a default
    // name.
    QTest::newRow("no database") << "postgresql://bench@db:5432/"
                                 << "names no database";
    // Options are refused and not quietly ignored, so a user who asks for one learns that it has
    // no effect.
    QTest::newRow("options") << "postgresql://bench@db/vantrel?sslmode=require"
                             << "after '?'";
    QTest::newRow("not an address") << "vantrel records"
                                    << "not a PostgreSQL address";
}

void RecordsBasicsTest::refusesAnAddressItCannotUse()
{
    QFETCH(QString, address);
    QFETCH(QString, cause);
    // A refusal is no exception and no empty result: the Location comes back with its fault in
    // unusable, and whoever uses it has to look there.
    const Location location = Location::fromAddress(address, QStringLiteral("VANTREL_DATABASE"));
    QVERIFY(location.unusable);
    QCOMPARE(location.unusable->kind, Failure::Address);
    QVERIFY2(location.unusable->cause.contains(cause), qPrintable(location.unusable->cause));
    QVERIFY(location.unusable->cause.contains(QLatin1String("VANTREL_DATABASE")));

    // A Database may be built from an unusable location. The refusal comes from open(), with the
    // same kind of fault, so a caller that checks only open() still learns of it.
    Database database(location);
    Fault fault;
    QVERIFY(!database.open(fault));
    QCOMPARE(fault.kind, Failure::Address);
    // The caller's sentence says what did not happen; problemText() adds the cause and the remedy,
    // which for a bad address includes the form a good one has.
    const QString text = problemText("The request was not sent.", location, fault);
    QVERIFY2(text.contains(QLatin1String("postgresql://user@host:port/database")),
             qPrintable(text));
}

void RecordsBasicsTest::refusesAPasswordInTheAddressWithoutRepeatingIt_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "postgresql://bench:S3cr3t-Pw@db:5432/vantrel"
                           << "S3cr3t-Pw";
    // %40 is an escaped '@'. The text is searched for the form written in the address, which is
    // what repeating the address would show.
    QTest::newRow("escaped") << "postgresql://bench:S3cr%40t@db/vantrel"
                             << "S3cr%40t";
    // There is no password text to look for, so the row looks for the piece of the address around
    // the empty one. A colon with nothing after it still counts as a password given.
    QTest::newRow("empty password") << "postgresql://bench:@db/vantrel"
                                    << "bench:@";
    QTest::newRow("in an address that is wrong anyway") << "mysql://bench:Hunter22@db/vantrel"
                                                        << "Hunter22";
    // The host starts after the last '@', not the first. Cutting at the first would take "ss@db"
    // for the host and show the end of the password in a message.
    QTest::newRow("an @ in the password") << "postgresql://bench:p@ss@db/vantrel"
                                          << "p@ss";
}

void RecordsBasicsTest::refusesAPasswordInTheAddressWithoutRepeatingIt()
{
    QFETCH(QString, address);
    QFETCH(QString, password);
    // Goes through the environment and configuredLocation(), not straight to fromAddress(), so the
    // whole way from the variable to the message is covered.
    qputenv("VANTREL_DATABASE", address.toUtf8());
    const Location location = configuredLocation();
    QVERIFY(location.unusable);
    QCOMPARE(location.unusable->kind, Failure::Address);
    QVERIFY(location.unusable->cause.contains(QLatin1String("password")));

    Database database(location);
    Fault fault;
    QVERIFY(!database.open(fault));
    const QString text = problemText("The request was not sent.", location, fault);
    QVERIFY2(text.contains(QLatin1String("~/.pgpass")), qPrintable(text));
    QVERIFY2(!text.contains(password), qPrintable(text));
    // Every row's address has "@db" after its password, so this also catches a message that
    // repeats just the tail of the address.
    QVERIFY2(!text.contains(QLatin1String("@db")), qPrintable(text));
    QVERIFY(!location.describe().contains(password));
}

// Starts with no source set and adds the settings file, then the variable. The weaker source stays
// in place at each step, so a changed answer can only come from precedence.
void RecordsBasicsTest::theEnvironmentWinsOverTheSettingsFileWhichWinsOverTheDataFolder()
{
    Location location = configuredLocation();
    QCOMPARE(location.backend, Backend::Sqlite);
    QCOMPARE(location.sqlitePath, m_folder.filePath(QStringLiteral("data/vantrel/vantrel.sqlite")));

    {
        // The block ends the QSettings object before configuredLocation() runs: its destructor
        // writes out what is still unsaved. Without the block, the file might not hold the address
        // yet.
        QSettings settings(m_folder.filePath(QStringLiteral("config/vantrel/vantrel.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("database/url"),
                          QStringLiteral("postgresql://bench@settings-host/vantrel"));
    }
    location = configuredLocation();
    QCOMPARE(location.backend, Backend::Postgres);
    QCOMPARE(location.host, QStringLiteral("settings-host"));
    QVERIFY(location.origin.contains(QLatin1String("database/url")));

    // The settings file still names settings-host, so getting environment-host shows that the
    // variable wins, not merely that it is read.
    qputenv("VANTREL_DATABASE", "postgresql://bench@environment-host/vantrel");
    location = configuredLocation();
    QCOMPARE(location.host, QStringLiteral("environment-host"));
    QCOMPARE(location.origin, QStringLiteral("VANTREL_DATABASE"));
}

void RecordsBasicsTest::aFolderThatCannotBeMadeIsAProblemThatSaysHowToFixIt()
{
    // A folder under a plain file cannot be made, even by root.
    QFile plain(m_folder.filePath(QStringLiteral("plain-file")));
    // Opened only to make the file exist. What matters is that the path is a file, so no folder
    // can be made below it.
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString folder = plain.fileName() + QStringLiteral("/vantrel");
    Database database(Location::sqliteFile(folder + QStringLiteral("/vantrel.sqlite")));
    Fault fault;
    QVERIFY(!database.open(fault));
    // The location itself is well formed, so the fault is Unreachable and not Address, though
    // nothing was sent over a network.
    QCOMPARE(fault.kind, Failure::Unreachable);
    const QString text = problemText("The request was not sent.", database.location(), fault);
    QVERIFY2(text.startsWith(QLatin1String("The request was not sent.\n")), qPrintable(text));
    QVERIFY2(text.contains(folder), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("VANTREL_DATABASE")), qPrintable(text));
}

// A comma, a double quote, a line feed or a carriage return puts a field in quotes; the rows
// without one of these are written as they are.
void RecordsBasicsTest::csvFieldsAreQuotedOnlyWhenTheyMustBe_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << "220.1" << QByteArray("220.1");
    QTest::newRow("empty") << "" << QByteArray("");
    QTest::newRow("spaces kept, not quoted") << " 5 A " << QByteArray(" 5 A ");
    QTest::newRow("comma") << "1,5" << QByteArray("\"1,5\"");
    // Each inner quote is written twice and the whole is enclosed, so the three quotes at the end
    // are the doubled one after hi and the closing one.
    QTest::newRow("quote doubled") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << "a\nb" << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << "a\rb" << QByteArray("\"a\rb\"");
    QTest::newRow("UTF-8") << QString::fromUtf8("宋体 µ°") << QByteArray("宋体 µ°");
}

void RecordsBasicsTest::csvFieldsAreQuotedOnlyWhenTheyMustBe()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, written);
    QCOMPARE(csvField(field), written);
}

void RecordsBasicsTest::csvWrittenReadsBackFieldForField()
{
    // The second row has a comma, quotes and a line break inside its fields: a reader that cut at
    // line ends first would find four rows. The last has an empty field and one that is a single
    // space, which must not be trimmed. A null QString equals an empty one, so QString() compares
    // equal to what is read back.
    const QList<QStringList> rows{
        {QStringLiteral("time_utc"), QStringLiteral("Voltage(V) Phase A"), QStringLiteral("x")},
        {QStringLiteral("a,b"), QStringLiteral("\"q\""), QStringLiteral("line\r\nbreak")},
        {QString(), QStringLiteral(" "), QString::fromUtf8("Ω")},
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    {
        // The block ends the writer before bytes is looked at, so nothing of it is still at work
        // on the buffer.
        CsvWriter csv(buffer);
        for (const QStringList& row : rows)
            csv.writeRow(row);
        QVERIFY(csv.finish());
    }
    // The last row ends with a line end too, not just the rows between.
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(test::readCsv(bytes), std::optional<QList<QStringList>>(rows));
}

void RecordsBasicsTest::utcTimesHaveMillisecondsAndAZone_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
    QTest::newRow("with milliseconds") << qint64(1797397440123) << "2026-12-16T05:04:00.123Z";
    // Milliseconds are neither rounded nor carried: 999 stays .999 and does not make the second
    // 01.
    QTest::newRow("one before a second") << qint64(1797397440999) << "2026-12-16T05:04:00.999Z";
}

void RecordsBasicsTest::utcTimesHaveMillisecondsAndAZone()
{
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(utcText(ms), text);
}

void RecordsBasicsTest::thisProcessStillRuns()
{
    const ProcessStamp me = currentProcess();
    QCOMPARE(me.pid, QCoreApplication::applicationPid());
    QVERIFY(!me.machineId.isEmpty());
    QVERIFY(stillRunning(me));
}

void RecordsBasicsTest::anEndedProcessDoesNotRun()
{
    // cat without arguments reads its standard input until that is closed, so the child runs for
    // as long as the test wants and ends without a signal or a wait.
    QProcess process;
    process.start(QStringLiteral("/bin/cat"), {});
    QVERIFY(process.waitForStarted());
    // Machine and boot are taken from this process, since the child shares them; only what is the
    // child's own is replaced.
    ProcessStamp stamp = currentProcess();
    stamp.pid = process.processId();
    // The stamp the child would have made of itself: the same machine and boot, its own start.
    stamp.processStart.clear();
    // With an empty start, the process id is enough for the answer. Had this process's own start
    // been left in, the stamp would describe a process that is not the child, and this check would
    // fail.
    QVERIFY(stillRunning(stamp));
    process.closeWriteChannel();
    // Waiting also collects the ended child. Until that is done, its process id is still taken in
    // the system's process table.
    QVERIFY(process.waitForFinished());
    QVERIFY(!stillRunning(stamp));
}

void RecordsBasicsTest::aStampFromAnotherStartOfTheMachineDoesNotRun()
{
    ProcessStamp stamp = currentProcess();
    if (stamp.bootId.isEmpty())
        QSKIP("this system does not say when it started");
    // Process id and start are still those of this running process, so the boot id alone has to
    // make the answer no.
    stamp.bootId = QStringLiteral("00000000-0000-0000-0000-000000000000");
    QVERIFY(!stillRunning(stamp));
}

void RecordsBasicsTest::aReusedProcessIdIsNotTheSameProcess()
{
    ProcessStamp stamp = currentProcess();
    if (stamp.processStart.isEmpty())
        QSKIP("this system does not say when a process started");
    // One unit later is the smallest difference there can be, so the start has to match exactly
    // and not just roughly.
    stamp.processStart = QString::number(stamp.processStart.toLongLong() + 1);
    QVERIFY(!stillRunning(stamp));
}

void RecordsBasicsTest::theLastVerifyIsKeptWholeAndAFileThatIsNoRecordIsSaid_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("problem");
    // Neither read nor a problem: a journal that was never verified is a normal state. The other
    // rows expect exactly one of the two.
    QTest::newRow("no check yet") << QByteArray() << false << false;
    QTest::newRow("a record") << QByteArray(R"({"at_utc_ms":1797483840123,"intact":false,)"
                                            R"("result":"Journal changed: entry 2"})")
                              << true << false;
    QTest::newRow("empty") << QByteArray("") << false << true;
    QTest::newRow("not JSON") << QByteArray("Journal intact") << false << true;
    QTest::newRow("a list") << QByteArray("[1,2]") << false << true;
    // The time has to be a JSON number. A text is refused, not turned into 0, which would show a
    // check made in 1970.
    QTest::newRow("the time as text")
        << QByteArray(R"({"at_utc_ms":"yesterday","intact":true,"result":"x"})") << false << true;
    QTest::newRow("no result") << QByteArray(R"({"at_utc_ms":1,"intact":true})") << false << true;
    // This is well-formed JSON with every field of the right type, so its length of more than
    // 70,000 bytes is the only reason to refuse it.
    QTest::newRow("far too long") << QByteArray(R"({"at_utc_ms":1,"intact":true,"result":")") +
                                         QByteArray(70000, 'x') + QByteArray(R"("})")
                                  << false << true;
}

void RecordsBasicsTest::theLastVerifyIsKeptWholeAndAFileThatIsNoRecordIsSaid()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, read);
    QFETCH(bool, problem);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const records::Location local =
        records::Location::sqliteFile(dir.filePath(QStringLiteral("vantrel.sqlite")));
    const QString path = records::verifyRecordPath(local);
    // Null and empty differ here: QByteArray("") is empty but not null, so that row makes an empty
    // file, while QByteArray() makes none. Testing isEmpty() would turn the first into the second.
    if (!content.isNull()) {
        QFile file(path);
        // The file object ends with this block, which writes out its buffer and closes it before
        // the record is read.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString why;
    const std::optional<records::VerifyRecord> record = records::readVerifyRecord(path, why);
    QCOMPARE(record.has_value(), read);
    QCOMPARE(!why.isEmpty(), problem);
    if (read)
        QCOMPARE(*record, (records::VerifyRecord{1797483840123, false,
                                                 QStringLiteral("Journal changed: entry 2")}));
}

void RecordsBasicsTest::aVerifyRecordIsSavedPrivateAndReadBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vantrel.sqlite.last-verify"));
    // The quotes in the result have to be escaped in the JSON file and come back as they were.
    const records::VerifyRecord kept{1797483840123, true,
                                     QStringLiteral("Journal intact: 8 rows \"checked\"")};
    QString problem;
    QVERIFY2(records::saveVerifyRecord(path, kept, problem), qPrintable(problem));
    // Its owner's alone: not the group's, not anyone's.
    const QFileDevice::Permissions everyone =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Qt also reports what the current user may do, in flags of their own. The mask leaves those
    // out, so the comparison is with the nine owner, group and other bits alone.
    QCOMPARE(QFile::permissions(path) & everyone, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(records::readVerifyRecord(path, problem), std::optional(kept));
    QCOMPARE(problem, QString());
    // A report that could not be read is no check.
    records::VerifyReport unread;
    unread.readable = false;
    QVERIFY(!records::verifyRecordOf(unread, 1).has_value());
    // Nothing but the finding is set, and the report still counts as read. A finding makes the
    // record not intact, and its detail follows "Journal changed: " in the result.
    records::VerifyReport changed;
    changed.finding = records::ChainFinding{};
    changed.finding->detail = QStringLiteral("entry 2");
    const std::optional<records::VerifyRecord> ofChanged = records::verifyRecordOf(changed, 5);
    QVERIFY(ofChanged.has_value());
    QCOMPARE(ofChanged->intact, false);
    QVERIFY2(ofChanged->result.startsWith(QLatin1String("Journal changed: entry 2")),
             qPrintable(ofChanged->result));
    // A folder that cannot take the file says why.
    QVERIFY(!records::saveVerifyRecord(dir.filePath(QStringLiteral("no/such/folder/x")), kept,
                                       problem));
    // The text was empty after the reading above, so this one was set by the failed save. Missing
    // parent folders are not made.
    QVERIFY(!problem.isEmpty());
}

QTEST_GUILESS_MAIN(RecordsBasicsTest)
#include "tst_recordsbasics.moc"
