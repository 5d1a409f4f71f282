/*
 * Renders a finished Report as CSV, as JSON and as drawn pages for a painter or a PDF. The small
 * text helpers feed the drawn pages and partly the CSV, while the JSON keeps mostly raw values.
 * For drawing, Layout measures the texts with the target device's fonts and sorts them into pages
 * of positioned items, and drawPage then paints one of these pages. Measuring and painting must
 * therefore use the same device and page rectangle. No verdict is computed here: the outputs take
 * the shown verdicts from the report, so a withheld PASS stays withheld in all of them.
 */
#include "reportoutput.h"

#include "records/csv.h"
#include "verificationtexts.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <vector>

namespace vantrel::verification {

namespace {

// Uses the time zone of the machine that renders the report and does not name it in the text.
// bothTimes adds UTC where the moment has to be unambiguous.
QString localText(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs).toLocalTime().toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString bothTimes(qint64 utcMs)
{
    return QStringLiteral("%1 (%2)").arg(localText(utcMs), records::utcText(utcMs));
}

// Text of blanks alone counts as not given; other text is returned untrimmed.
QString orNone(const QString& text)
{
    return text.trimmed().isEmpty() ? QString::fromUtf8(text::kNotGiven) : text;
}

// An empty limit means that none applies to the point, so the words for an unrated verdict take
// its place. "0.5" becomes "±0.5 %".
QString limitText(const QString& percent)
{
    return percent.isEmpty() ? verdictWords(Verdict::NotRated)
                             : QStringLiteral("\u00b1%1 %").arg(percent);
}

QString readingText(const std::optional<PointReading>& reading)
{
    if (!reading)
        return QString::fromUtf8(text::kNoCheck);
    const records::CheckRecord& c = reading->check;
    QString out;
    // An as-found reading taken from the calibration entry has no reference or meter value, so its
    // text starts with the error. A check with reference 230.00, meter 230.12 and error 0.05 gives
    // two lines: "ref 230.00, meter 230.12" and "0.05 %  PASS".
    if (!c.reference.isEmpty())
        out += QStringLiteral("ref %1, meter %2\n").arg(c.reference, c.meterReading);
    // Takes shownVerdict and not check.verdict, which would still say PASS for a journal that is
    // not intact.
    out += QStringLiteral("%1 %  %2").arg(c.errorPercent, reading->shownVerdict);
    if (reading->fromCalibration)
        out += QStringLiteral("\n") + QString::fromUtf8(text::kFromCalibration);
    return out;
}

QString writtenText(const QList<WrittenValue>& written)
{
    if (written.isEmpty())
        return QString::fromUtf8(text::kNothingWritten);
    QStringList lines;
    // One line per write, in the run's order. The arg call with several strings replaces all
    // places in one pass, so a typed text that itself contains "%2" is not expanded again.
    for (const WrittenValue& w : written)
        lines << QStringLiteral("%1 = %2, %3")
                     .arg(w.typed, w.encoded.isEmpty() ? QStringLiteral("-") : w.encoded,
                          w.outcome.isEmpty() ? QString::fromUtf8(text::kNoOutcome) : w.outcome);
    return lines.join(u'\n');
}

QString ratingsText(const ReportSettings& s)
{
    // Classes S02 and S05 state their current as In, the other classes as Ib. An S05 meter could
    // read "Un 230 V, In 5 A, Imax 60 A", followed by the impulse constant when one was given.
    const QString current =
        s.accuracyClass == AccuracyClass::S02 || s.accuracyClass == AccuracyClass::S05
            ? QStringLiteral("In")
            : QStringLiteral("Ib");
    QString out = QStringLiteral("Un %1 V, %2 %3 A, Imax %4 A").arg(s.un, current, s.ib, s.imax);
    if (!s.meterConstant.trimmed().isEmpty())
        out += QStringLiteral(", %1 imp/kWh").arg(s.meterConstant);
    return out;
}

QString classText(const ReportSettings& s)
{
    // A class without a standard is shown by its words alone, without empty brackets.
    const QString standard = classStandard(s.accuracyClass);
    return standard.isEmpty()
               ? classWords(s.accuracyClass)
               : QStringLiteral("%1 (%2)").arg(classWords(s.accuracyClass), standard);
}

QString referenceText(const ReportSettings& s)
{
    return QStringLiteral("%1, serial %2, calibration due %3, uncertainty %4 %")
        .arg(orNone(s.referenceName), orNone(s.referenceSerial),
             s.referenceCalibrationDue.isValid() ? s.referenceCalibrationDue.toString(Qt::ISODate)
                                                 : QString::fromUtf8(text::kNotGiven),
             s.referenceUncertainty);
}

QString overallText(const Report& report)
{
    return overallWords(report.overall);
}

// The header's lines: caption and value.
QList<std::pair<QString, QString>> headerLines(const Report& r)
{
    const ReportHeader& h = r.header;
    // The order here is the order on the page: Layout prints one line per pair and adds the line
    // for the signature after the last.
    return {
        {QStringLiteral("Board"), h.board},
        {QStringLiteral("Meter type"), orNone(r.settings.meterType)},
        {QStringLiteral("Ratings"), ratingsText(r.settings)},
        {QStringLiteral("Run"),
         QStringLiteral("%1 to %2").arg(bothTimes(h.fromUtcMs), bothTimes(h.untilUtcMs))},
        {QStringLiteral("Issued"), bothTimes(h.issuedUtcMs)},
        {QStringLiteral("Host"), orNone(h.host)},
        {QStringLiteral("Operator"), orNone(h.operatorName)},
        {QStringLiteral("Program"), QStringLiteral("%1 %2").arg(h.program, h.version).trimmed()},
        {QStringLiteral("Reference"), referenceText(r.settings)},
        {QStringLiteral("Ambient"),
         h.ambient.isEmpty() ? orNone(h.ambient) : h.ambient + QStringLiteral(" °C")},
        {QStringLiteral("Accuracy class"), classText(r.settings)},
        {QStringLiteral("Decision rule"), r.decisionRule},
        {QStringLiteral("Journal"), journalStatement(r)},
        {QStringLiteral("Source"), r.fromWorkshop ? QString::fromUtf8(text::kFromWorkshop)
                                                  : QString::fromUtf8(text::kFromBench)},
    };
}

// Used by the CSV, the page heading, the footer and the PDF title, so a preview is marked the same
// way in these places. The JSON writes the bare number, 0 for a preview.
QString numberText(const Report& r)
{
    return r.header.number > 0 ? QString::number(r.header.number)
                               : QString::fromUtf8(text::kNoNumber);
}

} // namespace

// ---- CSV and JSON ---------------------------------------------------------------------------

QByteArray reportCsv(const Report& report)
{
    // These 21 headings and the fields of the data rows below are matched by position alone. A
    // column added or moved here must be added or moved there too, or the values end up under the
    // wrong headings.
    const QStringList header{
        QStringLiteral("Report"),
        QStringLiteral("Board"),
        QStringLiteral("Point"),
        QStringLiteral("Kind"),
        QStringLiteral("Phase"),
        QStringLiteral("Region"),
        QStringLiteral("As Found Error (%)"),
        QStringLiteral("As Found Verdict"),
        QStringLiteral("As Found Source"),
        QStringLiteral("Writes"),
        QStringLiteral("Last Typed"),
        QStringLiteral("Last Encoded"),
        QStringLiteral("Last Outcome"),
        QStringLiteral("As Left Reference"),
        QStringLiteral("As Left Meter"),
        QStringLiteral("As Left Error (%)"),
        QStringLiteral("Load"),
        QStringLiteral("Limit (%)"),
        QStringLiteral("Uncertainty (%)"),
        QStringLiteral("Verdict"),
        QStringLiteral("Overall"),
    };
    QByteArray out;
    // formulaSafe works on the field's own text and csvField then encodes the result. In the other
    // order it would see text that is already encoded. Rows end in CR LF, as is usual for CSV.
    const auto writeRow = [&](const QStringList& fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            out += records::csvField(records::formulaSafe(fields[i]));
        }
        out += "\r\n";
    };
    writeRow(header);
    for (const ReportRow& row : report.rows) {
        // The columns have room for one write, so the last is given and "Writes" tells how many
        // there were. Without any, the default value leaves the three cells blank.
        const WrittenValue last = row.written.isEmpty() ? WrittenValue{} : row.written.last();
        // Points into the report itself, which outlives the loop; null when the point has no
        // as-left check, which blanks its cells below.
        const records::CheckRecord* left = row.asLeft ? &row.asLeft->check : nullptr;
        // Number, board and overall verdict are repeated on each line, so that a line still makes
        // sense when it is sorted or copied out. A report without points gives the heading line
        // alone.
        writeRow({
            numberText(report),
            report.header.board,
            pointWords(row.point),
            kindWords(row.point.kind),
            phaseLetter(row.point.phase),
            QString::number(row.point.region),
            row.asFound ? row.asFound->check.errorPercent : QString(),
            row.asFound ? row.asFound->shownVerdict : QString(),
            !row.asFound                   ? QString()
            : row.asFound->fromCalibration ? QStringLiteral("calibration entry")
                                           : QStringLiteral("check"),
            QString::number(row.written.size()),
            last.typed,
            last.encoded,
            last.outcome,
            left ? left->reference : QString(),
            left ? left->meterReading : QString(),
            left ? left->errorPercent : QString(),
            left ? left->load : QString(),
            left ? left->limitPercent : QString(),
            left ? left->uncertaintyPercent : QString(),
            row.shownVerdict,
            overallWords(report.overall),
        });
    }
    return out;
}

