/*
 * Writes calibration reports to PDF files and reads them back with the command line tools
 * pdftotext and pdffonts, so the checks see what a reader of the file would get. A run that covers
 * all the meter's points goes through buildReport and writeReportPdf into a temporary folder, and
 * the extracted text is compared with the same Report object. Further tests cover a broken journal
 * and a path that cannot be written. The tool paths are looked up once, before the first test.
 */
#include "runbuilder.h"
#include "verification/reportoutput.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using namespace vantrel::verification;
using namespace vantrel::verification::testing;

namespace {

// Every point of the meter, each found, written and left: enough rows for several pages.
RunBuilder everyPoint()
{
    ReportSettings s;
    s.referenceUncertainty = QStringLiteral("0.05");
    RunBuilder b(s);
    // Placed before all the points: a later reset of this point would void its as-left check,
    // which the PDF test reads without asking whether it is there.
    b.write(requests::resetPhaseLag(2, 7), {});
    b.write(requests::plain('H'), {}, QStringLiteral("time-out"));
    // Counts the points over all phases, 3 times 3 + 14, so 51 at the end. It goes into the
    // decimals of each value, so a cell printed in the wrong row is noticed.
    int n = 0;
    for (int phase = 1; phase <= 3; ++phase) {
        for (const auto& [kind, region] : std::initializer_list<std::pair<PointKind, int>>{
                 {PointKind::Voltage, 2}, {PointKind::Current, 2}, {PointKind::Current, 1}}) {
            ++n;
            // The number is padded to two digits: point 1 is found at 101.01 and left at 100.01,
            // which are errors of 1.01 and 0.01 %.
            b.check(Stage::AsFound, kind, phase, region,
                    QStringLiteral("101.%1").arg(n, 2, 10, QChar(u'0')));
            b.calibrate(kind, phase, region, QStringLiteral("%1.5").arg(200 + n));
            b.check(Stage::AsLeft, kind, phase, region,
                    QStringLiteral("100.%1").arg(n, 2, 10, QChar(u'0')));
        }
        for (const PointKind kind : {PointKind::ApparentPower, PointKind::PhaseLag}) {
            for (int region = 1; region <= 7; ++region) {
                ++n;
                // Found errors run above 2 %, left errors stay at 0.51 or below, so the rated
                // points fail first and pass in the end.
                b.check(Stage::AsFound, kind, phase, region,
                        QStringLiteral("2.%1").arg(n, 2, 10, QChar(u'0')));
                b.calibrate(kind, phase, region,
                            QStringLiteral("-1.%1").arg(n, 2, 10, QChar(u'0')));
                b.check(Stage::AsLeft, kind, phase, region,
                        QStringLiteral("0.%1").arg(n, 2, 10, QChar(u'0')));
            }
        }
    }
    b.run.heads = {
        {QStringLiteral("db-bench-1"), 412,
         QStringLiteral("9f2c4e1d0b7a6f5e4d3c2b1a09f8e7d6c5b4a3928170f6e5d4c3b2a1908f7e6d")}};
    return b;
}

// Texts that the PDF test looks for again in the file. The uncertainty is the same as in
// everyPoint, so that checks and report agree.
ReportSettings reportSettings()
{
    ReportSettings s;
    s.meterType = QStringLiteral("Three-phase board T3");
    s.meterConstant = QStringLiteral("6400");
    s.referenceName = QStringLiteral("Bench standard RS-9");
    s.referenceSerial = QStringLiteral("SN-004217");
    s.referenceCalibrationDue = QDate(2027, 6, 30);
    s.referenceUncertainty = QStringLiteral("0.05");
    return s;
}

// Whether `page` holds the table's head: its captions (pdftotext may read a caption that sits
// over a column of values after the first of them).
bool hasTableHead(const QString& page)
{
    // Each caption is searched on its own, so their order in the extracted text does not matter.
    for (const char* caption : {"As found", "Written", "As left", "Load", "Limit", "Verdict"}) {
        if (!page.contains(QLatin1String(caption)))
            return false;
    }
    return true;
}

// Returns what the program printed, or a text starting with "FAILED" if it did not start, ran over
// 30 seconds or ended with an error. QVERIFY would only leave this helper and not the test, so the
// caller has to look at the result.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("FAILED TO RUN %1: %2")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class ReportPdfTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyValueAndVerdictReadsBackInOrder();
    void aBrokenJournalPdfShowsNoPass();
    void anUnwritableFileIsRefused();

private:
    QString pdftotext_;
    QString pdffonts_;
    // The folder is removed together with the test object, and the PDF files in it go too.
    QTemporaryDir dir_;
};

