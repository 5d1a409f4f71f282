// Drives the real main window through a soak: COM1 (which must reach a meter, VANTREL_COM1),
// "0.5S", Start Test, and every K poll cycles Stop Test, the next "Work Mode" entry and Start
// Test again, until N polls have been written and answered or timed out. Every exchange goes to
// a record file that vantrel-soak-check compares with the meter's own log; the process's RSS is
// taken at the start, after the first round of all pages, and at the end.
//
// Usage: vantrel-soak-driver --cycles N --per-page K --record FILE [--progress M]
// Run it offscreen: QT_QPA_PLATFORM=offscreen.
#include "acquisition/pagecatalogue.h"
#include "drivesupport.h"
#include "feedback/statuspanels.h"
#include "forms/forms.h"
#include "link/qserialportline.h"
#include "records/journalgate.h"
#include "records/records.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include <cstdint>

using namespace vantrel;

namespace {

// The watchdog ticks once a second and compares the silence with this, so a stall is noticed
// roughly 5 to 6 seconds after the last poll or outcome. It has to stay longer than the longest
// quiet stretch of a healthy poll cycle, time-out included, or good runs would be counted as
// stalled.
constexpr int kStallMs = 5000;

// The zero defaults of cycles and perPage are not usable values; parse() refuses anything below 1.
// A progressEvery of zero or less turns the progress lines off.
struct Options {
    std::int64_t cycles = 0;
    int perPage = 0;
    QString record;
    std::int64_t progressEvery = 100;
};

// Acts as the user and as the recorder. Signals from the window log each exchange as it happens,
// and afterExchange(), queued behind them, decides whether to go on, change page or end. Record
// lines start with a letter: P page chosen, Q poll written, R reply, T time-out, D decoded page, S
// restart, W stall, E summary.
class SoakDriver : public QObject {
public:
    // The window, prompts and record file are held by reference or pointer and must outlive the
    // driver. Connecting here, after the window is fully built, is what puts onPageDecoded()
    // behind the window's own slot.
    SoakDriver(MainWindow& window, const bench::CountingPrompts& prompts, const Options& options,
               QFile& record)
        : m_window(window), m_prompts(prompts), m_options(options), m_out(&record)
    {
        // The "Work Mode" entries in the menu's order.
        if (auto* mod = window.findChild<QAction*>(QStringLiteral("MOD")); mod && mod->menu()) {
            // If the MOD action or its menu is not found, m_pages stays empty and start() refuses
            // to run.
            for (QAction* entry : mod->menu()->actions()) {
                if (!entry->isSeparator() && !entry->objectName().isEmpty())
                    m_pages.append(entry);
            }
        }
        connect(&window.link(), &MeterLink::requestWritten, this, &SoakDriver::onRequestWritten);
        connect(&window.status(), &StatusPanels::changed, this, &SoakDriver::onStatus);
        connect(&window.poll(), &PollCycle::pageDecoded, this, &SoakDriver::onPageDecoded);
        m_watchdog.setInterval(1000);
        connect(&m_watchdog, &QTimer::timeout, this, &SoakDriver::checkStall);
    }

    // Returns false before any poll is asked for if the menu or the port is not as needed. Both
    // clocks start before Start Test is pressed, because afterExchange() does nothing until
    // m_clock is valid and checkStall() measures from m_lastEvent.
    bool start()
    {
        const auto pages = static_cast<qsizetype>(catalogue::kPages.size());
        if (m_pages.size() != pages) {
            QTextStream(stderr) << "vantrel-soak-driver: the Work Mode menu has " << m_pages.size()
                                << " entries, " << pages << " expected\n";
            return false;
        }
        trigger("CO1");
        // trigger() says nothing when the action is missing, so this check catches that case as
        // well as a port that fails to open.
        if (!m_window.link().line().isOpen()) {
            QTextStream(stderr) << "vantrel-soak-driver: COM1 ("
                                << qEnvironmentVariable("VANTREL_COM1") << ") did not open\n";
            return false;
        }
        trigger("S0");
        choosePage(0);
        m_clock.start();
        m_lastEvent.start();
        click("Command1");
        m_watchdog.start();
        return true;
    }