namespace {

QJsonObject checkJson(const PointReading& reading)
{
    // The verdict written below is the shown one. The recorded verdict may differ from it and is
    // not exported.
    const records::CheckRecord& c = reading.check;
    return QJsonObject{
        {QStringLiteral("atUtc"), records::utcText(reading.atUtcMs)},
        {QStringLiteral("fromCalibration"), reading.fromCalibration},
        {QStringLiteral("load"), c.load},
        {QStringLiteral("reference"), c.reference},
        {QStringLiteral("meterReading"), c.meterReading},
        {QStringLiteral("meterPolls"), c.meterPolls},
        {QStringLiteral("errorPercent"), c.errorPercent},
        {QStringLiteral("limitPercent"), c.limitPercent},
        {QStringLiteral("uncertaintyPercent"), c.uncertaintyPercent},
        {QStringLiteral("verdict"), reading.shownVerdict},
    };
}

} // namespace

QByteArray reportJson(const Report& report)
{
    const ReportHeader& h = report.header;
    const ReportSettings& s = report.settings;
    QJsonArray rows;
    for (const ReportRow& row : report.rows) {
        QJsonArray written;
        // Unlike the CSV, which keeps the last write, this lists all writes of the point.
        for (const WrittenValue& w : row.written)
            written.append(QJsonObject{{QStringLiteral("atUtc"), records::utcText(w.atUtcMs)},
                                       {QStringLiteral("command"), w.command},
                                       {QStringLiteral("parameters"), w.parameters},
                                       {QStringLiteral("typed"), w.typed},
                                       {QStringLiteral("encoded"), w.encoded},
                                       {QStringLiteral("outcome"), w.outcome}});
        // asFound and asLeft are present for every point and null when there is no reading, so a
        // reader can tell a missing check from a missing key.
        rows.append(QJsonObject{
            {QStringLiteral("point"), pointWords(row.point)},
            {QStringLiteral("kind"), kindWords(row.point.kind)},
            {QStringLiteral("phase"), phaseLetter(row.point.phase)},
            {QStringLiteral("region"), row.point.region},
            {QStringLiteral("asFound"),
             row.asFound ? QJsonValue(checkJson(*row.asFound)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("written"), written},
            {QStringLiteral("asLeft"),
             row.asLeft ? QJsonValue(checkJson(*row.asLeft)) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("verdict"), row.shownVerdict},
        });
    }
    QJsonArray events;
    for (const RunEvent& e : report.events)
        events.append(QJsonObject{{QStringLiteral("atUtc"), records::utcText(e.atUtcMs)},
                                  {QStringLiteral("command"), e.command},
                                  {QStringLiteral("parameters"), e.parameters},
                                  {QStringLiteral("outcome"), e.outcome}});
    QJsonArray heads;
    for (const auto& head : report.heads)
        heads.append(QJsonObject{{QStringLiteral("database"), head.dbId},
                                 {QStringLiteral("sequence"), head.seq},
                                 {QStringLiteral("hash"), head.hash}});
    // QJsonObject keeps its keys sorted, so the output is in alphabetical order and moving a line
    // here changes nothing in it. Blank settings stay blank instead of getting the "not given"
    // words of the drawn report.
    const QJsonObject root{
        {QStringLiteral("number"), h.number},
        {QStringLiteral("board"), h.board},
        {QStringLiteral("fromUtc"), records::utcText(h.fromUtcMs)},
        {QStringLiteral("untilUtc"), records::utcText(h.untilUtcMs)},
        {QStringLiteral("issuedUtc"), records::utcText(h.issuedUtcMs)},
        {QStringLiteral("host"), h.host},
        {QStringLiteral("operator"), h.operatorName},
        {QStringLiteral("program"), h.program},
        {QStringLiteral("version"), h.version},
        {QStringLiteral("ambient"), h.ambient},
        {QStringLiteral("meter"), QJsonObject{{QStringLiteral("type"), s.meterType},
                                              {QStringLiteral("un"), s.un},
                                              {QStringLiteral("ib"), s.ib},
                                              {QStringLiteral("imax"), s.imax},
                                              {QStringLiteral("meterConstant"), s.meterConstant}}},
        {QStringLiteral("reference"),
         QJsonObject{{QStringLiteral("name"), s.referenceName},
                     {QStringLiteral("serial"), s.referenceSerial},
                     {QStringLiteral("calibrationDue"),
                      s.referenceCalibrationDue.isValid()
                          ? s.referenceCalibrationDue.toString(Qt::ISODate)
                          : QString()},
                     {QStringLiteral("uncertaintyPercent"), s.referenceUncertainty}}},
        {QStringLiteral("accuracyClass"), classWords(s.accuracyClass)},
        {QStringLiteral("standard"), classStandard(s.accuracyClass)},
        {QStringLiteral("decisionRule"), report.decisionRule},
        {QStringLiteral("points"), rows},
        {QStringLiteral("resetsAndClearEnergy"), events},
        {QStringLiteral("overall"), overallWords(report.overall)},
        {QStringLiteral("journalIntact"), report.journalIntact},
        {QStringLiteral("journalStatement"), journalStatement(report)},
        {QStringLiteral("fromWorkshop"), report.fromWorkshop},
        {QStringLiteral("chainHeads"), heads},
        {QStringLiteral("problems"), QJsonArray::fromStringList(report.problems)},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// ---- the drawn report ---------------------------------------------------------------------------

namespace {

struct Item {
    // Built relative to the top of its block and moved down by Layout::place. drawPage adds the
    // page's origin.
    QRectF rect; // relative to the page's top left
    QString text;
    int font = 0; // index into Fonts
    // The wrapping must agree with Layout::height, or the text would need another height than was
    // reserved for it.
    int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    bool rule = false; // a line under rect's top edge instead of text
};

struct Fonts {
    // The positions are fixed: Layout and drawPage refer to the fonts by the numbers 0 to 3.
    std::array<QFont, 4> font; // body, bold, title, small
};

Fonts makeFonts()
{
    Fonts f;
    QFont body(QStringLiteral("Liberation Sans"));
    // Steers the substitution towards a sans serif font where the named family is not installed.
    // The sizes are in points, so the real size depends on the device that Layout binds the fonts
    // to.
    body.setStyleHint(QFont::SansSerif);
    body.setPointSizeF(8.5);
    f.font[0] = body;
    QFont bold = body;
    bold.setBold(true);
    f.font[1] = bold;
    QFont title = body;
    title.setBold(true);
    title.setPointSizeF(15);
    f.font[2] = title;
    QFont small = body;
    small.setPointSizeF(7);
    f.font[3] = small;
    return f;
}

using Page = std::vector<Item>;

// The table's columns as shares of the width. Each point's row starts with its name on a line of
// its own, across the width: a name wrapped beside the values would be read into them.
constexpr std::array<double, 6> kColumnShare{0.21, 0.28, 0.21, 0.10, 0.09, 0.11};
// Headings, shares and the cells passed in Layout::build go together by index. The shares add up
// to 1.00, so widening one column means narrowing another.
constexpr std::array<const char*, 6> kColumnHeading{"As found", "Written", "As left",
                                                    "Load",     "Limit",   "Verdict"};

// Splits a report into pages. All the work happens in the constructor, so pages() is complete as
// soon as the object exists. build adds blocks from top to bottom, and place is the one spot that
// decides about page breaks. The object keeps references to the report and the device, so both
// must outlive it.
class Layout {
public:
    Layout(const Report& report, QPaintDevice& device, const QRectF& page)
        : report_(report), device_(device), page_(page), fonts_(makeFonts())
    {
        // Device units per millimetre. At 300 dpi that is about 11.8, which makes the gap about 14
        // units and the footer strip about 94.
        const double mm = device.logicalDpiY() / 25.4;
        gap_ = 1.2 * mm;
        footer_ = 8 * mm;
        // Binds the fonts to the device so that point sizes resolve at its resolution. This has to
        // come before build, which measures the texts with them.
        for (QFont& f : fonts_.font)
            f = QFont(f, &device_);
        build();
    }

    const std::vector<Page>& pages() const { return pages_; }
    const Fonts& fonts() const { return fonts_; }

private:
    double height(const QString& text, int font, double width) const
    {
        const QFontMetricsF metrics(fonts_.font[static_cast<std::size_t>(font)], &device_);
        // The huge height leaves the width as the sole limit, so the result is the full height of
        // the wrapped text.
        return metrics
            .boundingRect(QRectF(0, 0, width, 1e9), Qt::AlignLeft | Qt::TextWordWrap, text)
            .height();
    }

    void newPage()
    {
        // Has to run once before the first place, which appends to pages_.back().
        pages_.emplace_back();
        y_ = 0;
    }

    // Keeps the strip at the bottom free for the footer that drawPage adds.
    bool fits(double h) const { return y_ + h <= page_.height() - footer_; }

    // A block of items `h` high that stays on one page.
    void place(std::vector<Item> items, double h)
    {
        // A block that does not fit moves to a new page as a whole. The test of y_ covers a block
        // too tall even for an empty page: without it that page would stay blank and the block
        // would land on the next one.
        if (!fits(h) && y_ > 0) {
            newPage();
            // Goes through cells back into place, which puts the head at the top of the new page
            // and advances y_. The waiting block then follows below it.
            if (inTable_)
                tableHeader();
        }
        // The items start at the top of their block, so y_ must be read here, after a page break
        // may have reset it.
        for (Item& item : items) {
            item.rect.translate(0, y_);
            pages_.back().push_back(item);
        }
        y_ += h;
    }

    void paragraph(const QString& text, int font, double after = -1)
    {
        // A negative `after` stands for gap_, since a default argument cannot name a member. The
        // space after the text counts when testing whether the block fits.
        const double h = height(text, font, page_.width());
        place({Item{QRectF(0, 0, page_.width(), h), text, font}}, h + (after < 0 ? gap_ : after));
    }

    // One line of text, caption and value together so that it reads as one.
    void line(const QString& caption, const QString& value)
    {
        paragraph(QStringLiteral("%1: %2").arg(caption, value), 0, gap_ / 2);
    }

    // The rectangle has no height, as a rule is drawn along its top edge. The gap_ is the space
    // that follows it.
    void rule() { place({Item{QRectF(0, 0, page_.width(), 0), {}, 0, 0, true}}, gap_); }

    // A row of the table: `caption` (the point; none for the table's head) over the cells.
    void cells(const QString& caption, const std::array<QString, 6>& texts, int font)
    {
        std::vector<Item> items;
        double top = 0;
        if (!caption.isEmpty()) {
            // The caption's height pushes the cells down; without a caption they start at the top
            // of the block.
            top = height(caption, 1, page_.width());
            items.push_back(Item{QRectF(0, 0, page_.width(), top), caption, 1});
        }
        double x = 0;
        double h = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const double w = page_.width() * kColumnShare[i];
            // Each cell is a gap narrower than its column, which keeps neighbouring texts apart.
            // On a page 2126 units wide at 300 dpi the first column has about 446 units and its
            // text about 432.
            const double inner = w - gap_;
            h = std::max(h, height(texts[i], font, inner));
            // The height stays 0 until all cells are measured, and the loop after this one finds
            // the cells by it.
            items.push_back(Item{QRectF(x, top, inner, 0), texts[i], font});
            x += w;
        }
        // Gives all cells the height of the tallest. The caption is passed over because it already
        // has a height.
        for (Item& item : items) {
            if (item.rect.top() == top && item.rect.height() == 0)
                item.rect.setHeight(h);
        }
        // The rule lies half a gap below the cells; the other half separates it from the next
        // block.
        items.push_back(Item{QRectF(0, top + h + gap_ / 2, page_.width(), 0), {}, 0, 0, true});
        // The head itself is placed without a repeat of the head.
        const bool wasInTable = inTable_;
        if (caption.isEmpty())
            inTable_ = false;
        place(std::move(items), top + h + gap_);
        // Put back so that the rows after a repeated head still get one at the next page break.
        inTable_ = wasInTable;
    }

    void tableHeader()
    {
        std::array<QString, 6> texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = QString::fromUtf8(kColumnHeading[i]);
        // The empty caption is what marks this row as the table's head in cells.
        cells({}, texts, 1);
    }

    void build()
    {
        // The order of the calls below is the order on paper. The first page has to exist before
        // anything is placed.
        newPage();
        const Report& r = report_;
        paragraph(QStringLiteral("Calibration Report No. %1").arg(numberText(r)), 2);
        for (const auto& [caption, value] : headerLines(r))
            line(caption, value);
        line(QStringLiteral("Approved by"), QString::fromUtf8(text::kSignHere));
        rule();
        paragraph(QStringLiteral("Overall verdict: %1").arg(overallText(r)), 2);
        for (const QString& problem : r.problems)
            paragraph(problem, 0);

        paragraph(QStringLiteral("Points"), 1);
        paragraph(QString::fromUtf8(text::kTableLegend), 3);
        tableHeader();
        // Set after the first head is placed and cleared after the last row. In between, a page
        // break repeats the head; the paragraphs before and after the table break without one.
        inTable_ = true;
        for (const ReportRow& row : r.rows) {
            // Load and limit come from the as-left check and stay blank without one. The verdict
            // cell still has words then, as buildReport fills in shownVerdict.
            const records::CheckRecord* left = row.asLeft ? &row.asLeft->check : nullptr;
            cells(pointWords(row.point),
                  {readingText(row.asFound), writtenText(row.written), readingText(row.asLeft),
                   left ? left->load : QString(), left ? limitText(left->limitPercent) : QString(),
                   row.shownVerdict},
                  0);
        }
        inTable_ = false;
        if (r.rows.isEmpty())
            paragraph(QString::fromUtf8(text::kNoPoints), 0);

        paragraph(QStringLiteral("Resets and clear energy"), 1);
        if (r.events.isEmpty())
            paragraph(QString::fromUtf8(text::kNoEvents), 0);
        for (const RunEvent& e : r.events)
            line(localText(e.atUtcMs),
                 QStringLiteral("%1: %2").arg(
                     e.parameters,
                     e.outcome.isEmpty() ? QString::fromUtf8(text::kNoOutcome) : e.outcome));

        paragraph(QStringLiteral("Journal chain heads"), 1);
        if (r.heads.isEmpty())
            paragraph(QString::fromUtf8(text::kNoHeads), 0);
        for (const auto& head : r.heads)
            paragraph(
                QStringLiteral("%1: entry %2, hash %3").arg(head.dbId).arg(head.seq).arg(head.hash),
                0, gap_ / 2);
    }

    const Report& report_;
    QPaintDevice& device_;
    // Layout uses just the width and height. The origin comes in when drawPage shifts the items.
    QRectF page_;
    Fonts fonts_;
    double gap_ = 0;
    double footer_ = 0;
    // The next free position, counted from the top of the current page.
    double y_ = 0;
    bool inTable_ = false;
    std::vector<Page> pages_;
};

void drawPage(const Layout& layout, const Report& report, QPainter& painter, const QRectF& page,
              int pageIndex)
{
    const auto& pages = layout.pages();
    // An index outside the report draws nothing, not even a footer.
    if (pageIndex < 0 || pageIndex >= static_cast<int>(pages.size()))
        return;
    // The painter belongs to the caller, so its pen and font are restored at the end.
    painter.save();
    painter.setPen(Qt::black);
    for (const Item& item : pages[static_cast<std::size_t>(pageIndex)]) {
        const QRectF rect = item.rect.translated(page.topLeft());
        if (item.rule) {
            painter.drawLine(rect.topLeft(), rect.topRight());
            continue;
        }
        painter.setFont(layout.fonts().font[static_cast<std::size_t>(item.font)]);
        painter.drawText(rect, item.flags, item.text);
    }
    painter.setFont(layout.fonts().font[3]);
    const QString footer = QStringLiteral("Report %1, board %2, page %3 of %4")
                               .arg(numberText(report), report.header.board)
                               .arg(pageIndex + 1)
                               .arg(pages.size());
    // Measured on the painter's device like the body text, so the footer's height matches the
    // resolution it is drawn at.
    const QFontMetricsF metrics(layout.fonts().font[3], painter.device());
    painter.drawText(
        QRectF(page.left(), page.bottom() - metrics.height(), page.width(), metrics.height()),
        Qt::AlignRight | Qt::AlignBottom, footer);
    painter.restore();
}

} // namespace

int reportPageCount(const Report& report, QPainter& painter, const QRectF& page)
{
    // Lays out the whole report just to count its pages. The painter must be active on a device,
    // and the count holds for paintReport only with the same device and page rectangle.
    return static_cast<int>(Layout(report, *painter.device(), page).pages().size());
}

void paintReport(const Report& report, QPainter& painter, const QRectF& page, int pageIndex)
{
    // The layout is built anew on each call, so painting n pages this way measures the report n
    // times. reportPdf builds it once for all its pages.
    const Layout layout(report, *painter.device(), page);
    drawPage(layout, report, painter, page, pageIndex);
}

std::optional<QByteArray> reportPdf(const Report& report)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    {
        // The inner block ends the writer's life before bytes is examined, so whatever it still
        // has to write is in the buffer by then. The buffer is declared outside because the writer
        // needs it to the end.
        QPdfWriter writer(&buffer);
        // Page size, margins and resolution are set before the painter begins, so that they hold
        // from the first page on. A4 less 15 mm on each side leaves 180 by 267 mm, about 2126 by
        // 3153 units at 300 dpi.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        writer.setResolution(300);
        writer.setTitle(QStringLiteral("Calibration Report %1, board %2")
                            .arg(numberText(report), report.header.board));
        writer.setCreator(
            QStringLiteral("%1 %2").arg(report.header.program, report.header.version));
        QPainter painter;
        if (!painter.begin(&writer))
            return std::nullopt;
        // The writer's painter already has its origin at the corner inside the margins, so the
        // rectangle is moved to 0, 0. Left where it was, the margins would be applied twice.
        const QRectF page =
            writer.pageLayout()
                .paintRectPixels(writer.resolution())
                .translated(-writer.pageLayout().paintRectPixels(writer.resolution()).topLeft());
        const Layout layout(report, writer, page);
        const int count = static_cast<int>(layout.pages().size());
        for (int i = 0; i < count; ++i) {
            // The first page exists once the painter has begun, so a new one is needed just before
            // the second and later pages.
            if (i > 0 && !writer.newPage()) {
                painter.end();
                return std::nullopt;
            }
            drawPage(layout, report, painter, page, i);
        }
        // Ending the painter finishes the document, so a failure here discards the result even
        // though all pages were drawn.
        if (!painter.end())
            return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

bool writeReportFile(const QByteArray& bytes, const QString& path, QString& problem)
{
    // Whole or not at all: a report cut short by a full disk never stands in for the last one.
    QSaveFile file(path);
    // The tests run in this order and stop at the first failure. Data goes to a temporary file,
    // and commit puts it in place of the target. If opening or writing fails, commit is not
    // reached and an existing file at the path keeps its content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        problem = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool writeReportPdf(const Report& report, const QString& path, QString& problem)
{
    // The PDF is complete in memory before the path is touched, so a failed rendering leaves an
    // existing file as it was.
    const std::optional<QByteArray> pdf = reportPdf(report);
    if (!pdf) {
        problem = QString::fromUtf8(text::kPdfNotWritten).arg(path);
        return false;
    }
    return writeReportFile(*pdf, path, problem);
}

} // namespace vantrel::verification
