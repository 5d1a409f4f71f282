// What vantrel-cli writes: the three reading formats, the fields' quoting, the ports listing and
// which device a --port opens.

#include "acquisition/decoders.h"
#include "acquisition/judgement.h"
#include "acquisition/pagecatalogue.h"
#include "cli/output.h"
#include "cli/ports.h"
#include "samplereplies.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// RFC 4180 records, for reading back what was written.
QList<QStringList> readCsv(const QByteArray& bytes)
{
    // A row is stored only when CR LF is met, and a remainder without one is dropped. The row
    // counts in the tests therefore also check that each record, the last included, is properly
    // ended.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    const QString text = QString::fromUtf8(bytes);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, two quote marks stand for one. The pair has to be tried before the
            // single mark, or the first of the two would end the field; skipping one more
            // character consumes the second.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            // std::exchange hands over the finished field and leaves an empty one for the next, so
            // two commas in a row give an empty field.
            row.append(std::exchange(field, {}));
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row.append(std::exchange(field, {}));
            rows.append(std::exchange(row, {}));
            ++i;
        } else {
            // A CR or LF on its own outside quotes lands here and stays in the field, so a record
            // ended by a bare LF would run into the next one and spoil the row count.
            field += c;
        }
    }
    return rows;
}

// Gives the captions in the order of the catalogue, which is the order of columns, lines and keys
// the tests expect from the output.
QStringList captionsOf(std::int16_t pageId)
{
    QStringList captions;
    for (const catalogue::Box& b : catalogue::boxesOf(pageId))
        captions.append(b.caption);
    return captions;
}

} // namespace

// Writes sample readings and made-up port lists in each format and compares the result as bytes or
// after reading it back. The environment is shared by the whole process, so the port name test
// sets its variables anew for each row.
class BatchOutputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void csvFieldsAreQuotedOnlyWhenTheyMustBe_data();
    void csvFieldsAreQuotedOnlyWhenTheyMustBe();
    void jsonStringsEscapeWhatJsonRequires_data();
    void jsonStringsEscapeWhatJsonRequires();
    void timesAreUtcWithMilliseconds();
    void everyFormatCarriesEveryBoxOfThePageInItsOrder_data();
    void everyFormatCarriesEveryBoxOfThePageInItsOrder();
    void aPortNameThatNeedsQuotingSurvivesEveryFormat();
    void portsAreListedOneALine();
    void comNamesResolveAsTheWindowResolvesThem_data();
    void comNamesResolveAsTheWindowResolvesThem();

private:
    // The directory is deleted together with the test object, so the path put in the environment
    // stays valid through every test.
    QTemporaryDir m_config;
};

void BatchOutputTest::initTestCase()
{
    // No settings file of the user's may change where a COM name leads.
    QVERIFY(m_config.isValid());
    // initTestCase runs once before the other tests, so the variable is in place before any port
    // name is resolved.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
}

void BatchOutputTest::csvFieldsAreQuotedOnlyWhenTheyMustBe_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << "220.00" << QByteArray("220.00");
    // An empty field is written as nothing at all, not as a pair of quotes.
    QTest::newRow("empty") << "" << QByteArray("");
    QTest::newRow("comma") << "a,b" << QByteArray("\"a,b\"");
    // Each inner quote is doubled and the whole is put in quotes, so a quote at the end of the
    // text gives three in a row.
    QTest::newRow("quote") << "say \"hi\"" << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << "a\nb" << QByteArray("\"a\nb\"");
    // A carriage return alone is enough to need quotes, though a record ends only at CR LF.
    QTest::newRow("carriage return") << "a\rb" << QByteArray("\"a\rb\"");
    QTest::newRow("percent and parentheses") << "Voltage(%)" << QByteArray("Voltage(%)");
    QTest::newRow("UTF-8") << QString::fromUtf8("台架 7") << QByteArray("台架 7");
}

void BatchOutputTest::csvFieldsAreQuotedOnlyWhenTheyMustBe()
{
    QFETCH(QString, field);
    QFETCH(QByteArray, written);
    QCOMPARE(csvField(field), written);
}

void BatchOutputTest::jsonStringsEscapeWhatJsonRequires_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain") << "Normal" << QByteArray("\"Normal\"");
    QTest::newRow("quote and backslash") << "a\"b\\c" << QByteArray("\"a\\\"b\\\\c\"");
    QTest::newRow("line breaks and tab") << "a\nb\rc\td" << QByteArray("\"a\\nb\\rc\\td\"");
    QTest::newRow("other control character") << QString(QChar(0x01)) << QByteArray("\"\\u0001\"");
    QTest::newRow("outside the basic plane")
        << QString::fromUtf8("\xF0\x9F\x94\x8C") << QByteArray("\"\xF0\x9F\x94\x8C\"");
    QTest::newRow("full-width percent") << QString::fromUtf8("％") << QByteArray("\"％\"");
}