// Qt Test calls this before the other test functions and runs none of them if it fails, so they
// can use the tool paths without checking them.
void ReportPdfTest::initTestCase()
{
    pdftotext_ = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    pdffonts_ = QStandardPaths::findExecutable(QStringLiteral("pdffonts"));
    // The tools are among the test dependencies (scripts/install-deps): a missing one is a
    // failure, not a skip.
    QVERIFY2(!pdftotext_.isEmpty() && !pdffonts_.isEmpty(),
             "pdftotext and pdffonts (poppler-utils) are needed: run scripts/install-deps");
    QVERIFY(dir_.isValid());
}

void ReportPdfTest::everyValueAndVerdictReadsBackInOrder()
{
    RunBuilder b = everyPoint();
    const Report report = buildReport(b.run, reportSettings(), sampleHeader());
    // 3 phases with 2 current, 1 voltage, 7 apparent power and 7 phase lag points each.
    QCOMPARE(report.rows.size(), 51);
    const QString path = dir_.filePath(QStringLiteral("report.pdf"));
    QString problem;
    QVERIFY2(writeReportPdf(report, path, problem), qPrintable(problem));

    // The "-" makes pdftotext print the text instead of writing it to a file.
    const QString text = run(pdftotext_, {path, QStringLiteral("-")});
    QVERIFY2(!text.startsWith(QLatin1String("FAILED")), qPrintable(text));
    // pdftotext ends each page with a form feed, so the empty part after the last one must not
    // count as a page.
    const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
    QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
    // The table's header on every page that holds a part of it, and the page count in the foot.
    for (int i = 0; i < pages.size(); ++i) {
        // The words of each point contain "phase ", which marks the pages that hold table rows.
        if (pages[i].contains(QLatin1String("phase ")))
            QVERIFY2(hasTableHead(pages[i]), qPrintable(pages[i]));
        QVERIFY(pages[i].contains(QStringLiteral("page %1 of %2").arg(i + 1).arg(pages.size())));
    }

    // Cells wrap their words over lines: compare the words, whatever space is between them.
    const QString flat = text.simplified();
    const ReportHeader h = report.header;
    for (const QString& value :
         {QStringLiteral("Calibration Report No. 17"), QStringLiteral("Board: ") + h.board,
          QStringLiteral("Operator: ") + h.operatorName, QStringLiteral("Host: ") + h.host,
          QStringLiteral("vantrel 0.1.0"), QStringLiteral("23.5 \u00b0C"),
          QStringLiteral("Three-phase board T3"), QStringLiteral("Un 220 V, Ib 5 A, Imax 60 A"),
          QStringLiteral("6400 imp/kWh"), QStringLiteral("Bench standard RS-9"),
          QStringLiteral("SN-004217"), QStringLiteral("2027-06-30"),
          QStringLiteral("uncertainty 0.05 %"), QStringLiteral("IEC 62053-21:2003"),
          QStringLiteral("Guarded acceptance"), QStringLiteral("Approved by"),
          // Class 1 rates neither region 1 nor, at PF 0.5L, region 2: those points keep the
          // report from passing.
          QStringLiteral("Overall verdict: incomplete"), QStringLiteral("chains check out"),
          QStringLiteral("2027-01-15"), // the run's first day, in UTC
          QStringLiteral("reset phase lag calibration, phase B, region 7: OK"),
          QStringLiteral("clear energy: time-out"), QStringLiteral("db-bench-1: entry 412, hash "),
          report.heads[0].hash}) {
        QVERIFY2(flat.contains(value), qPrintable(QStringLiteral("missing: ") + value));
    }

    // Each row's values, and the rows in the report's order: reading order kept.
    qsizetype at = flat.indexOf(QLatin1String("Points"));
    for (const ReportRow& row : report.rows) {
        // Searching on from the previous row proves the order: a row that is missing gives -1, and
        // one printed too early is not found behind it, so both fail the next check.
        const qsizetype start = flat.indexOf(pointWords(row.point), at);
        QVERIFY2(start > at, qPrintable(QStringLiteral("out of order: ") + pointWords(row.point)));
        // The row's text ends where the next point begins. The last row has no successor and ends
        // at the heading of the next section instead; reading one element past the current row is
        // valid only because of that case.
        const qsizetype next = [&] {
            const qsizetype i = &row == &report.rows.last()
                                    ? flat.indexOf(QLatin1String("Resets and clear energy"), start)
                                    : flat.indexOf(pointWords((&row)[1].point), start + 1);
            return i < 0 ? flat.size() : i;
        }();
        const QString cell = flat.mid(start, next - start);
        QStringList expected{row.asFound->check.errorPercent + QStringLiteral(" %"),
                             row.asFound->shownVerdict,
                             row.written[0].typed,
                             row.written[0].encoded,
                             row.written[0].outcome,
                             row.asLeft->check.errorPercent + QStringLiteral(" %"),
                             row.asLeft->check.load,
                             QStringLiteral("\u00b1") + row.asLeft->check.limitPercent,
                             row.shownVerdict};
        // Only points checked by a reading against a reference have these two values.
        if (!row.asLeft->check.reference.isEmpty())
            expected << QStringLiteral("ref %1, meter %2")
                            .arg(row.asLeft->check.reference, row.asLeft->check.meterReading);
        // A point that is not rated has no limit, which leaves a bare plus-minus sign in the list.
        // It is taken out, as there is nothing to look for.
        if (row.asLeft->check.limitPercent.isEmpty())
            expected.removeAll(QStringLiteral("\u00b1"));
        for (const QString& value : expected)
            QVERIFY2(cell.contains(value),
                     qPrintable(QStringLiteral("row %1 lacks %2 in:\n%3")
                                    .arg(pointWords(row.point), value, cell)));
        at = start;
    }

    // Every font embedded.
    const QString fonts = run(pdffonts_, {path});
    const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts);
    // The first two lines are the captions and a rule of dashes, so a third is needed to show that
    // there is any font at all.
    QVERIFY2(lines.size() > 2, qPrintable(fonts));
    // The column is found by its caption, because font names and types may hold spaces and
    // splitting the line would miscount.
    const qsizetype embColumn = lines[0].indexOf(QLatin1String("emb"));
    for (qsizetype i = 2; i < lines.size(); ++i)
        QVERIFY2(lines[i].mid(embColumn, 3) == QLatin1String("yes"), qPrintable(fonts));
}

