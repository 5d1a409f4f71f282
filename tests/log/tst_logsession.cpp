// A program's log: Qt's messages to stderr as before and to the shared file, switched by
// QT_LOGGING_RULES; several programs writing it at once; what a program prints itself.

#include "log/categories.h"
#include "log/logfile.h"
#include "log/logsession.h"
#include "logwriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using namespace vantrel::log;
using namespace vantrel::log::test;

namespace {

constexpr std::chrono::milliseconds kFlushWait{10000};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of the log and its old files, oldest first.
QStringList logLines(const QString& folder)
{
    const QString path = folder + QStringLiteral("/vantrel.log");
    QStringList lines;
    for (const QString& name : {path + QStringLiteral(".3"), path + QStringLiteral(".2"),
                                path + QStringLiteral(".1"), path}) {
        const QString text = QString::fromUtf8(contents(name));
        if (!text.isEmpty())
            lines += text.chopped(1).split(QLatin1Char('\n'));
    }
    return lines;
}

// The texts of the lines, after "category: ".
QStringList textsIn(const QStringList& lines, const QString& category)
{
    QStringList texts;
    const QString marker = QStringLiteral("] ") + category + QStringLiteral(": ");
    for (const QString& line : lines) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0)
            texts.append(line.mid(at + marker.size()));
    }
    return texts;
}

} // namespace

class LogSessionTest : public QObject {
    Q_OBJECT
private slots:
    void messagesReachTheFileOneLineEach();
    void whatAProgramPrintsItselfIsTeedToTheFile();
    void linesWaitForAHeldLockAndAreNotLost();
    void stderrStaysAsItWasAndRulesSwitchCategories_data();
    void stderrStaysAsItWasAndRulesSwitchCategories();
    void aFolderThatCannotBeUsedIsSaidOnce_data();
    void aFolderThatCannotBeUsedIsSaidOnce();
    void programsWritingAtOnceNeitherLoseNorMixLines_data();
    void programsWritingAtOnceNeitherLoseNorMixLines();
};

void LogSessionTest::messagesReachTheFileOneLineEach()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("vantrel"));
    {
        LogSession session(QStringLiteral("tester"), folder);
        QCOMPARE(session.filePath(), folder + QStringLiteral("/vantrel.log"));
        qCWarning(lcRecords).noquote() << "the journal is\nbusy";
        qCInfo(lcLine).noquote() << "reply FF 00 43 00 43 E0 refused";
        qCDebug(lcLine).noquote() << "sent FF 00 42 00 42 E0"; // off by default
        LogSession::record(lcCli(), QtWarningMsg, QStringLiteral("COM2: no reply"));
        QVERIFY(session.flush(kFlushWait));

        const QStringList lines = logLines(folder);
        static const QRegularExpression shape(
            QStringLiteral(
                R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) tester\[%1\] \S+: .*$)")
                .arg(QCoreApplication::applicationPid()));
        for (const QString& line : lines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(textsIn(lines, QStringLiteral("vantrel.records")),
                 QStringList{QStringLiteral("the journal is\\nbusy")});
        QCOMPARE(textsIn(lines, QStringLiteral("vantrel.line")),
                 QStringList{QStringLiteral("reply [frame of 6 bytes] refused")});
        QCOMPARE(textsIn(lines, QStringLiteral("vantrel.cli")),
                 QStringList{QStringLiteral("COM2: no reply")});

        // Frames reach the file only when debug messages are asked for.
        QLoggingCategory::setFilterRules(QStringLiteral("vantrel.line.debug=true"));
        qCDebug(lcLine).noquote() << "sent FF 00 42 00 42 E0";
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(session.flush(kFlushWait));
        QCOMPARE(textsIn(logLines(folder), QStringLiteral("vantrel.line")).last(),
                 QStringLiteral("sent FF 00 42 00 42 E0"));
    }
    // No session, no file: a message after it changes nothing.
    const QByteArray before = contents(folder + QStringLiteral("/vantrel.log"));
    LogSession::record(lcCli(), QtWarningMsg, QStringLiteral("after the end"));
    qCWarning(lcRecords) << "after the end";
    QCOMPARE(contents(folder + QStringLiteral("/vantrel.log")), before);
}

