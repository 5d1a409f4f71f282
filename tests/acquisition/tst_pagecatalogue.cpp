// The page catalogue: the poll letters it refuses, every page's decoder filling exactly the
// page's boxes, and each box's number as shown with its unit.

#include "acquisition/decoders.h"
#include "acquisition/pagecatalogue.h"
#include "samplereplies.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace vantrel;

namespace {

// The letter is a plain char, turned into a CommandLetter only in pagesPolling, so that a row can
// also name a letter such as 'Z'.
struct PageAndLetter {
    std::int16_t pageId;
    char letter;
};

// Pages like the basic-parameters page, each with its own PageId and poll letter.
std::vector<catalogue::Page> pagesPolling(const QList<PageAndLetter>& polls)
{
    std::vector<catalogue::Page> pages;
    for (const PageAndLetter& p : polls) {
        // Copying the first page leaves the two fields set below as the only differences, so a
        // refusal can come only from them. The catalogue must hold at least one page.
        catalogue::Page page = catalogue::kPages.front();
        page.pageId = p.pageId;
        page.pollLetter = static_cast<CommandLetter>(p.letter);
        pages.push_back(page);
    }
    return pages;
}

QList<PageAndLetter> theCatalogue()
{
    // Read from the catalogue at run time, so a page added there joins the rows built from this
    // list without a change here.
    QList<PageAndLetter> polls;
    for (const catalogue::Page& page : catalogue::kPages)
        polls.append({page.pageId, static_cast<char>(page.pollLetter)});
    return polls;
}

QString nameOf(const BoxText& t)
{
    // Gives names of the form Text10(4), the form in which the rows below name their boxes.
    return catalogue::objectName(t.box, t.index);
}

} // namespace

// Test columns carry their values as meta types, so the list has to be declared as one, at global
// scope and before its first use in addColumn.
Q_DECLARE_METATYPE(QList<PageAndLetter>)

class PageCatalogueTest : public QObject {
    Q_OBJECT
private slots:
    void aPollLetterWithAnotherMeaningIsRefused_data();
    void aPollLetterWithAnotherMeaningIsRefused();
    void eachPageDecodesExactlyItsOwnBoxes_data();
    void eachPageDecodesExactlyItsOwnBoxes();
    void aBoxShowsTheNumberOfItsTextInItsUnit_data();
    void aBoxShowsTheNumberOfItsTextInItsUnit();
    void theNumberIsTheValueRoundedAndScaledAsShown_data();
    void theNumberIsTheValueRoundedAndScaledAsShown();
};

void PageCatalogueTest::aPollLetterWithAnotherMeaningIsRefused_data()
{
    QTest::addColumn<QList<PageAndLetter>>("pages");
    // The two verdicts are separate: standAlone judges the pages given, while everyLetterAnswered
    // also needs a page for each poll of the command table.
    QTest::addColumn<bool>("standAlone");
    QTest::addColumn<bool>("everyLetterAnswered");

    QTest::newRow("the catalogue") << theCatalogue() << true << true;
    QTest::newRow("PageId 7 polling 'H', which clears energy")
        << QList<PageAndLetter>{{7, 'H'}} << false << false;
    QTest::newRow("polling the link check") << QList<PageAndLetter>{{9, 'A'}} << false << false;
    QTest::newRow("polling a calibration request")
        << QList<PageAndLetter>{{9, 'e'}} << false << false;
    QTest::newRow("polling a letter the meter does not know")
        << QList<PageAndLetter>{{9, 'Z'}} << false << false;
    // Page ids and letters must both be unique: this row repeats the letter under two ids, and the
    // next repeats the id under two letters.
    QTest::newRow("two pages polling one letter")
        << QList<PageAndLetter>{{1, 'B'}, {2, 'B'}} << false << false;
    QTest::newRow("two pages of one PageId")
        << QList<PageAndLetter>{{1, 'B'}, {1, 'C'}} << false << false;
    // Alone it stands, but the other polls of the command table would have no page.
    QTest::newRow("one page") << QList<PageAndLetter>{{1, 'B'}} << true << false;
    QList<PageAndLetter> lastDropped = theCatalogue();
    // The pages left are sound among themselves, so only the second verdict turns false.
    lastDropped.removeLast();
    QTest::newRow("a poll of the command table without its page") << lastDropped << true << false;
}

void PageCatalogueTest::aPollLetterWithAnotherMeaningIsRefused()
{
    QFETCH(QList<PageAndLetter>, pages);
    QFETCH(bool, standAlone);
    QFETCH(bool, everyLetterAnswered);
    // Even the catalogue's own row is rebuilt from copies of its first page, so these checks see
    // its ids and letters but not its other fields.
    const std::vector<catalogue::Page> list = pagesPolling(pages);
    QCOMPARE(catalogue::check::pagesStandAlone(list), standAlone);
    QCOMPARE(catalogue::check::everyLetterHasItsReply(list), everyLetterAnswered);
}

void PageCatalogueTest::eachPageDecodesExactlyItsOwnBoxes_data()
{
    QTest::addColumn<int>("pageId");
    for (const catalogue::Page& page : catalogue::kPages)
        QTest::newRow(page.title) << int(page.pageId);
}

