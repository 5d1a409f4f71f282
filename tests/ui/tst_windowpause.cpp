/*
 * Checks that the window behaves the same whether the pause after a reply's first byte blocks or
 * lets the event loop run. runWith sets up a fresh window on a fake serial line, delivers one byte
 * to start the pause, makes the named events happen inside it, waits until they are handled and
 * returns a Run snapshot. The table-driven test pins the blocking run to expected values, then
 * compares the timed run with it field by field. Two further tests look inside the timed pause
 * itself: another window goes on handling its events, while input to the main window is held until
 * the pause ends.
 */
#include "feedback/statuspanels.h"
#include "ui/inputhold.h"
#include "windowfixture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace vantrel;
using vantrel::test::hex;
using vantrel::test::WindowFixture;

namespace {

// A good reply to 'B' (basic parameters), every value 12.5; `letter` + 1 for another letter.
QByteArray replyTo(char letter, qsizetype length)
{
    // The length must be at least 6: four leading bytes, the checksum and the closing E0. The
    // count byte leaves those six out, so 104 gives 98 (0x62).
    QByteArray reply(length, '\0');
    reply[0] = static_cast<char>(0xFF);
    reply[2] = static_cast<char>(letter + 1);
    reply[3] = static_cast<char>(length - 6);
    // The checksum is the XOR of every byte before it, the leading FF included. For 'B' and 104
    // bytes the zeros change nothing, leaving FF ^ 43 ^ 62 = DE.
    char checksum = 0;
    for (qsizetype i = 0; i < length - 2; ++i)
        checksum = static_cast<char>(checksum ^ reply[i]);
    reply[length - 2] = checksum;
    reply[length - 1] = static_cast<char>(0xE0);
    return reply;
}

// What a run leaves behind, compared between the two pauses.
struct Run {
    QList<QByteArray> written;
    QStringList panels; // every change of a status panel, "n=text", in order
    int pollDue = -1;
    int timer2Interval = -1;
    bool timer2On = false;
    QStringList prompts;
    bool lineOpen = false;
    QString text6;
    bool visible = false;
};

// Queues the click instead of delivering it, so it waits for the event loop just as real input
// arriving during the pause would. The queue takes ownership of the events, which is why they are
// made with new.
void postClick(QWidget* to, QPoint at)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // Qt's buttons() is the state after the event, so a release of the sole pressed button
        // reports none.
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QCoreApplication::postEvent(to,
                                    new QMouseEvent(type, QPointF(at), to->mapToGlobal(QPointF(at)),
                                                    Qt::LeftButton, buttons, Qt::NoModifier));
    }
}

void postClick(QWidget* to)
{
    postClick(to, to->rect().center());
}

// Finds the menu through the action's associated objects, which can include things other than
// menus. There is no return after the loop because qFatal does not come back.
QMenu* menuOf(QAction* action)
{
    for (QObject* o : action->associatedObjects()) {
        if (auto* menu = qobject_cast<QMenu*>(o))
            return menu;
    }
    qFatal("%s is in no menu", qPrintable(action->objectName()));
}