    // Bad replies, time-outs and pages not shown do not fail the run here; they only appear in the
    // summary. A run cut short, for instance by closing the window, fails because finish() never
    // set m_finished.
    bool passed() const { return m_finished && m_stalls == 0 && m_prompts.shown() == 0; }

private:
    void trigger(const char* name)
    {
        if (auto* action = m_window.findChild<QAction*>(QLatin1String(name)))
            action->trigger();
    }
    void click(const char* name)
    {
        if (auto* button = m_window.findChild<QPushButton*>(QLatin1String(name)))
            button->click();
    }
    // The index must be within m_pages. Both callers change the page while polling is stopped:
    // start() before the first Start Test, rotate() after Stop Test.
    void choosePage(qsizetype index)
    {
        m_pageIndex = index;
        m_cyclesOnPage = 0;
        m_pages.at(index)->trigger();
        m_out << "P\t" << m_pages.at(index)->objectName() << '\n';
    }

    void onRequestWritten(CommandLetter letter)
    {
        m_lastEvent.restart();
        m_letter = letter;
        m_outstanding = true;
        // Exchanges are numbered from 0 while m_cycles counts them: the first poll is exchange 0
        // and leaves m_cycles at 1. The R, T and D lines that follow reuse the number.
        m_exchange = m_cycles++;
        ++m_cyclesOnPage;
        m_out << "Q\t" << m_exchange << '\t' << static_cast<int>(letter) << '\n';
    }

    // Turns status bar texts into record lines, so it depends on their exact wording. Other
    // panels, other Activity texts and an emptied Outcome panel are passed over.
    void onStatus(int panel, const QString& text)
    {
        if (panel == StatusPanels::Activity && text == QLatin1String("communicate")) {
            // A read: its outcome follows in the same handler, or none for a single byte.
            m_readPending = true;
            // Queued so that it runs after the handler now reporting the read has returned; by
            // then an outcome text, if there is one, has cleared m_readPending.
            QMetaObject::invokeMethod(this, &SoakDriver::afterExchange, Qt::QueuedConnection);
            return;
        }
        if (panel != StatusPanels::Outcome || text.isEmpty())
            return;
        m_lastEvent.restart();
        // The 8 is the length of "Command:", so a text ending in "Command:G" gives "G". Without
        // that marker the record gets "?".
        const qsizetype at = text.indexOf(QLatin1String("Command:"));
        const QString command = at < 0 ? QStringLiteral("?") : text.mid(at + 8);
        m_outstanding = false;
        if (text.startsWith(QLatin1String("Communication Error1 !"))) {
            ++m_timeouts;
            m_lastWasGTimeout = m_letter == 'G';
            m_out << "T\t" << m_exchange << '\t' << command << '\n';
            // A time-out has to queue the next step itself. The reply path below does not, since
            // the "communicate" text ahead of it already did.
            QMetaObject::invokeMethod(this, &SoakDriver::afterExchange, Qt::QueuedConnection);
            return;
        }
        const bool ok = text.startsWith(QLatin1String("Communication OK !"));
        const bool bad = text.startsWith(QLatin1String("Communication Error !"));
        // Without this the queued afterExchange() would log the same read a second time, as
        // ignored.
        m_readPending = false;
        m_lastWasGTimeout = false;
        if (ok)
            ++m_ok;
        else if (bad)
            ++m_bad;
        // A text with neither prefix is recorded as OTHER and raises no counter, so ok, bad,
        // timeouts and ignored need not add up to the number of cycles.
        m_out << "R\t" << m_exchange << '\t' << command << '\t'
              << (ok    ? "OK"
                  : bad ? "BAD"
                        : "OTHER")
              << '\t' << m_window.poll().ReceiveBuffer().toHex() << '\n';
    }

    // Compares each decoded text with what its line edit holds; a box that cannot be found counts
    // as not shown. The D line carries 1 or 0 and then the texts as box:index=text|, so box 2,
    // index 0 with text 1.5 becomes "2:0=1.5|".
    void onPageDecoded(const DecodedPage& page)
    {
        const PageTexts& texts = page.boxes;
        // The window wrote its boxes before this slot (it connected first): each must show its
        // text now.
        bool shown = true;
        m_out << "D\t" << m_exchange << '\t';
        QString joined;
        for (const BoxText& t : texts) {
            const QLineEdit* box = m_window.box(t.box, t.index);
            if (!box || box->text() != t.text)
                shown = false;
            joined += QString::number(static_cast<int>(t.box)) + QLatin1Char(':') +
                      QString::number(t.index) + QLatin1Char('=') + t.text + QLatin1Char('|');
        }
        ++m_decoded;
        if (!shown)
            ++m_notShown;
        m_out << (shown ? 1 : 0) << '\t' << joined << '\n';
    }

