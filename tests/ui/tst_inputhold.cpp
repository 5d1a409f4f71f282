/*
 * Checks that a hold on a window keeps back the user's input to it and hands it over on release,
 * while other events and other windows carry on. The usual course is to build a Scene, call
 * hold(), send made-up events straight to chosen receivers, change something meanwhile, then call
 * release(). The result is read from the log that all Recorders share or from signal spies, and
 * heldCount() tells input still waiting from input dropped or delivered.
 */
#include "ui/inputhold.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QShortcutEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using vantrel::ui::InputHold;
using vantrel::ui::setFreeOfInputHold;

namespace {

// A widget that notes the events it is given, by name.
class Recorder : public QWidget {
public:
    explicit Recorder(const QString& name, QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(name);
        setMouseTracking(true); // else Qt gives it no move without a button down
    }
    // Borrowed, not owned. Events that come before it is set leave no trace.
    QStringList* log = nullptr;

protected:
    bool event(QEvent* e) override
    {
        // A held event does not get this far, so a line in the log means delivery. The four kinds
        // named beside the held ones are those makeEvent() can build that are not input; logging
        // everything would mix in events Qt sends on its own. A press on the widget named "button"
        // is logged as "button:2", 2 being the value of QEvent::MouseButtonPress.
        if (log != nullptr &&
            (InputHold::isHeldKind(e) || e->type() == QEvent::Close || e->type() == QEvent::Paint ||
             e->type() == QEvent::Resize || e->type() == QEvent::HoverEnter))
            log->append(QStringLiteral("%1:%2").arg(objectName()).arg(int(e->type())));
        return QWidget::event(e);
    }
};

// Builds an event from the name used in the test tables. The caller owns it, and sendEvent() does
// not take it over.
std::unique_ptr<QEvent> makeEvent(const QString& kind)
{
    // One point serves as local and global position, because the tests name the receiver
    // themselves instead of finding it by position. It has to lie inside a push button for a press
    // and release there to count as a click.
    const QPointF at(5, 5);
    if (kind == "press")
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, at, Qt::LeftButton,
                                             Qt::LeftButton, Qt::NoModifier);
    if (kind == "release")
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, at, Qt::LeftButton,
                                             Qt::NoButton, Qt::NoModifier);
    if (kind == "double-click")
        return std::make_unique<QMouseEvent>(QEvent::MouseButtonDblClick, at, at, Qt::LeftButton,
                                             Qt::LeftButton, Qt::NoModifier);
    if (kind == "move")
        return std::make_unique<QMouseEvent>(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton,
                                             Qt::NoModifier);
    if (kind == "wheel")
        return std::make_unique<QWheelEvent>(at, at, QPoint(), QPoint(0, 120), Qt::NoButton,
                                             Qt::NoModifier, Qt::NoScrollPhase, false);
    if (kind == "key press")
        return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    if (kind == "key release")
        return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    if (kind == "context menu")
        return std::make_unique<QContextMenuEvent>(QContextMenuEvent::Mouse, QPoint(5, 5));
    if (kind == "close asked by the program")
        return std::make_unique<QCloseEvent>();
    if (kind == "paint")
        return std::make_unique<QPaintEvent>(QRect(0, 0, 10, 10));
    if (kind == "resize")
        return std::make_unique<QResizeEvent>(QSize(20, 20), QSize(10, 10));
    if (kind == "hover")
        return std::make_unique<QHoverEvent>(QEvent::HoverEnter, at, at, QPointF());
    // qFatal() does not return, so a misspelled kind ends the run here and no caller has to expect
    // a null event.
    qFatal("unknown event kind %s", qPrintable(kind));
}