// One reply comes in while `during` happens, with the blocking or the timed pause. In both the
// events ("a + b" for two, in that order) are made at the same point, inside the pause: posted
// input, a timer falling due, bytes.
Run runWith(PollCycle::PauseMode mode, const QString& during)
{
    const QStringList events = during.split(QStringLiteral(" + "));
    const auto has = [&events](const char* event) { return events.contains(QLatin1String(event)); };
    WindowFixture f;
    // The Exit rows close the window; without this, closing the last one could quit the
    // application and cut short the waits that follow.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    f.window.show();
    // QVERIFY returns without a value, which a function returning Run cannot do, so setup failures
    // here abort through qFatal.
    if (!QTest::qWaitForWindowExposed(&f.window))
        qFatal("the window was not shown");
    PollCycle& poll = f.window.poll();
    const bool calibrating = has("calibration Set");
    f.trigger("CO1");
    QByteArray reply;
    if (calibrating) {
        f.trigger("PULSE_CONST");
        f.named<QLineEdit>(QStringLiteral("Text4"))->setText(QStringLiteral("3200"));
        f.trigger("LCOM");
        // The reply to 'A': 42 is 'A' + 1, the count is 0, and the checksum is FF ^ 42 = BD.
        reply = hex("FF 00 42 00 BD E0");
    } else {
        // Polls every 2 s, longer than the pause: a tick falls due in it only when made to.
        f.trigger("S2");
        QTest::mouseClick(f.named<QPushButton>(QStringLiteral("Command1")), Qt::LeftButton);
        f.trigger("S5"); // takes effect at the next Start Test
        // Called directly so that a request is outstanding at once, without waiting 2 s for the
        // timer.
        poll.onTimer2Tick();
        reply = replyTo('B', 104);
    }
    QMenu* portMenu = menuOf(f.action("CO2"));
    QMenu* fileMenu = menuOf(f.action("EXIT"));
    // The menu has to be open before the pause, since the click posted later is aimed at an item
    // in it. popup returns at once, where exec would wait for a choice.
    if (has("a menu choice"))
        portMenu->popup(f.window.mapToGlobal(QPoint(10, 10)));
    if (has("Exit"))
        fileMenu->popup(f.window.mapToGlobal(QPoint(10, 10)));
    // Drops what the setup wrote, and the spies are created after it for the same reason: the Run
    // then records just what follows the reply's first byte.
    f.line.takeWritten();
    QSignalSpy panels(&f.window.status(), &StatusPanels::changed);
    QSignalSpy ticks(&poll.Timer2(), &QTimer::timeout);

    const QByteArray rest = reply.mid(1);
    const bool moreBytes = has("more bytes");
    const auto happen = [&] {
        // With "more bytes" the 103 bytes left of a 'B' reply come as 20 and then 83; otherwise
        // they are all there from the start of the pause.
        f.line.arrive(moreBytes ? rest.left(20) : rest);
        for (const QString& event : events) {
            if (event == QLatin1String("a reply time-out")) {
                // A 0 ms timer fires when control next gets back to the event loop, so the
                // time-out is already due while the pause lasts.
                poll.Timer1().start(0);
            } else if (event == QLatin1String("a poll tick")) {
                // This also changes the timer's interval to 0, and it stays so unless the timer is
                // restarted with another one. That is where the zeros in the expected intervals
                // come from.
                poll.Timer2().start(0);
            } else if (event == QLatin1String("more bytes")) {
                f.line.arrive(rest.mid(20));
                // Queued, so that the notification waits in the event loop with the posted clicks
                // instead of running inside the pause handler.
                QMetaObject::invokeMethod(
                    &f.line, [&f] { f.line.notify(SerialEvent::Received); }, Qt::QueuedConnection);
            } else if (event == QLatin1String("Start Test")) {
                postClick(f.named<QPushButton>(QStringLiteral("Command1")));
            } else if (event == QLatin1String("Stop Test")) {
                postClick(f.named<QPushButton>(QStringLiteral("Command2")));
            } else if (event == QLatin1String("Link")) {
                postClick(f.window.menuBar(),
                          f.window.menuBar()->actionGeometry(f.action("LCOM")).center());
            } else if (event == QLatin1String("calibration Set")) {
                postClick(f.named<QPushButton>(QStringLiteral("PLS_CNST")));
            } else if (event == QLatin1String("a menu choice")) {
                postClick(portMenu, portMenu->actionGeometry(f.action("CO2")).center());
            } else if (event == QLatin1String("Exit")) {
                postClick(fileMenu, fileMenu->actionGeometry(f.action("EXIT")).center());
            } else {
                qFatal("unknown event %s", qPrintable(event));
            }
        }
    };
    bool happenedWhilePausing = false;
    if (mode == PollCycle::PauseMode::Blocking) {
        // The callback stands in for the blocking wait: the events are posted, but no event loop
        // runs before it returns.
        poll.setPause([&](SerialLine&) { happen(); });
    } else {
        poll.setPauseMode(PollCycle::PauseMode::Timed);
        QObject::connect(&poll, &PollCycle::pauseStarted, &f.window, [&] {
            happenedWhilePausing = poll.pausing();
            happen();
        });
    }
    // Must exist before the first byte is delivered, or the end of the pause could be missed.
    QSignalSpy ended(&poll, &PollCycle::pauseEnded);

    f.line.deliver(reply.left(1));
    if (mode == PollCycle::PauseMode::Timed) {
        if (!ended.wait(5000) || !happenedWhilePausing)
            qFatal("the timed pause did not run its course");
    }
    // Whatever was posted during the pause has been handled once this is.
    bool marked = false;
    // Events of equal priority are delivered in posting order, so this marker comes after the
    // posted clicks. Timers are not part of that order, which is why a poll tick needs its own
    // condition below.
    QMetaObject::invokeMethod(
        &f.window, [&marked] { marked = true; }, Qt::QueuedConnection);
    // A due tick has run, or what was handled stopped or restarted the poll timer, which drops it.
    const bool tick = has("a poll tick");
    const auto tickSettled = [&] {
        // Stop Test settles it by making the timer inactive, Start Test by restarting it at 5000
        // ms, and a tick that survives by emitting timeout.
        return !ticks.isEmpty() || !poll.Timer2().isActive() || poll.Timer2().interval() != 0;
    };
    if (!QTest::qWaitFor([&] { return marked && (!tick || tickSettled()) && !poll.tickHeld(); },
                         5000))
        qFatal("what happened during the pause was never handled");

    Run run;
    run.written = f.line.written();
    // Each recorded change holds the panel number and its text, so panel 5 showing Link becomes
    // "5=Link".
    for (const QList<QVariant>& change : panels)
        run.panels.append(
            QStringLiteral("%1=%2").arg(change.at(0).toInt()).arg(change.at(1).toString()));
    run.pollDue = poll.PollDue();
    run.timer2Interval = poll.Timer2().interval();
    run.timer2On = poll.Timer2().isActive();
    for (const auto& shown : f.prompts.shown())
        run.prompts.append(shown.text);
    run.lineOpen = f.line.isOpen();
    run.text6 = f.named<QLineEdit>(QStringLiteral("Text6"))->text();
    run.visible = f.window.isVisible();
    // Comes after the snapshot, because stopping the timers first would make timer2On false in
    // every run.
    poll.stopTimers();
    return run;
}

} // namespace