void PageCatalogueTest::eachPageDecodesExactlyItsOwnBoxes()
{
    QFETCH(int, pageId);
    // The column holds an int, narrowed back here to the id's own type. A page that is not found
    // gives a null pointer, hence the QVERIFY before it is used.
    const catalogue::Page* page = catalogue::findPage(static_cast<std::int16_t>(pageId));
    QVERIFY(page);
    const PageTexts texts = page->decode(samples::sampleReply(page->pollLetter));

    QStringList decoded;
    for (const BoxText& t : texts)
        decoded.append(nameOf(t));
    QStringList boxes;
    for (const catalogue::Box& b : catalogue::boxesOf(page->pageId))
        boxes.append(b.objectName);
    // Done apart from the list comparison below, which would still pass if the decoder and the
    // catalogue both named the same box twice.
    QCOMPARE(QSet<QString>(decoded.begin(), decoded.end()).size(), decoded.size()); // once each
    // Both lists are sorted because the decoder may fill the boxes in another order than the
    // catalogue lists them.
    decoded.sort();
    boxes.sort();
    QCOMPARE(decoded, boxes);
}

void PageCatalogueTest::aBoxShowsTheNumberOfItsTextInItsUnit_data()
{
    // The same rows serve here: one for each page of the catalogue.
    eachPageDecodesExactlyItsOwnBoxes_data();
}

void PageCatalogueTest::aBoxShowsTheNumberOfItsTextInItsUnit()
{
    QFETCH(int, pageId);
    const catalogue::Page* page = catalogue::findPage(static_cast<std::int16_t>(pageId));
    QVERIFY(page);
    const PageTexts texts = page->decode(samples::sampleReply(page->pollLetter));
    // Counts the boxes with a number, so that a page whose boxes all held words could not pass
    // without one number being compared.
    int numbers = 0;
    for (const BoxText& t : texts) {
        const catalogue::NumberFormat& format = catalogue::formatOf(t.box, t.index);
        const QByteArray name = nameOf(t).toUtf8();
        // A box of words must carry neither a number nor a unit.
        if (format.words()) {
            QVERIFY2(!t.number, name.constData());
            QVERIFY2(t.unit.isEmpty(), name.constData());
            continue;
        }
        ++numbers;
        QVERIFY2(t.number, name.constData());
        // Text that cannot be read as a number falls back to -1e300, which makes the comparison
        // fail instead of reading an empty optional.
        QCOMPARE(*t.number, numberShown(t.text).value_or(-1e300));
        // The energy registers' unit is their size's, which the box beside them shows.
        if (t.box == TextBox::Text44) {
            const auto unitBox = std::find_if(texts.begin(), texts.end(), [&](const BoxText& u) {
                return u.box == TextBox::Text45 && u.index == t.index;
            });
            // Checked before use, because an energy register without its unit box leaves the
            // iterator at the end.
            QVERIFY2(unitBox != texts.end(), name.constData());
            QCOMPARE(QString(t.unit), unitBox->text);
        } else {
            // The catalogue keeps units as UTF-8 bytes, which are converted before they are
            // compared.
            QCOMPARE(QString(t.unit), QString::fromUtf8(format.unit));
        }
    }
    // Fails when the loop above met nothing but words.
    QVERIFY(numbers > 0);
}

void PageCatalogueTest::theNumberIsTheValueRoundedAndScaledAsShown_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("unit");

    using namespace samples;
    QTest::newRow("frequency") << basicParametersReply() << "Text10(0)"
                               << "50.02" << 50.02 << "Hz";
    QTest::newRow("a current, six places") << basicParametersReply() << "Text10(4)"
                                           << "5.012345" << 5.012345 << "A";
    QTest::newRow("the total power factor, no unit") << basicParametersReply() << "Text10(23)"
                                                     << "0.976" << 0.976 << "";
    QTest::newRow("a harmonic in tenths of a percent") << harmonicsReply(0) << "Text7(1)"
                                                       << "3.4" << 3.4 << "%";
    QTest::newRow("a distortion rate") << distortionReply() << "Text9(3)"
                                       << "18.72" << 18.72 << "%";
    // Only the first of the six rates is over 100. The expected number is 0 and not 150, so the
    // number follows the text shown and not the value received.
    QByteArray over;
    appendMeterFloats(over, {150.0, 0, 0, 0, 0, 0});
    QTest::newRow("a distortion over 100 shows 0") << replyFrame('F', over) << "Text9(0)"
                                                   << "0" << 0.0 << "%";
    // The number is in the unit shown: 1.51 goes with MVarh and is not turned back into varh.
    QTest::newRow("a reactive register in megavar-hours") << energyReply() << "Text44(4)"
                                                          << "1.51" << 1.51 << "MVarh";
    // The text keeps its two decimals, 874.50, while the number is simply 874.5.
    QTest::newRow("an active register in watt-hours") << energyReply() << "Text44(7)"
                                                      << "874.50" << 874.5 << "Wh";
    QTest::newRow("a negative harmonic power") << harmonicPowerReply() << "Text11(10)"
                                               << "-1.69" << -1.69 << "VA";
}

void PageCatalogueTest::theNumberIsTheValueRoundedAndScaledAsShown()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(double, number);
    QFETCH(QString, unit);
    const catalogue::Page* page =
        catalogue::pagePolledBy(static_cast<CommandLetter>(reply.at(2) - 1));
    QVERIFY(page);
    const PageTexts texts = page->decode(reply);
    const auto it = std::find_if(texts.begin(), texts.end(),
                                 [&](const BoxText& t) { return nameOf(t) == box; });
    QVERIFY(it != texts.end());
    QCOMPARE(it->text, text);
    // The number is optional and has to be present before the next line reads it.
    QVERIFY(it->number);
    QCOMPARE(*it->number, number);
    QCOMPARE(QString(it->unit), unit);
}

// No application object is made, since decoding and catalogue lookups here use neither timers nor
// an event loop.
QTEST_APPLESS_MAIN(PageCatalogueTest)
#include "tst_pagecatalogue.moc"