// The window and its surroundings: a button in it, a menu, a dialog over it, a tool window
// marked free with a button and a dialog of its own, and a window of its own.
struct Scene {
    // Declared first so that it is destroyed last: the Recorders keep a pointer to it until the
    // window has deleted them.
    QStringList log;
    QMainWindow window;
    // The widgets made with new belong to their parent, in the end to the window, which deletes
    // them. Nothing here deletes them by hand.
    Recorder* button = new Recorder("button", &window);
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("File"));
    QAction* action = menu->addAction(QStringLiteral("Exit"));
    Recorder* dialog = new Recorder("dialog", &window);
    // A child of the window by ownership, although it is a window on its own screen area. Only the
    // mark set in the constructor keeps it out of the hold.
    Recorder* tool = new Recorder("tool", &window);
    Recorder* toolButton = new Recorder("toolButton", tool);
    Recorder* toolDialog = new Recorder("toolDialog", tool);
    // Has no parent, so nothing links it to the held window.
    Recorder alone{"alone"};
    QShortcut* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), button);
    // Comes after the window it watches, so it is built once the window exists and destroyed
    // before the window goes.
    InputHold hold{&window};

    Scene()
    {
        // The flags turn child widgets into windows that still have their parent. They are set
        // before show(), since changing the window flags of a visible widget hides it.
        dialog->setWindowFlag(Qt::Dialog);
        tool->setWindowFlag(Qt::Window);
        toolDialog->setWindowFlag(Qt::Dialog);
        setFreeOfInputHold(tool);
        for (Recorder* r : {button, dialog, tool, toolButton, toolDialog, &alone})
            r->log = &log;
        window.show();
        tool->show();
        dialog->show();
        toolDialog->show();
        alone.show();
    }

    // Returns a QObject because the action, the shortcut and the window handle are not widgets.
    QObject* target(const QString& name)
    {
        if (name == "button")
            return button;
        if (name == "menu")
            return menu;
        if (name == "action")
            return action;
        if (name == "dialog")
            return dialog;
        if (name == "tool")
            return tool;
        if (name == "toolButton")
            return toolButton;
        if (name == "toolDialog")
            return toolDialog;
        if (name == "alone")
            return &alone;
        if (name == "shortcut")
            return shortcut;
        // A widget has a window handle only once its native window exists, which the show() in the
        // constructor sees to.
        if (name == "window handle")
            return window.windowHandle();
        qFatal("unknown target %s", qPrintable(name));
    }
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Each test function builds its own Scene, so no held event or log line
// carries over from one row to the next.
class InputHoldTest : public QObject {
    Q_OBJECT
private slots:
    void aReceiverBelongsToTheWindowUntilAWindowMarkedFree_data();
    void aReceiverBelongsToTheWindowUntilAWindowMarkedFree();
    void onlyUserInputToTheWindowIsHeldAndItComesBackInOrder_data();
    void onlyUserInputToTheWindowIsHeldAndItComesBackInOrder();
    void aHeldShortcutActsOnReleaseUnlessAModalDialogOpenedMeanwhile_data();
    void aHeldShortcutActsOnReleaseUnlessAModalDialogOpenedMeanwhile();
    void whatWaitsBehindAModalDialogOpenedByAHandlerIsKeptFromTheWindow();
    void nothingIsHeldWhileNotHolding();
    void whatCannotBeDeliveredAnyMoreIsDropped_data();
    void whatCannotBeDeliveredAnyMoreIsDropped();
    void heldMouseInputStaysWithTheWidgetItWasAimedAt_data();
    void heldMouseInputStaysWithTheWidgetItWasAimedAt();
    void aHoldBegunWhileDeliveringKeepsTheRestInOrder();
};

void InputHoldTest::aReceiverBelongsToTheWindowUntilAWindowMarkedFree_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("belongs");
    QTest::newRow("a widget in the window") << "button" << true;
    QTest::newRow("its menu") << "menu" << true;
    QTest::newRow("an action in its menu") << "action" << true;
    QTest::newRow("a dialog over it") << "dialog" << true;
    QTest::newRow("a shortcut of one of its widgets") << "shortcut" << true;
    QTest::newRow("a tool window marked free") << "tool" << false;
    QTest::newRow("a widget in the tool window") << "toolButton" << false;
    // The dialog's parents are the tool window and then the held window, so the search upwards has
    // to stop at the free mark and not go on to the top.
    QTest::newRow("a dialog over the tool window") << "toolDialog" << false;
    QTest::newRow("a window of its own") << "alone" << false;
    QTest::newRow("the window-system window (its widgets decide)") << "window handle" << false;
}

void InputHoldTest::aReceiverBelongsToTheWindowUntilAWindowMarkedFree()
{
    QFETCH(QString, target);
    QFETCH(bool, belongs);
    Scene scene;
    QCOMPARE(scene.hold.belongsToWindow(scene.target(target)), belongs);
}