void LogSessionTest::whatAProgramPrintsItselfIsTeedToTheFile()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("vantrel"));
    LogSession session(QStringLiteral("tester"), folder);
    QBuffer stderrLike;
    QVERIFY(stderrLike.open(QIODevice::WriteOnly));
    const QByteArray printed = "tester: 'link' needs --port\nCOM1: could not be opened\npart";
    {
        TeeToLog tee(stderrLike, lcCli(), QStringLiteral("tester"));
        tee.write(printed.left(10));
        tee.write(printed.mid(10));
        tee.write(" of a line\n");
        QVERIFY(session.flush(kFlushWait));
        // What was written goes on unchanged.
        QCOMPARE(stderrLike.data(), printed + " of a line\n");
        tee.write("unfinished at the end");
    }
    QVERIFY(session.flush(kFlushWait));
    QCOMPARE(textsIn(logLines(folder), QStringLiteral("vantrel.cli")),
             (QStringList{"'link' needs --port", "COM1: could not be opened", "part of a line",
                          "unfinished at the end"}));
}

void LogSessionTest::linesWaitForAHeldLockAndAreNotLost()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("vantrel"));
    LogSession session(QStringLiteral("tester"), folder, std::chrono::milliseconds(100));
    qCWarning(lcRecords).noquote() << "first";
    QVERIFY(session.flush(kFlushWait));

    auto held = std::make_unique<QLockFile>(folder + QStringLiteral("/vantrel.log.lock"));
    QVERIFY(held->tryLock(0));
    for (int i = 0; i < 50; ++i)
        qCWarning(lcRecords).noquote() << "waiting" << i;
    // The messages did not wait: only the file does.
    QVERIFY(!session.flush(std::chrono::milliseconds(300)));
    QCOMPARE(textsIn(logLines(folder), QStringLiteral("vantrel.records")),
             QStringList{QStringLiteral("first")});

    held.reset();
    QVERIFY(session.flush(kFlushWait));
    QStringList expected{QStringLiteral("first")};
    for (int i = 0; i < 50; ++i)
        expected.append(QStringLiteral("waiting %1").arg(i));
    QCOMPARE(textsIn(logLines(folder), QStringLiteral("vantrel.records")), expected);
}

void LogSessionTest::stderrStaysAsItWasAndRulesSwitchCategories_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("onStderr");
    QTest::addColumn<QStringList>("inTheFile"); // "category: text"

    const QString notice = QStringLiteral("logwriter: a records notice");
    const QString qtWarning = QStringLiteral("a plain Qt warning");
    const QString settings = QStringLiteral(
        "logwriter: database/url postgresql://bench:secret@workshop/db cannot be used");
    const QString twoLines = QStringLiteral("logwriter: two lines\nin one message");
    const QString loggedNotice = QStringLiteral("vantrel.records: a records notice");
    const QString loggedQt = QStringLiteral("default: a plain Qt warning");
    const QString loggedReply = QStringLiteral("vantrel.line: reply [frame of 6 bytes] refused");
    const QString loggedSettings = QStringLiteral(
        "vantrel.settings: database/url postgresql://bench:***@workshop/db cannot be used");
    const QString loggedTwoLines = QStringLiteral("vantrel.records: two lines\\nin one message");

    const QString reply = QStringLiteral("logwriter: reply FF 00 43 00 43 E0 refused");
    const QString sent = QStringLiteral("logwriter: sent FF 00 42 00 42 E0");
    QTest::newRow("default rules")
        << QString() << QStringList{notice, qtWarning, reply, settings, twoLines}
        << QStringList{loggedNotice, loggedQt, loggedReply, loggedSettings, loggedTwoLines};
    QTest::newRow("records switched off")
        << "vantrel.records=false" << QStringList{qtWarning, reply, settings}
        << QStringList{loggedQt, loggedReply, loggedSettings};
    QTest::newRow("the line's debug messages on")
        << "vantrel.line.debug=true"
        << QStringList{notice, qtWarning, sent, reply, settings, twoLines}
        << QStringList{loggedNotice, loggedQt,       "vantrel.line: sent FF 00 42 00 42 E0",
                       loggedReply,  loggedSettings, loggedTwoLines};
    QTest::newRow("all of the programs' own off")
        << "vantrel.*=false" << QStringList{qtWarning} << QStringList{loggedQt};
}

