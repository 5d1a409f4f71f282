// A board checked, calibrated and checked again through vantrel-cli against the simulated meter,
// then its calibration report written as a PDF and read back with pdftotext: every value and
// verdict of the run is on it.

#include "cli/batchrun.h"
#include "simulatedmeter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Each child process gets its own 30 seconds, whether it is vantrel-cli or pdftotext. A run that
// takes longer comes back as code -1 from cli, or as an empty text from pdfText.
constexpr int kRunMs = 30000;

// The code stays at -1 when the program could not start, overran its time or crashed, so a
// comparison with an expected exit code fails instead of reading a leftover value. Both outputs
// are empty in that case.
struct Ran {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The tests share one data folder for the whole run, so what one of them records is still there
// for the next. Board names keep them apart: B-20 for the full run, B-21 for refused input, and
// B-22- with the row's name for the polling rows. A new test needs a board name of its own.
class VerificationEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aBoardCheckedCalibratedAndCheckedAgainGetsItsReport();
    void aNumberThatCannotBeUsedIsRefusedAndNothingIsRecorded_data();
    void aNumberThatCannotBeUsedIsRefusedAndNothingIsRecorded();
    void theMeterReadingIsPolledAsReadPollsIt_data();
    void theMeterReadingIsPolledAsReadPollsIt();

private:
    Ran cli(const QStringList& args) const;
    // Holds the program's data and configuration and the PDF. QTemporaryDir deletes it with the
    // test object, so nothing is left in the user's own folders.
    QTemporaryDir m_home;
};

// Qt Test runs this once before the other slots and skips them if it fails. Without the folder,
// cli would have nowhere to send the program's files.
void VerificationEndToEnd::initTestCase()
{
    QVERIFY(m_home.isValid());
}

// Every call is a new process that runs to its end. State passes from one command to the next only
// through the files under m_home and through the simulated meter.
Ran VerificationEndToEnd::cli(const QStringList& args) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The XDG variables move the program's data and configuration into the temporary folder.
    // VANTREL_DATABASE is taken out because the child starts from a copy of the caller's
    // environment and would otherwise inherit a value set in the developer's shell.
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("VANTREL_DATABASE"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VANTREL_CLI), args);
    Ran ran;
    // waitForFinished also gives false when the program never started. The exit status is looked
    // at before the exit code, because the code means nothing after a crash. A process still
    // running here is killed when the QProcess goes out of scope.
    if (!process.waitForFinished(kRunMs) || process.exitStatus() != QProcess::NormalExit)
        return ran;
    ran.code = process.exitCode();
    ran.out = process.readAllStandardOutput();
    ran.err = process.readAllStandardError();
    return ran;
}

// Anything but exactly one JSON object gives an empty object: no output, broken JSON, an array, or
// a second object after the first. The fields then read as empty strings and the caller's
// comparisons fail.
QJsonObject onlyObject(const QByteArray& out)
{
    return QJsonDocument::fromJson(out.trimmed()).object();
}