void InputHoldTest::onlyUserInputToTheWindowIsHeldAndItComesBackInOrder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("input");
    for (const char* kind : {"press", "release", "double-click", "move", "wheel", "key press",
                             "key release", "context menu"})
        QTest::newRow(kind) << kind << true;
    // These have to get through during a hold, or the window could neither repaint nor be closed
    // by the program.
    for (const char* kind : {"close asked by the program", "paint", "resize", "hover"})
        QTest::newRow(kind) << kind << false;
}

void InputHoldTest::onlyUserInputToTheWindowIsHeldAndItComesBackInOrder()
{
    QFETCH(QString, kind);
    QFETCH(bool, input);
    Scene scene;
    // Showing the windows may already have logged paints and resizes.
    scene.log.clear();
    scene.hold.hold();
    QVERIFY(scene.hold.holding());
    // To the window twice, to a tool window and its dialog, then to a window of its own.
    for (const char* name : {"button", "tool", "toolDialog", "dialog", "alone"}) {
        // A new event for each receiver, destroyed at the end of the pass. What release() delivers
        // later therefore cannot be this object.
        const std::unique_ptr<QEvent> event = makeEvent(kind);
        QCoreApplication::sendEvent(scene.target(QLatin1String(name)), event.get());
    }
    const int type = int(makeEvent(kind)->type());
    const auto line = [type](const char* name) {
        return QStringLiteral("%1:%2").arg(name).arg(type);
    };
    const QStringList free{line("tool"), line("toolDialog"), line("alone")};
    const QStringList held{line("button"), line("dialog")};
    const QStringList all{line("button"), line("tool"), line("toolDialog"), line("dialog"),
                          line("alone")};
    // Input reaches just the three receivers outside the hold; any other kind reaches all five, in
    // the order sent. For a press the log is "tool:2", "toolDialog:2", "alone:2", and the two for
    // the button and the dialog wait.
    QCOMPARE(scene.log, input ? free : all);
    QCOMPARE(scene.hold.heldCount(), input ? 2 : 0);

    scene.log.clear();
    scene.hold.release();
    QVERIFY(!scene.hold.holding());
    // The held events come back in the order they were sent, button before dialog. For the other
    // kinds nothing was waiting, so release() must add nothing, not even a second copy.
    QCOMPARE(scene.log, input ? held : QStringList{});
    QCOMPARE(scene.hold.heldCount(), 0);
}

void InputHoldTest::aHeldShortcutActsOnReleaseUnlessAModalDialogOpenedMeanwhile_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<int>("acted");
    for (const char* to : {"action", "shortcut"}) {
        QTest::addRow("%s, nothing", to) << to << "nothing" << 1;
        QTest::addRow("%s, an application-modal dialog", to) << to << "application modal" << 0;
        QTest::addRow("%s, a dialog modal to the window", to) << to << "window modal" << 0;
    }
}

void InputHoldTest::aHeldShortcutActsOnReleaseUnlessAModalDialogOpenedMeanwhile()
{
    QFETCH(QString, to);
    QFETCH(QString, meanwhile);
    QFETCH(int, acted);
    Scene scene;
    // Both signals are watched in each row, so the check before release() also notices the wrong
    // one acting.
    QSignalSpy triggered(scene.action, &QAction::triggered);
    QSignalSpy activated(scene.shortcut, &QShortcut::activated);
    scene.hold.hold();
    QShortcutEvent event(QKeySequence(Qt::Key_F5), 0);
    QCoreApplication::sendEvent(scene.target(to), &event);
    QCOMPARE(scene.hold.heldCount(), 1);
    // Declared after the scene so that it is destroyed first. In the window-modal row it becomes a
    // child of the window, which would otherwise delete an object that lives on the stack.
    QDialog modal;
    if (meanwhile == "application modal") {
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
    } else if (meanwhile == "window modal") {
        // A window-modal dialog blocks its parent window and that window's own parents, so without
        // this parent it would not block the scene's window.
        modal.setParent(&scene.window, Qt::Dialog);
        modal.setWindowModality(Qt::WindowModal);
        modal.show();
    }
    // The shortcut must still be waiting here; otherwise a count of 1 after release() could come
    // from an action that was never held.
    QCOMPARE(triggered.size() + activated.size(), 0);
    scene.hold.release();
    QCOMPARE(int((to == "action" ? triggered : activated).size()), acted);
    // Also 0 when the shortcut did not act: it is dropped, not kept until the dialog closes.
    QCOMPARE(scene.hold.heldCount(), 0);
}