void LogSessionTest::stderrStaysAsItWasAndRulesSwitchCategories()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, onStderr);
    QFETCH(QStringList, inTheFile);

    QTemporaryDir dir;
    QProcessEnvironment environment = writerEnvironment(dir.path());
    if (!rules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    environment.remove(QStringLiteral("QT_MESSAGE_PATTERN"));
    const auto writer = startWriter({QStringLiteral("samples")}, environment);
    QVERIFY(writer->waitForFinished(kWriterWaitMs));
    QCOMPARE(writer->exitCode(), 0);

    const QString err = QString::fromLocal8Bit(writer->readAllStandardError());
    QCOMPARE(err, onStderr.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QStringList logged;
    for (const QString& line : logLines(dir.filePath(QStringLiteral("vantrel"))))
        logged.append(line.section(QStringLiteral("] "), 1));
    QCOMPARE(logged, inTheFile);
}

void LogSessionTest::aFolderThatCannotBeUsedIsSaidOnce_data()
{
    QTest::addColumn<QString>("stateHome"); // "FILE/..." is under a plain file
    QTest::addColumn<QString>("said");
    QTest::newRow("relative") << "state"
                              << "logwriter: XDG_STATE_HOME=state is not an absolute "
                                 "path, so no log is kept";
    QTest::newRow("under a plain file") << "FILE/state"
                                        << "logwriter: no log is kept: cannot make";
}

void LogSessionTest::aFolderThatCannotBeUsedIsSaidOnce()
{
    QFETCH(QString, stateHome);
    QFETCH(QString, said);

    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("FILE")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    stateHome.replace(QStringLiteral("FILE"), plain.fileName());
    const auto writer = startWriter({QStringLiteral("samples")}, writerEnvironment(stateHome));
    QVERIFY(writer->waitForFinished(kWriterWaitMs));
    QCOMPARE(writer->exitCode(), 0);

    const QStringList err =
        QString::fromLocal8Bit(writer->readAllStandardError()).split(QLatin1Char('\n'));
    QVERIFY2(err.first().startsWith(said), qPrintable(err.first()));
    QCOMPARE(err.filter(QStringLiteral("no log is kept")).size(), 1);
    // The messages themselves still show.
    QVERIFY(err.contains(QStringLiteral("logwriter: a records notice")));
}

void LogSessionTest::programsWritingAtOnceNeitherLoseNorMixLines_data()
{
    QTest::addColumn<int>("writers");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("padding");
    // Each run crosses at least one rotation and stays within the four files kept.
    QTest::newRow("two programs, many short lines") << 2 << 5000 << 80;
    QTest::newRow("five programs, longer lines") << 5 << 1500 << 200;
}

void LogSessionTest::programsWritingAtOnceNeitherLoseNorMixLines()
{
    QFETCH(int, writers);
    QFETCH(int, lines);
    QFETCH(int, padding);

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int w = 0; w < writers; ++w) {
        running.push_back(startWriter({QStringLiteral("bulk"), QString::number(w),
                                       QString::number(lines), QString::number(padding)},
                                      writerEnvironment(dir.path())));
        running.back()->setStandardErrorFile(QProcess::nullDevice());
    }
    for (const auto& writer : running) {
        QVERIFY(writer->waitForFinished(kWriterWaitMs));
        QCOMPARE(writer->exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer->exitCode(), 0);
    }

    const QString folder = dir.filePath(QStringLiteral("vantrel"));
    QVERIFY(QFile::exists(folder + QStringLiteral("/vantrel.log.1")));
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        QVERIFY2(QFileInfo(folder + u'/' + name).size() <= kRotateAt, qPrintable(name));
    static const QRegularExpression shape(
        QStringLiteral(R"(^\S+ logwriter\[(\d+)\] vantrel\.line: writer (\d+) line (\d+) (x*)$)"));
    std::map<int, int> next;    // per writer, the line expected next
    std::map<int, qint64> pids; // per writer, its process
    for (const QString& line : logLines(folder)) {
        const QRegularExpressionMatch m = shape.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line.left(200)));
        const int writer = m.captured(2).toInt();
        QCOMPARE(m.captured(3).toInt(), next[writer]++);
        QCOMPARE(m.captured(4).size(), padding);
        const qint64 pid = m.captured(1).toLongLong();
        QCOMPARE(pids.emplace(writer, pid).first->second, pid);
    }
    QCOMPARE(static_cast<int>(next.size()), writers);
    for (const auto& [writer, count] : next)
        QCOMPARE(count, lines);
}

QTEST_GUILESS_MAIN(LogSessionTest)
#include "tst_logsession.moc"