class WindowPauseTest : public QObject {
    Q_OBJECT
private slots:
    void whatHappensDuringATimedPauseComesOutAsWithTheBlockingOne_data();
    void whatHappensDuringATimedPauseComesOutAsWithTheBlockingOne();
    void theToolWindowsAnswerWhileAReplyComesIn();
    void theWindowHoldsInputOnlyWhileTheReplyComesIn();
};

// Qt Test runs this before the slot of the same name without _data, once for the whole table.
// Column names and types must match the QFETCH lines there.
void WindowPauseTest::whatHappensDuringATimedPauseComesOutAsWithTheBlockingOne_data()
{
    QTest::addColumn<QString>("during");
    // What shows that the event was handled at all, in the blocking run.
    QTest::addColumn<QString>("lastPanel");
    QTest::addColumn<QByteArray>("lastLetterWritten"); // empty: nothing written
    QTest::addColumn<int>("interval");                 // of the poll timer
    QTest::addColumn<bool>("lineOpen");
    // 66 is the code of 'B', the letter the reply answers; the calibration rows expect 65, for
    // 'A'.
    const QString ok66 = QStringLiteral("4=Communication OK !Command:66");
    // The time-out fell due inside the pause and is never reported.
    QTest::newRow("a reply time-out") << "a reply time-out" << ok66 << QByteArray() << 2000 << true;
    // The tick is made due at once by restarting the poll timer at 0 ms.
    QTest::newRow("a poll tick") << "a poll tick"
                                 << "4=" << QByteArray("B") << 0 << true;
    // The speed chosen during the test takes effect at this Start Test.
    QTest::newRow("a click on Start Test") << "Start Test" << ok66 << QByteArray() << 5000 << true;
    QTest::newRow("a click on Stop Test") << "Stop Test"
                                          << "4=" << QByteArray() << 2000 << true;
    QTest::newRow("a click on Link") << "Link"
                                     << "5=Link" << QByteArray("A") << 2000 << true;
    // This setup links instead of starting a test and never picks S2 or S5, so the interval is
    // neither 2000 nor 5000.
    QTest::newRow("a click on a calibration Set")
        << "calibration Set"
        << "4=Communication OK !Command:65" << QByteArray("g") << 1000 << true;
    // COM2 opens on the fake line as COM1 did.
    QTest::newRow("a menu choice (another port)") << "a menu choice"
                                                  << "1=COM2" << QByteArray() << 2000 << true;
    QTest::newRow("Exit") << "Exit" << ok66 << QByteArray() << 2000 << false;
    QTest::newRow("more bytes") << "more bytes" << ok66 << QByteArray() << 2000 << true;
    // A tick falls due, then the user acts, in one pause: the input goes first, and a stopped or
    // restarted poll timer drops the tick (0: the interval the tick was made due with).
    QTest::newRow("a poll tick and Stop Test") << "a poll tick + Stop Test"
                                               << "4=" << QByteArray() << 0 << true;
    // The restart replaces the 0 ms interval with the newly chosen 5000, and nothing is written
    // because the tick is gone.
    QTest::newRow("a poll tick and Start Test")
        << "a poll tick + Start Test" << ok66 << QByteArray() << 5000 << true;
    QTest::newRow("a poll tick and Link") << "a poll tick + Link"
                                          << "5=Link" << QByteArray("A") << 0 << true;
    QTest::newRow("a poll tick and a calibration Set")
        << "a poll tick + calibration Set"
        << "4=Communication OK !Command:65" << QByteArray("g") << 0 << true;
    QTest::newRow("a poll tick and Exit")
        << "a poll tick + Exit" << ok66 << QByteArray() << 0 << false;
    // Choosing a port leaves the poll timer running, so here the tick survives. It runs after the
    // menu choice, making "4=" and a 'B' request the last things seen rather than "1=COM2".
    QTest::newRow("a poll tick and a menu choice") << "a poll tick + a menu choice"
                                                   << "4=" << QByteArray("B") << 0 << true;
}