void BatchOutputTest::jsonStringsEscapeWhatJsonRequires()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    QCOMPARE(jsonString(text), written);
}

void BatchOutputTest::timesAreUtcWithMilliseconds()
{
    QCOMPARE(utcText(0), QStringLiteral("1970-01-01T00:00:00.000Z"));
    // The last three digits of the count are the milliseconds, .123. In the line above they are
    // zero and are still written, so the text has a constant width.
    QCOMPARE(utcText(1797483840123), QStringLiteral("2026-12-17T05:04:00.123Z"));
}

void BatchOutputTest::everyFormatCarriesEveryBoxOfThePageInItsOrder_data()
{
    QTest::addColumn<int>("pageId");
    QTest::addColumn<int>("letter");
    // In these rows the letter is 'A' plus the page id, as 'B' for 1 and 'I' for 8. A new row must
    // keep the two in step, or the reply would be decoded for another page.
    QTest::newRow("basic parameters") << 1 << int('B');
    QTest::newRow("phase B harmonics") << 3 << int('D');
    QTest::newRow("distortion") << 5 << int('F');
    QTest::newRow("energy") << 6 << int('G');
    QTest::newRow("harmonic power") << 8 << int('I');
}

void BatchOutputTest::everyFormatCarriesEveryBoxOfThePageInItsOrder()
{
    QFETCH(int, pageId);
    QFETCH(int, letter);
    const auto page = static_cast<std::int16_t>(pageId);
    const QByteArray reply = samples::sampleReply(static_cast<CommandLetter>(letter));
    const PageTexts texts = judgeReply(reply, static_cast<CommandLetter>(letter)).texts;
    QVERIFY(!texts.empty());
    const QStringList captions = captionsOf(page);
    QStringList expected; // the decoder's text of each box, in the page's order
    for (const catalogue::Box& b : catalogue::boxesOf(page)) {
        // A text is found by its array and index and not by its position, so the decoder may
        // deliver texts in an order other than the page's.
        const auto it = std::find_if(texts.begin(), texts.end(), [&](const BoxText& t) {
            return t.box == b.array && t.index == b.index;
        });
        // This stops the test with the box's name when the decoder gave no text for it, before the
        // iterator is dereferenced below.
        QVERIFY2(it != texts.end(), qPrintable(b.objectName));
        expected.append(it->text);
    }
    const qint64 at = 1797483840123;

    const ReadingFormat csv(OutputFormat::Csv, page, QStringLiteral("page"));
    // The header is asked for once and each poll adds one record, so two polls make three rows.
    // The first poll has no board and must leave that column empty rather than drop it, or the
    // later columns would shift.
    const QList<QStringList> rows =
        readCsv(csv.header() + csv.poll(QStringLiteral("COM1"), {}, at, texts) +
                csv.poll(QStringLiteral("COM2"), QStringLiteral("A-17"), at, texts));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0], QStringList({QStringLiteral("port"), QStringLiteral("board"),
                                   QStringLiteral("time_utc")}) +
                          captions);
    QCOMPARE(rows[1], QStringList({QStringLiteral("COM1"), QString(), utcText(at)}) + expected);
    QCOMPARE(rows[2],
             QStringList({QStringLiteral("COM2"), QStringLiteral("A-17"), utcText(at)}) + expected);

    // One port: each line starts with the local time; several: the port follows it.
    for (const bool severalPorts : {false, true}) {
        const ReadingFormat txt(OutputFormat::Text, page, QStringLiteral("page"), severalPorts);
        QVERIFY(txt.header().isEmpty());
        // The text ends in a line feed, so a plain split would give one empty piece too many;
        // skipping empty parts leaves one line per box.
        const QStringList lines = QString::fromUtf8(txt.poll(QStringLiteral("COM1"), {}, at, texts))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), captions.size());
        const QString local =
            QDateTime::fromMSecsSinceEpoch(at).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        const QString tag = severalPorts ? QStringLiteral("COM1\t") : QString();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStringList fields = lines[i].split(QLatin1Char('\t'));
            // The prefix check leaves room for something after the milliseconds. The next check
            // reads the whole field back and requires the same instant, so whatever follows must
            // not change the time.
            QVERIFY2(fields[0].startsWith(local), qPrintable(lines[i]));
            QVERIFY2(QDateTime::fromString(fields[0], Qt::ISODateWithMs).toMSecsSinceEpoch() == at,
                     qPrintable(fields[0]));
            // Both markers are filled by one arg call, so a percent sign and digit inside a
            // caption could not be taken for a marker.
            QCOMPARE(fields.mid(1).join(QLatin1Char('\t')),
                     tag + QStringLiteral("%1\t%2").arg(captions[i], expected[i]));
        }
    }

    const ReadingFormat json(OutputFormat::Json, page, QStringLiteral("basic"));
    const QByteArray line = json.poll(QStringLiteral("COM1"), QStringLiteral("A-17"), at, texts);
    // The beginning is compared as bytes because QJsonObject sorts its keys: after parsing, the
    // order of the boxes could no longer be checked.
    QByteArray start = "{\"port\":\"COM1\",\"board\":\"A-17\",\"time_utc\":\"" +
                       utcText(at).toUtf8() + "\",\"page\":\"basic\",\"values\":{";
    for (qsizetype i = 0; i < captions.size(); ++i)
        start += (i > 0 ? "," : "") + jsonString(captions[i]) + ':' + jsonString(expected[i]);
    start += "},\"numbers\":{";
    // The byte comparison ends where "numbers" opens. What follows is parsed instead, so the test
    // does not fix how a number is spelled, just its value.
    QVERIFY2(line.startsWith(start), line.constData());
    QVERIFY(line.endsWith("}}\n"));
    // Each box that shows a number carries it as a JSON number, the number its text shows; a
    // box of words has none.
    const QJsonObject numbers =
        QJsonDocument::fromJson(line).object().value(QLatin1String("numbers")).toObject();
    int numeric = 0;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        bool isNumber = false;
        const double shown = expected[i].toDouble(&isNumber);
        const QJsonValue value = numbers.value(captions[i]);
        if (!isNumber) {
            QVERIFY2(value.isUndefined(), qPrintable(captions[i]));
            continue;
        }
        ++numeric;
        QVERIFY2(value.isDouble(), qPrintable(captions[i] + QLatin1String(": ") + expected[i]));
        QCOMPARE(value.toDouble(), shown);
    }
    // Equal counts rule out extra keys that match none of the captions, which the loop would not
    // notice.
    QCOMPARE(numbers.size(), numeric);
    // Without this, a page whose texts all failed to read as numbers would pass with an empty
    // "numbers" object.
    QVERIFY(numeric > 0);
}