// With -layout the cells of a table row stay on one line of text, which verdictOf needs to find a
// verdict at the line's end. The closing "-" sends the text to standard output. A missing tool, a
// time-out or a failed conversion all give an empty string.
QString pdfText(const QString& path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"),
                    {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(kRunMs) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

} // namespace

// The steps build on each other: the as-found checks must run before the calibration changes the
// meter, the as-left checks after it, and the journal and report last, when all four checks are
// recorded.
void VerificationEndToEnd::aBoardCheckedCalibratedAndCheckedAgainGetsItsReport()
{
    // One meter serves the whole test, so the calibration sent to it still holds when the voltage
    // is read again.
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    const QString port = meter.linkPath();
    const QString board = QStringLiteral("B-20");
    // The options common to all four checks. The region is left out because the two points differ
    // in it: 100% for the voltage, 6 for the apparent power.
    const QStringList atPoint{QStringLiteral("--phase"),  QStringLiteral("A"),
                              QStringLiteral("--board"),  board,
                              QStringLiteral("--format"), QStringLiteral("json")};

    // As found: voltage A at 100 % read from the meter, and apparent power A at region 6 typed.
    Ran ran = cli(QStringList{QStringLiteral("check"), QStringLiteral("voltage"),
                              QStringLiteral("--port"), port, QStringLiteral("--region"),
                              QStringLiteral("100%"), QStringLiteral("--reference"),
                              QStringLiteral("220.0")} +
                  atPoint);
    QVERIFY2(ran.code == cli::exitcode::kDone, ran.err.constData());
    const QJsonObject voltageFound = onlyObject(ran.out);
    // The reading and the error are kept as the strings the program printed, so that the same
    // characters can be looked for in the PDF further down.
    const QString meterFound = voltageFound.value(QStringLiteral("meter_reading")).toString();
    const QString errorFound = voltageFound.value(QStringLiteral("error_percent")).toString();
    QCOMPARE(voltageFound.value(QStringLiteral("stage")).toString(), QStringLiteral("as found"));
    // No --polls is given here, so this pins the default of a single poll.
    QCOMPARE(voltageFound.value(QStringLiteral("meter_polls")).toInt(), 1);
    // The simulated meter reads its voltage off by a few tenths of a percent before calibration.
    QVERIFY2(meterFound != QLatin1String("220.00"), qPrintable(meterFound));
    // The error is worked out from the printed reading, relative to the reference: a reading of
    // 220.66 would give 0.66 / 220 × 100 = 0.30.
    const double expected = (meterFound.toDouble() - 220.0) / 220.0 * 100.0;
    QCOMPARE(errorFound, QString::number(expected, 'f', 2));

    // The error is typed, so no --port is given and the meter is not involved.
    ran = cli(QStringList{QStringLiteral("check"), QStringLiteral("apparent-power"),
                          QStringLiteral("--region"), QStringLiteral("6"),
                          QStringLiteral("--error"), QStringLiteral("1.35")} +
              atPoint);
    // Class 1 (the settings' default) allows ±1.0 % at 100 % Ib: the as-found check fails.
    QCOMPARE(ran.code, cli::exitcode::kCheckFailed);
    // A failed check still prints its result in full; only the exit code sets it apart from a
    // passed one.
    QCOMPARE(onlyObject(ran.out).value(QStringLiteral("verdict")).toString(),
             QStringLiteral("FAIL"));

    // Calibration, as the existing commands send it.
    ran = cli({QStringLiteral("calibrate"), QStringLiteral("current-voltage"),
               QStringLiteral("--port"), port, QStringLiteral("--phase"), QStringLiteral("A"),
               QStringLiteral("--region"), QStringLiteral("100%"), QStringLiteral("--channel"),
               QStringLiteral("voltage"), QStringLiteral("--standard"), QStringLiteral("220.0"),
               QStringLiteral("--board"), board});
    QVERIFY2(ran.code == cli::exitcode::kDone, ran.err.constData());
    // The calibration is given the same 1.35 that was typed as the as-found error. Its effect on
    // the meter is not read back: the as-left figure for this point is typed too.
    ran = cli({QStringLiteral("calibrate"), QStringLiteral("apparent-power"),
               QStringLiteral("--port"), port, QStringLiteral("--phase"), QStringLiteral("A"),
               QStringLiteral("--region"), QStringLiteral("6"), QStringLiteral("--error"),
               QStringLiteral("1.35"), QStringLiteral("--board"), board});
    QVERIFY2(ran.code == cli::exitcode::kDone, ran.err.constData());

    // As left: the voltage now reads the standard value (the mean of three polls) and passes;
    // the apparent power, typed 1.12 %, fails class 1's ±1.0 %: exit code 5.
    ran = cli(QStringList{QStringLiteral("check"), QStringLiteral("voltage"),
                          QStringLiteral("--port"), port, QStringLiteral("--region"),
                          QStringLiteral("100%"), QStringLiteral("--reference"),
                          QStringLiteral("220.0"), QStringLiteral("--as-left"),
                          QStringLiteral("--polls"), QStringLiteral("3")} +
              atPoint);
    QVERIFY2(ran.code == cli::exitcode::kDone, ran.err.constData());
    const QJsonObject voltageLeft = onlyObject(ran.out);
    QCOMPARE(voltageLeft.value(QStringLiteral("meter_reading")).toString(),
             QStringLiteral("220.00"));
    QCOMPARE(voltageLeft.value(QStringLiteral("meter_polls")).toInt(), 3);
    // A mean of 220.00 against the reference 220.0 leaves 0 / 220 × 100, printed with two
    // decimals.
    QCOMPARE(voltageLeft.value(QStringLiteral("error_percent")).toString(), QStringLiteral("0.00"));
    QCOMPARE(voltageLeft.value(QStringLiteral("verdict")).toString(), QStringLiteral("PASS"));
    // One point passes and the other fails, so the journal and the report below have both verdicts
    // to show, and an overall verdict that has to follow the failing one.
    ran =
        cli(QStringList{QStringLiteral("check"), QStringLiteral("apparent-power"),
                        QStringLiteral("--region"), QStringLiteral("6"), QStringLiteral("--error"),
                        QStringLiteral("1.12"), QStringLiteral("--as-left")} +
            atPoint);
    QCOMPARE(ran.code, cli::exitcode::kCheckFailed);
    QCOMPARE(onlyObject(ran.out).value(QStringLiteral("verdict")).toString(),
             QStringLiteral("FAIL"));

    // The journal lists the four checks with their verdicts where a request's outcome goes.
    ran = cli({QStringLiteral("journal"), QStringLiteral("list"), QStringLiteral("--board"), board,
               QStringLiteral("--format"), QStringLiteral("json")});
    QVERIFY2(ran.code == cli::exitcode::kDone, ran.err.constData());
    QStringList verdicts;
    // The journal prints one JSON object a line. The empty piece after the last newline parses to
    // an object without a source, so the test for "Verification" skips it along with entries from
    // other sources.
    for (const QByteArray& line : ran.out.split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value(QStringLiteral("source")).toString() == QLatin1String("Verification")) {
            // The key has to be there and hold null: a missing key reads as undefined, for which
            // isNull() is false.
            QVERIFY(entry.value(QStringLiteral("outcome")).isNull());
            verdicts << entry.value(QStringLiteral("check"))
                            .toObject()
                            .value(QStringLiteral("verdict"))
                            .toString();
        }
    }
    // Newest first.
    QCOMPARE(verdicts,
             (QStringList{QStringLiteral("FAIL"), QStringLiteral("PASS"), QStringLiteral("FAIL"),
                          voltageFound.value(QStringLiteral("verdict")).toString()}));

    // The report of the day's run, as a PDF read back.
    const QString pdf = m_home.filePath(QStringLiteral("report.pdf"));
    // Leaving out --format and giving --pdf writes the file and still prints a summary, whose
    // verdict is checked next. Unlike check, report ends with kDone even when the verdict it
    // states is FAIL.
    ran = cli({QStringLiteral("report"), QStringLiteral("--board"), board, QStringLiteral("--pdf"),
               pdf, QStringLiteral("--operator"), QStringLiteral("E. Engineer"),
               QStringLiteral("--ambient"), QStringLiteral("22.5")});
    QVERIFY2(ran.code == cli::exitcode::kDone, ran.err.constData());
    QVERIFY2(ran.out.contains("FAIL"), ran.out.constData());
    const QString text = pdfText(pdf);
    QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) reads the PDF back; "
                              "scripts/install-deps installs it");
    // Each text may stand anywhere on the report. Which verdict belongs to which point is settled
    // by the row checks that follow.
    for (const QString& held :
         {board, QStringLiteral("E. Engineer"), QStringLiteral("22.5"), QStringLiteral("220.0"),
          meterFound, errorFound, QStringLiteral("220.00"), QStringLiteral("0.00"),
          QStringLiteral("1.35"), QStringLiteral("1.12"), QStringLiteral("PASS"),
          QStringLiteral("FAIL"), QStringLiteral("IEC 62053-21:2003")})
        QVERIFY2(text.contains(held), qPrintable(held + QStringLiteral(" not in:\n") + text));
    // The voltage's row passes, the apparent power's fails, and so does the report: a point's
    // verdict ends the line of its row that holds its load.
    const QString voltageRow = text.section(QStringLiteral("voltage, phase A"), 1, 1)
                                   .section(QStringLiteral("apparent power, phase A"), 0, 0);
    // The text after a point's heading is cut at the next heading, so this relies on the order
    // voltage, apparent power, resets. If the point's own heading is missing, section() gives an
    // empty string, verdictOf finds nothing and the comparison fails.
    const QString powerRow = text.section(QStringLiteral("apparent power, phase A"), 1, 1)
                                 .section(QStringLiteral("Resets and clear energy"), 0, 0);
    // A row can spread over several lines of text, and the first one holding "balanced" is used.
    // Trimming comes first, since a trailing space would make the last section empty: "balanced
    // PASS " gives "PASS". No such line gives an empty string.
    const auto verdictOf = [](const QString& row) {
        for (const QString& line : row.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("balanced")))
                return line.trimmed().section(QLatin1Char(' '), -1);
        return QString();
    };
    QCOMPARE(verdictOf(voltageRow), QStringLiteral("PASS"));
    QCOMPARE(verdictOf(powerRow), QStringLiteral("FAIL"));
    // The gap between label and verdict depends on how pdftotext lays out the columns, so any
    // amount of white space is accepted.
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Overall verdict:\\s*FAIL"))),
             qPrintable(text));

    // The same run as CSV: one row per point, and the same report number.
    ran = cli({QStringLiteral("report"), QStringLiteral("--board"), board,
               QStringLiteral("--format"), QStringLiteral("csv")});
    QVERIFY2(ran.code == cli::exitcode::kDone, ran.err.constData());
    const QStringList rows =
        QString::fromUtf8(ran.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Two points were checked, each as found and as left. Three lines are one for the column
    // headings and one for each point, so both stages of a point share a row.
    QCOMPARE(rows.size(), 3);
}