    // The one place where the run moves on. The order matters: settle a silent read, report, wait
    // if a poll is outstanding, then end, restart or rotate, at most one of these per call.
    void afterExchange()
    {
        if (m_readPending) {
            // A read with no outcome text: a single byte, silently ignored.
            m_readPending = false;
            m_outstanding = false;
            ++m_ignored;
            m_out << "R\t" << m_exchange << "\t-\tIGNORED\t"
                  << m_window.poll().ReceiveBuffer().toHex() << '\n';
        }
        // A call queued before finish() can still arrive after it and must not press any more
        // buttons.
        if (m_finished || !m_clock.isValid())
            return;
        // The start value is taken once the first exchange is over, not at launch.
        if (m_rssStartKb < 0)
            m_rssStartKb = bench::procStatusKb("VmRSS");
        // m_nextProgress begins at 1, so with M = 100 lines come at about cycles 1, 101 and 201.
        if (m_options.progressEvery > 0 && m_cycles >= m_nextProgress) {
            m_nextProgress += m_options.progressEvery;
            progress(QStdOut());
        }
        // The poll timer may have written the next poll before this ran (a tick overdue after
        // the reply pause can come before a queued call): pages change, and the run ends, only
        // between exchanges, never with a poll outstanding, which Stop Test would abandon.
        if (m_outstanding)
            return;
        // Tested with >= because a poll written before this call ran postpones the decision: with
        // N = 10 the run may end at 11.
        if (m_cycles >= m_options.cycles) {
            finish();
            return;
        }
        if (m_lastWasGTimeout) {
            // After an energy poll's time-out no poll is due: the user presses Start Test again.
            m_lastWasGTimeout = false;
            ++m_restarts;
            m_out << "S\tG-timeout\n";
            // The page change is left to a later call, so a page whose last poll timed out this
            // way gets more than K polls.
            click("Command1");
            return;
        }
        if (m_cyclesOnPage >= m_options.perPage)
            rotate();
    }

    // Stop Test comes before the page change and Start Test after it. The index wraps from the
    // last entry to 0, and the first wrap marks the end of the warm-up round, when the warm memory
    // figures are taken, once only.
    void rotate()
    {
        click("Command2");
        const qsizetype next = (m_pageIndex + 1) % m_pages.size();
        if (next == 0 && m_rssWarmKb < 0) {
            m_rssWarmKb = bench::procStatusKb("VmRSS");
            m_anonWarmKb = bench::procStatusKb("RssAnon");
        }
        choosePage(next);
        click("Command1");
    }

    void checkStall()
    {
        if (m_finished || m_lastEvent.elapsed() < kStallMs)
            return;
        // Nothing written or reported for this long: the poll cycle has stopped. Note it (the
        // run fails) and press Start Test, as a user would.
        ++m_stalls;
        m_out << "W\tstall\n";
        QTextStream(stderr) << "vantrel-soak-driver: no poll or outcome for " << kStallMs
                            << " ms after cycle " << m_cycles << "\n";
        // Restarting the clock gives the new Start Test a full kStallMs before another stall is
        // counted.
        m_lastEvent.restart();
        click("Command1");
    }

    static QTextStream& QStdOut()
    {
        static QTextStream out(stdout);
        return out;
    }

    void progress(QTextStream& s)
    {
        s << "cycles=" << m_cycles << " ok=" << m_ok << " bad=" << m_bad
          << " timeouts=" << m_timeouts << " ignored=" << m_ignored << " decoded=" << m_decoded
          << " restarts=" << m_restarts << " stalls=" << m_stalls
          << " rss_kb=" << bench::procStatusKb("VmRSS")
          << " anon_kb=" << bench::procStatusKb("RssAnon") << " heap_kb=" << bench::heapInUseKb()
          << " elapsed_s=" << QString::number(static_cast<double>(m_clock.elapsed()) / 1000, 'f', 1)
          << Qt::endl;
    }

    void finish()
    {
        // Set before Stop Test is pressed, so that nothing the click sets off can start another
        // step.
        m_finished = true;
        click("Command2");
        m_watchdog.stop();
        const std::int64_t end = bench::procStatusKb("VmRSS");
        // The run ended before one full round of pages. RSS falls back to the start value; no
        // private figure was kept from then, so it is read now and will be close to the end value.
        if (m_rssWarmKb < 0) {
            m_rssWarmKb = m_rssStartKb;
            m_anonWarmKb = bench::procStatusKb("RssAnon");
        }
        QString summary;
        QTextStream s(&summary);
        s << "cycles=" << m_cycles << " ok=" << m_ok << " bad=" << m_bad
          << " timeouts=" << m_timeouts << " ignored=" << m_ignored << " decoded=" << m_decoded
          << " not_shown=" << m_notShown << " restarts=" << m_restarts << " stalls=" << m_stalls
          << " boxes=" << m_prompts.shown() << " rss_start_kb=" << m_rssStartKb
          << " rss_warm_kb=" << m_rssWarmKb << " rss_end_kb=" << end
          << " anon_warm_kb=" << m_anonWarmKb << " anon_end_kb=" << bench::procStatusKb("RssAnon")
          << " hwm_kb=" << bench::procStatusKb("VmHWM") << " elapsed_s="
          << QString::number(static_cast<double>(m_clock.elapsed()) / 1000, 'f', 1);
        s.flush();
        m_out << "E\t" << summary << '\n';
        m_out.flush();
        QStdOut() << "end " << summary << Qt::endl;
        QApplication::quit();
    }