void BatchOutputTest::aPortNameThatNeedsQuotingSurvivesEveryFormat()
{
    // The comma and the quotes each force CSV quoting, while JSON has to escape only the quotes.
    const QString port = QStringLiteral("/tmp/bench \"3\",left");
    const PageTexts texts = judgeReply(samples::sampleReply('F'), 'F').texts;
    const ReadingFormat csv(OutputFormat::Csv, 5, QStringLiteral("distortion"));
    const QList<QStringList> rows = readCsv(csv.poll(port, {}, 0, texts));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].first(), port);
    // Three leading columns (port, board and time) and the six boxes of this page. A comma left
    // unquoted in the port name would make it ten.
    QCOMPARE(rows[0].size(), 3 + 6);

    const ReadingFormat json(OutputFormat::Json, 5, QStringLiteral("distortion"));
    const QByteArray object = json.poll(port, {}, 0, texts);
    // A board that was not given is null in JSON, whereas CSV leaves the column empty.
    QVERIFY2(object.startsWith("{\"port\":\"/tmp/bench \\\"3\\\",left\",\"board\":null,"), object);
}

void BatchOutputTest::portsAreListedOneALine()
{
    SerialPortDescription adapter;
    adapter.devicePath = QStringLiteral("/dev/ttyUSB0");
    adapter.byIdPath = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0");
    adapter.description = QStringLiteral("FT232R USB UART");
    adapter.manufacturer = QStringLiteral("FTDI");
    adapter.serialNumber = QStringLiteral("A1B2");
    SerialPortDescription builtIn;
    builtIn.devicePath = QStringLiteral("/dev/ttyS0");
    // The tab shows how the formats differ: text output puts a blank in its place because tabs
    // separate its columns, JSON writes \t, and CSV keeps the tab without quotes.
    builtIn.description = QStringLiteral("16550A\tUART");
    const QList<SerialPortDescription> ports{adapter, builtIn};

    // Missing details keep their tabs, four on every line, so a reader can rely on the position of
    // each of the five columns.
    QCOMPARE(portsOutput(ports, OutputFormat::Text),
             QByteArray("/dev/ttyUSB0\t/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0"
                        "\tFT232R USB UART\tFTDI\tA1B2\n"
                        "/dev/ttyS0\t\t16550A UART\t\t\n"));
    // One object per line and no enclosing array, so the output can be read line by line. Missing
    // details are empty strings here, not null.
    QCOMPARE(portsOutput(ports, OutputFormat::Json),
             QByteArray("{\"device\":\"/dev/ttyUSB0\",\"by_id\":\"/dev/serial/by-id/"
                        "usb-FTDI_FT232R_USB_UART_A1B2-if00-port0\",\"description\":\"FT232R USB "
                        "UART\",\"manufacturer\":\"FTDI\",\"serial_number\":\"A1B2\"}\n"
                        "{\"device\":\"/dev/ttyS0\",\"by_id\":\"\",\"description\":"
                        "\"16550A\\tUART\",\"manufacturer\":\"\",\"serial_number\":\"\"}\n"));
    QCOMPARE(portsOutput(ports, OutputFormat::Csv),
             QByteArray("device,by_id,description,manufacturer,serial_number\r\n"
                        "/dev/ttyUSB0,/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0,"
                        "FT232R USB UART,FTDI,A1B2\r\n"
                        "/dev/ttyS0,,16550A\tUART,,\r\n"));
    QCOMPARE(portsOutput({}, OutputFormat::Text), QByteArray());
    // With no ports the CSV still carries its header, while the text output is empty.
    QCOMPARE(portsOutput({}, OutputFormat::Csv),
             QByteArray("device,by_id,description,manufacturer,serial_number\r\n"));
}