// Each row holds a complete command line and the text that the error message must contain: the
// refused value itself, or the option at fault. "@M" stands for the meter's path, which is known
// only once the meter of that run has started.
void VerificationEndToEnd::aNumberThatCannotBeUsedIsRefusedAndNothingIsRecorded_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("named");
    // The reference ends in the letter O, not in a zero.
    QTest::newRow("a reference that is no number")
        << QStringList{"check",    "voltage", "--port",      "@M",  "--phase", "A",
                       "--region", "100%",    "--reference", "22O", "--board", "B-21"}
        << "22O";
    // The reference 22.0 is a valid number that suits 10% of 220, so only the region can be the
    // reason for the refusal.
    QTest::newRow("voltage at 10%")
        << QStringList{"check",    "voltage", "--port",      "@M",   "--phase", "A",
                       "--region", "10%",     "--reference", "22.0", "--board", "B-21"}
        << "10%";
    // A decimal comma is refused outright, not read as 0 or as 0.5.
    QTest::newRow("an error with a comma")
        << QStringList{"check", "phase-lag", "--phase", "B",       "--region",
                       "3",     "--error",   "0,5",     "--board", "B-21"}
        << "0,5";
    QTest::newRow("a region the kind does not have")
        << QStringList{"check", "apparent-power", "--phase", "B",       "--region",
                       "8",     "--error",        "0.5",     "--board", "B-21"}
        << "--region";
    QTest::newRow("a typed check without its board")
        << QStringList{"check", "apparent-power", "--phase", "B", "--region", "2", "--error", "0.5"}
        << "--board";
}