void ReportPdfTest::aBrokenJournalPdfShowsNoPass()
{
    // The same run as above, whose rated points would show PASS if the journal were intact.
    RunBuilder b = everyPoint();
    b.run.journalIntact = false;
    b.run.journalProblem = QStringLiteral("entry 7 does not match its hash");
    const Report report = buildReport(b.run, reportSettings(), sampleHeader());
    const QString path = dir_.filePath(QStringLiteral("broken.pdf"));
    QString problem;
    QVERIFY2(writeReportPdf(report, path, problem), qPrintable(problem));
    const QString text = run(pdftotext_, {path, QStringLiteral("-")});
    QVERIFY2(text.contains(QLatin1String("THE JOURNAL CHECK FAILED")), qPrintable(text));
    // Searched in the text as extracted, with its line breaks, so this sentence has to stay on one
    // line of the page.
    QVERIFY(text.contains(QLatin1String("entry 7 does not match its hash")));
    QVERIFY(text.contains(QLatin1String("Overall verdict: incomplete")));
    QVERIFY(text.contains(QLatin1String("unconfirmed")));
    // Means something only after the checks above, which prove that the text was really read.
    QVERIFY2(!text.contains(QLatin1String("PASS")), qPrintable(text));
}

void ReportPdfTest::anUnwritableFileIsRefused()
{
    const Report report = buildReport(everyPoint().run, reportSettings(), sampleHeader());
    QString problem;
    // The parent folder is missing, so the file cannot be created. The writer has to return false
    // and name the path in its message.
    const QString path = dir_.filePath(QStringLiteral("no such folder/report.pdf"));
    QVERIFY(!writeReportPdf(report, path, problem));
    QVERIFY2(problem.contains(path), qPrintable(problem));
}

// Laying out text for a PDF needs Qt's fonts and with them a GUI application, which the main of
// the other report test does not create.
QTEST_MAIN(ReportPdfTest)
#include "tst_reportpdf.moc"