    MainWindow& m_window;
    const bench::CountingPrompts& m_prompts;
    Options m_options;
    // Writes to the QFile owned by main(), which is declared before the driver and so is still
    // there when this stream flushes on destruction.
    QTextStream m_out;
    QList<QAction*> m_pages;
    qsizetype m_pageIndex = 0;
    QTimer m_watchdog;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastEvent;

    std::int64_t m_cycles = 0;
    std::int64_t m_exchange = -1;
    std::int64_t m_cyclesOnPage = 0;
    std::int64_t m_nextProgress = 1;
    CommandLetter m_letter = 0;
    bool m_readPending = false;
    // True from the writing of a poll until its reply, time-out or ignored read; afterExchange()
    // takes no step while it is set.
    bool m_outstanding = false;
    bool m_lastWasGTimeout = false;
    bool m_finished = false;

    std::int64_t m_ok = 0;
    std::int64_t m_bad = 0;
    std::int64_t m_timeouts = 0;
    std::int64_t m_ignored = 0;
    std::int64_t m_decoded = 0;
    std::int64_t m_notShown = 0;
    std::int64_t m_restarts = 0;
    std::int64_t m_stalls = 0;
    // In the memory fields -1 means not taken yet.
    std::int64_t m_rssStartKb = -1;
    std::int64_t m_rssWarmKb = -1;
    // The private part of RSS (heap, stacks); the rest is pages of the libraries and files mapped.
    std::int64_t m_anonWarmKb = -1;
};

// Prints the reason and returns nothing on bad arguments, leaving the exit code to main().
std::optional<Options> parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("cycles"), QStringLiteral("Polls to write."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("per-page"),
                      QStringLiteral("Polls on a page before the next page."),
                      QStringLiteral("K")});
    parser.addOption({QStringLiteral("record"), QStringLiteral("Where every exchange is written."),
                      QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("progress"), QStringLiteral("A progress line every M polls."),
                      QStringLiteral("M"), QStringLiteral("100")});
    if (!parser.parse(arguments)) {
        QTextStream(stderr) << "vantrel-soak-driver: " << parser.errorText() << '\n';
        return std::nullopt;
    }
    Options o;
    bool okCycles = false;
    bool okPerPage = false;
    bool okProgress = false;
    o.cycles = parser.value(QStringLiteral("cycles")).toLongLong(&okCycles);
    o.perPage = parser.value(QStringLiteral("per-page")).toInt(&okPerPage);
    o.progressEvery = parser.value(QStringLiteral("progress")).toLongLong(&okProgress);
    o.record = parser.value(QStringLiteral("record"));
    // An option left out yields an empty string, which fails the number conversion and ends up
    // here too. Progress may be 0.
    if (!okCycles || o.cycles < 1 || !okPerPage || o.perPage < 1 || !okProgress ||
        o.record.isEmpty()) {
        QTextStream(stderr) << "usage: vantrel-soak-driver --cycles N --per-page K --record FILE "
                               "[--progress M]\n";
        return std::nullopt;
    }
    return o;
}

} // namespace

// Exit codes: 0 for a passed run, 1 when the driver could not start or the run failed, 2 for bad
// arguments or a record file that cannot be opened.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const auto options = parse(QApplication::arguments());
    if (!options)
        return 2;
    QFile record(options->record);
    if (!record.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream(stderr) << "vantrel-soak-driver: " << options->record << ": "
                            << record.errorString() << '\n';
        return 2;
    }

    forms::installFontSubstitutions();
    // Each object is used by ones declared after it, so this order also ensures that the driver
    // goes first and the line, prompts and journal outlive the window.
    QSerialPortLine line;
    bench::CountingPrompts prompts;
    records::Records journal(records::configuredRecords(QStringLiteral("vantrel")));
    records::JournalGate gate(journal);
    journal.start();
    MainWindow window(line, prompts, gate, &journal);
    window.show();

    SoakDriver driver(window, prompts, *options, record);
    if (!driver.start())
        return 1;
    QApplication::exec();
    return driver.passed() ? 0 : 1;
}