void VerificationEndToEnd::aNumberThatCannotBeUsedIsRefusedAndNothingIsRecorded()
{
    QFETCH(QStringList, args);
    QFETCH(QString, named);
    SimulatedMeter meter;
    QVERIFY(meter.isReady());
    args.replaceInStrings(QStringLiteral("@M"), meter.linkPath());
    const Ran ran = cli(args);
    // The refusal has to come while the arguments are being checked: a usage exit code, the
    // culprit named on standard error and nothing on standard output.
    QCOMPARE(ran.code, cli::exitcode::kUsage);
    QVERIFY2(ran.err.contains(named.toUtf8()), ran.err.constData());
    QVERIFY(ran.out.isEmpty());
    // Nothing was asked of the meter, and the board has no entry.
    QVERIFY(meter.frames(QStringLiteral("rx")).isEmpty());
    // The report serves as a probe of the journal: for a board with no entries it ends with a
    // usage error that says so. The rows share B-21, so one that did record something would make
    // the later rows fail as well.
    const Ran report =
        cli({QStringLiteral("report"), QStringLiteral("--board"), QStringLiteral("B-21"),
             QStringLiteral("--format"), QStringLiteral("csv")});
    QCOMPARE(report.code, cli::exitcode::kUsage);
    QVERIFY2(report.err.contains("no entries"), report.err.constData());
}

