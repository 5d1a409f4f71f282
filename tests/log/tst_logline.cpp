// What one message becomes in the log file: its fields, and the text made safe.

#include "log/logline.h"

#include <QRegularExpression>
#include <QTest>

using namespace vantrel::log;

class LogLineTest : public QObject {
    Q_OBJECT
private slots:
    void aLineHasTimeProgramProcessCategoryAndText_data();
    void aLineHasTimeProgramProcessCategoryAndText();
    void theLocalTimeCarriesItsOffset();
    void passwordsNeverReachTheLog_data();
    void passwordsNeverReachTheLog();
    void framesAreLeftOutBelowTheDebugLevel_data();
    void framesAreLeftOutBelowTheDebugLevel();
    void aMessageStaysOnOneLine_data();
    void aMessageStaysOnOneLine();
};

void LogLineTest::aLineHasTimeProgramProcessCategoryAndText_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("program");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");

    const QDate day(2026, 12, 17);
    const QTime at(9, 19, 45, 180);
    QTest::newRow("a warning, an hour east of UTC")
        << QDateTime(day, at, Qt::OffsetFromUTC, 3600) << "vantrel" << qint64{4711}
        << "vantrel.records" << int(QtWarningMsg) << "the workshop does not answer"
        << "2026-12-17T09:19:45.180+01:00 vantrel[4711] vantrel.records: the workshop does not "
           "answer\n";
    QTest::newRow("UTC")
        << QDateTime(day, at, Qt::UTC) << "vantrel-cli" << qint64{1} << "vantrel.cli"
        << int(QtInfoMsg) << "COM1: could not be opened"
        << "2026-12-17T09:19:45.180Z vantrel-cli[1] vantrel.cli: COM1: could not be opened\n";
    QTest::newRow("west of UTC, by half hours")
        << QDateTime(day, at, Qt::OffsetFromUTC, -(3 * 3600 + 1800)) << "vantrel-meter-sim"
        << qint64{99999} << "vantrel.meter-sim" << int(QtInfoMsg) << "line /dev/pts/3 open"
        << "2026-12-17T09:19:45.180-03:30 vantrel-meter-sim[99999] vantrel.meter-sim: line "
           "/dev/pts/3 open\n";
    QTest::newRow("Qt's own category")
        << QDateTime(day, at, Qt::UTC) << "vantrel" << qint64{7} << "qt.qpa.xcb"
        << int(QtWarningMsg) << "could not connect to display"
        << "2026-12-17T09:19:45.180Z vantrel[7] qt.qpa.xcb: could not connect to display\n";
    QTest::newRow("text beyond the longest is cut and counted")
        << QDateTime(day, at, Qt::UTC) << "vantrel" << qint64{7} << "default" << int(QtInfoMsg)
        << QString(kLongestText + 25, QLatin1Char('y'))
        << "2026-12-17T09:19:45.180Z vantrel[7] default: " +
               QString(kLongestText, QLatin1Char('y')) + "... (25 more characters)\n";
    QTest::newRow("UTF-8") << QDateTime(day, at, Qt::UTC) << "vantrel" << qint64{7}
                           << "vantrel.line" << int(QtInfoMsg)
                           << QString::fromUtf8("Phase A 220 V \u00b10.05 %")
                           << QString::fromUtf8(
                                  "2026-12-17T09:19:45.180Z vantrel[7] vantrel.line: Phase A 220 V "
                                  "\u00b10.05 %\n");
}

void LogLineTest::aLineHasTimeProgramProcessCategoryAndText()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, program);
    QFETCH(qint64, pid);
    QFETCH(QString, category);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(QString::fromUtf8(
                 formatLine(time, program, pid, category, static_cast<QtMsgType>(type), text)),
             line);
}

void LogLineTest::theLocalTimeCarriesItsOffset()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString line =
        QString::fromUtf8(formatLine(now, u"vantrel", 3, u"vantrel.line", QtInfoMsg, u"x"_qs));
    static const QRegularExpression shape(QStringLiteral(
        R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(?:Z|[+-]\d\d:\d\d)) vantrel\[3\] vantrel\.line: x\n$)"));
    const QRegularExpressionMatch m = shape.match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line));
    const QDateTime read = QDateTime::fromString(m.captured(1), Qt::ISODateWithMs);
    QCOMPARE(read.toMSecsSinceEpoch(), now.toMSecsSinceEpoch());
    QCOMPARE(read.offsetFromUtc(), now.offsetFromUtc());
}