void BatchOutputTest::comNamesResolveAsTheWindowResolvesThem_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("refusal"); // the start of the message; empty: none
    QTest::newRow("COM1 from the environment") << "COM1"
                                               << "/dev/serial/by-id/bench-1"
                                               << "COM1"
                                               << "";
    // Unset variables leave the defaults, where the device number is one lower: COM2 is ttyS1 and
    // COM6 is ttyS5.
    QTest::newRow("COM2 by default") << "COM2"
                                     << "/dev/ttyS1"
                                     << "COM2"
                                     << "";
    QTest::newRow("com6 in small letters") << "com6"
                                           << "/dev/ttyS5"
                                           << "COM6"
                                           << "";
    QTest::newRow("a COM name the window has not")
        << "COM3"
        << ""
        << ""
        << "the port 'COM3' is not one of the window's entries: give COM1, COM2 or COM6, or the "
           "full path of a device";
    // A COM name is recognised in either letter case before the text is considered as a path, so
    // the message speaks of the window's entries and not of a relative path.
    QTest::newRow("COM7 in small letters, not a file of that name")
        << "com7"
        << ""
        << ""
        << "the port 'com7' is not one of the window's entries";
    // Only a bare name is looked up. An absolute path is passed on unchanged even if it ends like
    // a COM name, and it belongs to no entry.
    QTest::newRow("a path that ends in a COM name") << "/dev/COM7"
                                                    << "/dev/COM7"
                                                    << ""
                                                    << "";
    QTest::newRow("a device path, as given") << "/dev/ttyUSB0"
                                             << "/dev/ttyUSB0"
                                             << ""
                                             << "";
    QTest::newRow("a relative path") << "meter"
                                     << ""
                                     << ""
                                     << "the port 'meter' cannot be a device: it is not an "
                                        "absolute path";
    // The entry is known, so it is still reported although no device results. For COM3, which the
    // window lacks, both stay empty.
    QTest::newRow("COM6 whose variable is no path")
        << "COM6"
        << ""
        << "COM6"
        << "COM6 opens nothing: the environment variable VANTREL_COM6 cannot be used (it is not "
           "an absolute path)";
}

void BatchOutputTest::comNamesResolveAsTheWindowResolvesThem()
{
    QFETCH(QString, given);
    QFETCH(QString, device);
    QFETCH(QString, entry);
    QFETCH(QString, refusal);
    qputenv("VANTREL_COM1", "/dev/serial/by-id/bench-1");
    qunsetenv("VANTREL_COM2");
    // The comparison is case-sensitive, so the "com6" row does not get the bad variable and shows
    // the default of the same entry.
    if (given == QLatin1String("COM6"))
        qputenv("VANTREL_COM6", "ttyUSB5");
    const ResolvedPort resolved = resolvePort(given);
    // Cleared before the checks, because a failing QCOMPARE leaves the function at once and would
    // leave the variable set for later rows.
    qunsetenv("VANTREL_COM6");
    QCOMPARE(resolved.device, device);
    QCOMPARE(resolved.entry, entry);
    // Rows may give just the start of a message. An empty expectation matches any text here, so
    // the next line is what proves that no refusal came.
    QCOMPARE(resolved.refusal.left(refusal.size()), refusal);
    QCOMPARE(resolved.refusal.isEmpty(), refusal.isEmpty());
}

QTEST_GUILESS_MAIN(BatchOutputTest)
#include "tst_batchoutput.moc"