void InputHoldTest::whatWaitsBehindAModalDialogOpenedByAHandlerIsKeptFromTheWindow()
{
    // A handler that opens a modal dialog, as a message box does, and waits in its loop.
    Scene scene;
    auto* opens = new QPushButton(QStringLiteral("opens"), &scene.window);
    auto* other = new QPushButton(QStringLiteral("other"), &scene.window);
    other->move(0, 60);
    // Children added to a window that is already visible stay hidden until shown, and input held
    // for a hidden widget is dropped.
    opens->show();
    other->show();
    QSignalSpy otherClicked(other, &QPushButton::clicked);
    bool handedOverInside = false;
    connect(opens, &QPushButton::clicked, &scene.hold, [&] {
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        // Runs the event loop inside the click handler until nothing waits, for 2 seconds at most.
        // The result is true only if the queue emptied while the dialog was still open, so
        // release() must not leave the rest until the handler returns.
        handedOverInside = QTest::qWaitFor([&] { return scene.hold.heldCount() == 0; }, 2000);
    });
    scene.hold.hold();
    for (QPushButton* button : {opens, other}) {
        for (const char* kind : {"press", "release"}) {
            const std::unique_ptr<QEvent> event = makeEvent(kind);
            QCoreApplication::sendEvent(button, event.get());
        }
    }
    // A press and a release for each button. The first pair clicks "opens", whose handler runs
    // while the pair for "other" has yet to be dealt with.
    QCOMPARE(scene.hold.heldCount(), 4);
    scene.hold.release();
    QVERIFY(handedOverInside);
    // The second pair left the queue while the modal dialog blocked the window, so it must not
    // have clicked the button.
    QCOMPARE(otherClicked.size(), 0);
    QCOMPARE(scene.hold.heldCount(), 0);
}

void InputHoldTest::nothingIsHeldWhileNotHolding()
{
    Scene scene;
    scene.log.clear();
    const std::unique_ptr<QEvent> event = makeEvent("press");
    QCoreApplication::sendEvent(scene.button, event.get());
    QCOMPARE(scene.log,
             QStringList{QStringLiteral("button:%1").arg(int(QEvent::MouseButtonPress))});
    QCOMPARE(scene.hold.heldCount(), 0);
}

void InputHoldTest::whatCannotBeDeliveredAnyMoreIsDropped_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("the receiver was deleted") << "deleted";
    QTest::newRow("the receiver was hidden") << "hidden";
    QTest::newRow("an application-modal dialog opened") << "application modal";
    QTest::newRow("a dialog modal to the window opened") << "window modal";
}

void InputHoldTest::whatCannotBeDeliveredAnyMoreIsDropped()
{
    QFETCH(QString, meanwhile);
    Scene scene;
    // Stands for a receiver that goes away between hold and release, next to a button that stays.
    QPointer<Recorder> gone = new Recorder("gone", &scene.window);
    gone->log = &scene.log;
    gone->show();
    scene.log.clear();
    scene.hold.hold();
    for (QWidget* to : {static_cast<QWidget*>(scene.button), static_cast<QWidget*>(gone.data()),
                        static_cast<QWidget*>(scene.tool)}) {
        const std::unique_ptr<QEvent> event = makeEvent("press");
        QCoreApplication::sendEvent(to, event.get());
    }
    QCOMPARE(scene.hold.heldCount(), 2);
    const QString press = QString::number(int(QEvent::MouseButtonPress));
    // The tool window is free and got its press at once; the presses for the button and for "gone"
    // are the two that wait.
    QCOMPARE(scene.log, QStringList{"tool:" + press});
    scene.log.clear();

    QDialog modal; // not inside the window nor the tool window
    // Stays empty in the two modal rows, where the dialog blocks the whole window and both held
    // presses are dropped. When just one receiver is deleted or hidden, the button's press still
    // has to arrive.
    QStringList expected;
    if (meanwhile == "deleted") {
        // The hold still has an event for this widget, so release() has to notice that the
        // receiver no longer exists.
        delete gone.data();
        expected = {"button:" + press};
    } else if (meanwhile == "hidden") {
        gone->hide();
        expected = {"button:" + press};
    } else if (meanwhile == "application modal") {
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
    } else {
        modal.setParent(&scene.window, Qt::Dialog);
        modal.setWindowModality(Qt::WindowModal);
        modal.show();
    }
    scene.hold.release();
    QCOMPARE(scene.log, expected);
    QCOMPARE(scene.hold.heldCount(), 0);
}