void WindowPauseTest::whatHappensDuringATimedPauseComesOutAsWithTheBlockingOne()
{
    QFETCH(QString, during);
    QFETCH(QString, lastPanel);
    QFETCH(QByteArray, lastLetterWritten);
    QFETCH(int, interval);
    QFETCH(bool, lineOpen);

    // Each call builds its own window and line, so nothing carries over from one mode to the
    // other.
    const Run blocking = runWith(PollCycle::PauseMode::Blocking, during);
    const Run timed = runWith(PollCycle::PauseMode::Timed, during);

    // The blocking run shows the event was handled.
    QVERIFY(!blocking.panels.isEmpty());
    QCOMPARE(blocking.panels.last(), lastPanel);
    // Byte 2 of a request is its command letter, as in FF 00 41 00 41 E0 for 'A'.
    if (lastLetterWritten.isEmpty())
        QVERIFY(blocking.written.isEmpty());
    else
        QCOMPARE(blocking.written.last().at(2), lastLetterWritten.at(0));
    QCOMPARE(blocking.timer2Interval, interval);
    QCOMPARE(blocking.lineOpen, lineOpen);
    QCOMPARE(blocking.visible, lineOpen); // Exit closes the window too

    // Whole lists are compared, so an extra, missing or reordered write or panel change fails even
    // when the last one agrees.
    QCOMPARE(timed.written, blocking.written);
    QCOMPARE(timed.panels, blocking.panels);
    QCOMPARE(timed.pollDue, blocking.pollDue);
    QCOMPARE(timed.timer2Interval, blocking.timer2Interval);
    QCOMPARE(timed.timer2On, blocking.timer2On);
    QCOMPARE(timed.prompts, blocking.prompts);
    QCOMPARE(timed.lineOpen, blocking.lineOpen);
    QCOMPARE(timed.text6, blocking.text6);
    QCOMPARE(timed.visible, blocking.visible);
}