// The number of requests counts every frame the meter received, retries included. A time-out is
// repeated up to the given number of retries, while a bad reply is not repeated.
void VerificationEndToEnd::theMeterReadingIsPolledAsReadPollsIt_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QString>("retries");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message");
    QTest::newRow("three polls") << QStringList{} << "2" << cli::exitcode::kDone << 3 << "";
    // Three polls and one repeat of the unanswered request make 4.
    QTest::newRow("a time-out is retried")
        << QStringList{"--no-reply", "count:1"} << "2" << cli::exitcode::kDone << 4 << "";
    // The first poll goes out twice and both times stay unanswered, which uses up its single
    // retry. The other two polls are still sent: 2 + 1 + 1 = 4.
    QTest::newRow("time-outs past the retries")
        << QStringList{"--no-reply", "count:2"} << "1" << cli::exitcode::kBoardFailed << 4
        << "Communication Error1 !";
    // Two retries are allowed but none is used, so the count stays at one request a poll, 3 in
    // all, even after the failure.
    QTest::newRow("a bad reply") << QStringList{"--bad-checksum", "count:1"} << "2"
                                 << cli::exitcode::kBoardFailed << 3 << "Communication Error !";
}

void VerificationEndToEnd::theMeterReadingIsPolledAsReadPollsIt()
{
    QFETCH(QStringList, faults);
    QFETCH(QString, retries);
    QFETCH(int, code);
    QFETCH(int, requests);
    QFETCH(QString, message);
    SimulatedMeter meter(faults);
    QVERIFY(meter.isReady());
    // The row's name goes into the board's name, so entries recorded by one row cannot be found by
    // the report of another. The spaces in it do no harm, as QProcess hands over each argument
    // whole.
    const QString board = QStringLiteral("B-22-") + QString::fromLatin1(QTest::currentDataTag());
    const Ran ran =
        cli({QStringLiteral("check"), QStringLiteral("voltage"), QStringLiteral("--port"),
             meter.linkPath(), QStringLiteral("--phase"), QStringLiteral("B"),
             QStringLiteral("--region"), QStringLiteral("100%"), QStringLiteral("--reference"),
             QStringLiteral("220.0"), QStringLiteral("--polls"), QStringLiteral("3"),
             QStringLiteral("--retries"), retries, QStringLiteral("--board"), board});
    QVERIFY2(ran.code == code, ran.err.constData());
    QCOMPARE(meter.frames(QStringLiteral("rx")).size(), requests);
    // Asked for before the outcomes part ways, because both need it: a finished check must have
    // left an entry, a failed one must not.
    const Ran report = cli({QStringLiteral("report"), QStringLiteral("--board"), board,
                            QStringLiteral("--format"), QStringLiteral("csv")});
    if (code == cli::exitcode::kDone) {
        QVERIFY2(ran.out.contains("PASS") || ran.out.contains("FAIL"), ran.out.constData());
        QVERIFY2(report.code == cli::exitcode::kDone, report.err.constData());
        return;
    }
    // The port and what went wrong are named; nothing is printed or recorded.
    QVERIFY2(ran.err.contains((meter.linkPath() + QStringLiteral(": ") + message).toUtf8()),
             ran.err.constData());
    // One failed poll spoils the whole check. No mean is taken from the polls that were answered,
    // and no partial result is printed.
    QVERIFY(ran.out.isEmpty());
    QCOMPARE(report.code, cli::exitcode::kUsage);
    QVERIFY2(report.err.contains("no entries"), report.err.constData());
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(VerificationEndToEnd)
#include "tst_verification.moc"