void InputHoldTest::heldMouseInputStaysWithTheWidgetItWasAimedAt_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("a widget shown over it") << "covered";
    QTest::newRow("the window moved") << "moved";
}

void InputHoldTest::heldMouseInputStaysWithTheWidgetItWasAimedAt()
{
    // Each held event keeps the receiver and the position the window gave it at the time; what
    // lies under the pointer by the time it is delivered does not pick another receiver.
    QFETCH(QString, meanwhile);
    Scene scene;
    scene.button->setGeometry(0, 40, 50, 30);
    // Not shown yet, so it covers nothing while the events are sent.
    auto* cover = new Recorder("cover", &scene.window);
    cover->log = &scene.log;
    scene.log.clear();
    scene.hold.hold();
    for (const char* kind : {"press", "release"}) {
        const std::unique_ptr<QEvent> event = makeEvent(kind);
        QCoreApplication::sendEvent(scene.button, event.get());
    }
    if (meanwhile == "covered") {
        cover->setGeometry(scene.button->geometry());
        cover->show();
        cover->raise();
        // Makes sure the cover really lies over the spot. The button starts at (0, 40), so its
        // point (5, 5) is (5, 45) in the window, and a lookup by position would now find the
        // cover.
        QCOMPARE(scene.window.childAt(scene.button->geometry().topLeft() + QPoint(5, 5)), cover);
    } else {
        scene.window.move(scene.window.pos() + QPoint(120, 80));
    }
    // Drops what showing the cover may have logged, so that only the delivered events are
    // compared.
    scene.log.clear();
    scene.hold.release();
    QCOMPARE(scene.log,
             (QStringList{QStringLiteral("button:%1").arg(int(QEvent::MouseButtonPress)),
                          QStringLiteral("button:%1").arg(int(QEvent::MouseButtonRelease))}));
}

void InputHoldTest::aHoldBegunWhileDeliveringKeepsTheRestInOrder()
{
    Scene scene;
    auto* button = new QPushButton(&scene.window);
    button->show();
    // The handler starts a new hold in the middle of release(), while the two key events are still
    // queued behind the press.
    connect(button, &QPushButton::pressed, &scene.hold, &InputHold::hold);
    scene.log.clear();
    scene.hold.hold();
    const std::unique_ptr<QEvent> press = makeEvent("press");
    QCoreApplication::sendEvent(button, press.get());
    // These go to the scene's Recorder and not to the local push button, so their delivery can be
    // seen in the log.
    for (const char* kind : {"key press", "key release"}) {
        const std::unique_ptr<QEvent> event = makeEvent(kind);
        QCoreApplication::sendEvent(scene.button, event.get());
    }
    QCOMPARE(scene.hold.heldCount(), 3);

    scene.hold.release(); // the press begins a hold again
    QVERIFY(scene.hold.holding());
    // Only the press was delivered. The log is empty because the push button is no Recorder and
    // the keys went back to waiting, neither lost nor sent.
    QCOMPARE(scene.hold.heldCount(), 2);
    QVERIFY(scene.log.isEmpty());

    // Nothing starts a hold this time, so both key events arrive, press before release.
    scene.hold.release();
    QCOMPARE(scene.log, (QStringList{QStringLiteral("button:%1").arg(int(QEvent::KeyPress)),
                                     QStringLiteral("button:%1").arg(int(QEvent::KeyRelease))}));
}

// Creates the application object, which has to exist before a widget is built, then runs the
// slots.
QTEST_MAIN(InputHoldTest)
#include "tst_inputhold.moc"