void LogLineTest::passwordsNeverReachTheLog_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");

    QTest::newRow("address with a password")
        << "database/url postgresql://bench:s3cret@workshop:5432/vantrel cannot be used"
        << "database/url postgresql://bench:***@workshop:5432/vantrel cannot be used";
    QTest::newRow("password holding @ and :") << "postgresql://bench:p@ss:w@rd@workshop/vantrel"
                                              << "postgresql://bench:***@workshop/vantrel";
    QTest::newRow("address without a password") << "postgresql://bench@workshop/vantrel"
                                                << "postgresql://bench@workshop/vantrel";
    QTest::newRow("address with a port only") << "postgresql://workshop:5432/vantrel"
                                              << "postgresql://workshop:5432/vantrel";
    QTest::newRow("IPv6 host") << "postgres://u:pw@[::1]:5432/db"
                               << "postgres://u:***@[::1]:5432/db";
    QTest::newRow("two addresses") << "from http://a:one@x/ to https://b:two@y/"
                                   << "from http://a:***@x/ to https://b:***@y/";
    QTest::newRow("empty password") << "postgresql://bench:@workshop/db"
                                    << "postgresql://bench:***@workshop/db";
    QTest::newRow("in the query") << "postgresql://workshop/db?password=hunter2&sslmode=require"
                                  << "postgresql://workshop/db?password=***&sslmode=require";
    QTest::newRow("key and value") << "host=workshop password=hunter2 dbname=vantrel"
                                   << "host=workshop password=*** dbname=vantrel";
    QTest::newRow("quoted with blanks") << "password = 'two words' user=bench"
                                        << "password = *** user=bench";
    QTest::newRow("unterminated quote") << "password='open to the end"
                                        << "password=***";
    QTest::newRow("environment variable") << "PGPASSWORD=hunter2 psql"
                                          << "PGPASSWORD=*** psql";
    QTest::newRow("other spellings") << "pwd=a Passwd=b db_password=c"
                                     << "pwd=*** Passwd=*** db_password=***";
    QTest::newRow("the word alone") << "a password is asked for"
                                    << "a password is asked for";
    QTest::newRow("an address inside another's authority") << "a://bhttp://u:pw@h/"
                                                           << "a://bhttp://u:***@h/";
}

void LogLineTest::passwordsNeverReachTheLog()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(withoutPasswords(text), logged);
    // A line break in the value does not let its end through.
    const QString broken = QStringLiteral("password=se\ncret and postgresql://u:se\ncret@h/db");
    QVERIFY(!formatLine(QDateTime::currentDateTime(), u"vantrel", 1, u"vantrel.records",
                        QtWarningMsg, broken)
                 .contains("cret"));
    // Whatever the level.
    const QByteArray line = formatLine(QDateTime::currentDateTime(), u"vantrel", 1,
                                       u"vantrel.records", QtDebugMsg, text);
    QVERIFY2(line.endsWith(": " + logged.toUtf8() + '\n'), line.constData());
}

void LogLineTest::framesAreLeftOutBelowTheDebugLevel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("belowDebug");

    QTest::newRow("a poll") << "sent FF 00 42 00 42 E0"
                            << "sent [frame of 6 bytes]";
    QTest::newRow("a calibration, lower case") << "ff 00 62 07 01 02 01 00 00 5c 43 78 e0 refused"
                                               << "[frame of 13 bytes] refused";
    QTest::newRow("two frames") << "FF 00 41 00 41 E0 then FF 00 42 00 BD E0"
                                << "[frame of 6 bytes] then [frame of 6 bytes]";
    QTest::newRow("an encoded value of four bytes stays") << "encoded 00 00 5C 43"
                                                          << "encoded 00 00 5C 43";
    QTest::newRow("five bytes stay") << "FF 00 42 00 42"
                                     << "FF 00 42 00 42";
    QTest::newRow("hex digits before are no byte") << "id 0AFF 00 42 00 42 E0"
                                                   << "id 0AFF 00 42 00 42 E0";
    QTest::newRow("hex digits after are no byte") << "FF 00 42 00 42 E0A"
                                                  << "FF 00 42 00 42 E0A";
    QTest::newRow("a digest without blanks stays")
        << "row 12: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"
        << "row 12: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
}

void LogLineTest::framesAreLeftOutBelowTheDebugLevel()
{
    QFETCH(QString, text);
    QFETCH(QString, belowDebug);
    QCOMPARE(withoutFrames(text), belowDebug);
    const QDateTime now = QDateTime::currentDateTime();
    for (const QtMsgType type : {QtInfoMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg})
        QVERIFY(formatLine(now, u"vantrel", 1, u"vantrel.line", type, text)
                    .endsWith(": " + belowDebug.toUtf8() + '\n'));
    QVERIFY(formatLine(now, u"vantrel", 1, u"vantrel.line", QtDebugMsg, text)
                .endsWith(": " + text.toUtf8() + '\n'));
}

void LogLineTest::aMessageStaysOnOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");

    QTest::newRow("line feed") << "first\nsecond"
                               << "first\\nsecond";
    QTest::newRow("carriage return") << "over\rwritten"
                                     << "over\\rwritten";
    QTest::newRow("tab") << "a\tb"
                         << "a\\tb";
    QTest::newRow("escape") << QStringLiteral("red \x1b[31m") << "red \\x1b[31m";
    QTest::newRow("nul") << QString(QChar(0)) + QLatin1Char('x') << "\\x00x";
    QTest::newRow("delete") << QStringLiteral("a\x7f") << "a\\x7f";
    QTest::newRow("next line") << QString(QChar(0x85)) << "\\u0085";
    QTest::newRow("line separator") << QString(QChar(0x2028)) << "\\u2028";
    QTest::newRow("paragraph separator") << QString(QChar(0x2029)) << "\\u2029";
    QTest::newRow("a C1 control") << QString(QChar(0x9B)) + QStringLiteral("31m") << "\\u009b31m";
    QTest::newRow("right-to-left override")
        << QStringLiteral("a") + QChar(0x202E) + QStringLiteral("cba") << "a\\u202ecba";
    QTest::newRow("plain text stays") << "COM1: 5 % (A)"
                                      << "COM1: 5 % (A)";
}

void LogLineTest::aMessageStaysOnOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    QCOMPARE(onOneLine(text), logged);
    const QByteArray line =
        formatLine(QDateTime::currentDateTime(), u"vantrel", 1, u"default", QtInfoMsg, text);
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(line.endsWith(": " + logged.toUtf8() + '\n'));
}

QTEST_GUILESS_MAIN(LogLineTest)
#include "tst_logline.moc"