void WindowPauseTest::theToolWindowsAnswerWhileAReplyComesIn()
{
    WindowFixture f;
    PollCycle& poll = f.window.poll();
    poll.setPauseMode(PollCycle::PauseMode::Timed);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.trigger("TRENDS");
    auto* trends = qobject_cast<QWidget*>(f.window.findChild<QWidget*>(QStringLiteral("Trends")));
    QVERIFY(trends != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(trends));

    // Notes each paint, resize and press Trends is given, and whether a reply was coming in.
    struct Watch : QObject {
        PollCycle* poll = nullptr;
        QStringList seen;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // An entry is the event type and then 1 or 0 for pausing: a paint during the pause
            // gives "12 1".
            if (e->type() == QEvent::Paint || e->type() == QEvent::Resize ||
                e->type() == QEvent::MouseButtonPress)
                seen.append(QStringLiteral("%1 %2").arg(int(e->type())).arg(poll->pausing()));
            // Lets the event go on to Trends, which still has to handle it.
            return false;
        }
    } watch;
    // Set before the filter is installed, since the filter dereferences it. Being declared after
    // the fixture, watch is destroyed first, and Qt then drops it as a filter.
    watch.poll = &poll;
    trends->installEventFilter(&watch);

    f.trigger("CO1");
    QTest::mouseClick(f.named<QPushButton>(QStringLiteral("Command1")), Qt::LeftButton);
    poll.onTimer2Tick();
    QSignalSpy ended(&poll, &PollCycle::pauseEnded);
    connect(&poll, &PollCycle::pauseStarted, trends, [trends] {
        // A real change of size is needed to get a resize event, and update() merely schedules the
        // paint, so all three events are left to the event loop.
        trends->resize(trends->width() + 40, trends->height() + 30);
        trends->update();
        QCoreApplication::postEvent(trends, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5),
                                                            trends->mapToGlobal(QPointF(5, 5)),
                                                            Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
    });
    // One byte is enough to start the pause; the rest of the reply is not supplied in this test.
    f.line.deliver(replyTo('B', 104).left(1));
    QVERIFY(poll.pausing());
    QVERIFY(f.window.inputHold().holding());
    // Each is handled before the reply is read.
    const QString pausing = QStringLiteral("1");
    QTRY_VERIFY(
        watch.seen.contains(QStringLiteral("%1 %2").arg(int(QEvent::Paint)).arg(pausing)) &&
        watch.seen.contains(QStringLiteral("%1 %2").arg(int(QEvent::Resize)).arg(pausing)) &&
        watch.seen.contains(
            QStringLiteral("%1 %2").arg(int(QEvent::MouseButtonPress)).arg(pausing)));
    // Still pausing, so the three events were handled during the pause and not after it.
    QVERIFY(poll.pausing());
    // The main window is holding input, yet the press on Trends was not put among the held events.
    QCOMPARE(f.window.inputHold().heldCount(), 0);
    QVERIFY(ended.wait(5000));
    poll.stopTimers();
}

void WindowPauseTest::theWindowHoldsInputOnlyWhileTheReplyComesIn()
{
    WindowFixture f;
    PollCycle& poll = f.window.poll();
    poll.setPauseMode(PollCycle::PauseMode::Timed);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.trigger("CO1");
    f.trigger("LCOM");
    // Removes the request written by the first link, so the one checked at the end can come only
    // from the click.
    f.line.takeWritten();
    QVERIFY(!f.window.inputHold().holding());
    QSignalSpy ended(&poll, &PollCycle::pauseEnded);
    f.line.deliver(hex("FF"));
    QVERIFY(f.window.inputHold().holding());
    // These bytes complete the reply to 'A' and are in place well before the pause ends.
    f.line.arrive(hex("00 42 00 BD E0"));
    postClick(f.window.menuBar(), f.window.menuBar()->actionGeometry(f.action("LCOM")).center());
    // One click counts as two held events, the press and the release.
    QTRY_COMPARE(f.window.inputHold().heldCount(), 2);
    // The link request would show here if the click had got through during the pause.
    QVERIFY(f.line.written().isEmpty());
    QVERIFY(ended.wait(5000));
    QVERIFY(!f.window.inputHold().holding());
    QCOMPARE(f.window.inputHold().heldCount(), 0);
    // Exactly one request: the held click was replayed once, after the reply had been dealt with.
    QCOMPARE(f.line.written(), QList<QByteArray>{hex("FF 00 41 00 41 E0")});
    QCOMPARE(f.panel(5), QStringLiteral("Link"));
    poll.stopTimers();
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(WindowPauseTest)
#include "tst_windowpause.moc"
