/*
 * Checks what MessageBoxPrompts puts on screen by letting it run real modal message boxes. Each
 * test first arms answerNextBox, then makes the blocking prompt call; inside that call's event
 * loop the armed timer copies the box into a Seen and clicks a button, which ends the loop and
 * lets the call return. The test then compares the Seen with what it expected. The arming has to
 * come first, since nothing after a prompt call runs until its box is closed.
 */
#include "ui/messageboxprompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace vantrel;

namespace {

// What a message box showed.
struct Seen {
    QString title;
    QString text;
    QString informativeText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
};

// On the first turn of the next box's own event loop (exec() shows the box before it enters
// the loop), records the box into `seen` and presses `answer`.
void answerNextBox(Seen& seen, QMessageBox::StandardButton answer)
{
    // The lambda keeps a reference to the caller's Seen, so that object must live until the prompt
    // call has returned. A zero timeout fires only when an event loop next runs, which here is the
    // loop of the box.
    QTimer::singleShot(0, qApp, [&seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            // The marker takes the place of the title, so the test's title comparison fails with a
            // readable reason and no null box is read.
            seen.title = QStringLiteral("(no message box was up)");
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        // defaultButton() gives a push button; standardButton() turns it into the enum value that
        // the tests compare.
        seen.defaultButton = box->standardButton(box->defaultButton());
        seen.parent = box->parentWidget();
        // The click comes last because it ends the box's loop. The answer must be one of the
        // buttons the box shows, since button() returns null for one it lacks.
        box->button(answer)->click();
    });
}

} // namespace

class MessageBoxPromptsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void informShowsOkOnlyUnderTheApplicationsNameWhenUntitled_data();
    void informShowsOkOnlyUnderTheApplicationsNameWhenUntitled();
    void warnShowsOkAndCancelWithTheWarningIconAndItsDetail_data();
    void warnShowsOkAndCancelWithTheWarningIconAndItsDetail();
    void askYesNoIsTrueOnlyForYesAndDefaultsToNo_data();
    void askYesNoIsTrueOnlyForYesAndDefaultsToNo();
};

void MessageBoxPromptsTest::initTestCase()
{
    // An untitled box is expected to carry this name, so it is set once before the first test
    // runs.
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
}

void MessageBoxPromptsTest::informShowsOkOnlyUnderTheApplicationsNameWhenUntitled_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shownTitle");
    // An empty title is the case that falls back to the application name; the next row shows that
    // a given title is kept as it is.
    QTest::newRow("no title") << ""
                              << "Vantrel";
    QTest::newRow("own title") << "Serial Port Lost"
                               << "Serial Port Lost";
}

void MessageBoxPromptsTest::informShowsOkOnlyUnderTheApplicationsNameWhenUntitled()
{
    QFETCH(QString, title);
    QFETCH(QString, shownTitle);
    QWidget window;
    MessageBoxPrompts prompts(&window);
    Seen seen;
    answerNextBox(seen, QMessageBox::Ok);
    prompts.inform(QStringLiteral("Open RS232 Port firstly!"), title);
    QCOMPARE(seen.title, shownTitle);
    QCOMPARE(seen.text, QStringLiteral("Open RS232 Port firstly!"));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.parent, &window);
}

void MessageBoxPromptsTest::warnShowsOkAndCancelWithTheWarningIconAndItsDetail_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("OK") << int(QMessageBox::Ok);
    QTest::newRow("Cancel") << int(QMessageBox::Cancel);
}

void MessageBoxPromptsTest::warnShowsOkAndCancelWithTheWarningIconAndItsDetail()
{
    QFETCH(int, answer);
    MessageBoxPrompts prompts;
    QWidget window;
    // The parent is given after construction here, while the inform test passes it to the
    // constructor; both ways must end in the box's parentWidget().
    prompts.setParentWidget(&window);
    Seen seen;
    // The row only picks the button that closes the box: the content expected below is the same
    // for OK and Cancel.
    answerNextBox(seen, QMessageBox::StandardButton(answer));
    prompts.warn(QStringLiteral("Error Message"), QStringLiteral("Serial Port Failure"),
                 QStringLiteral("COM2 could not be opened at /dev/ttyS1."));
    QCOMPARE(seen.title, QStringLiteral("Error Message"));
    QCOMPARE(seen.text, QStringLiteral("Serial Port Failure"));
    QCOMPARE(seen.informativeText, QStringLiteral("COM2 could not be opened at /dev/ttyS1."));
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(seen.parent, &window);
}

void MessageBoxPromptsTest::askYesNoIsTrueOnlyForYesAndDefaultsToNo_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No") << int(QMessageBox::No) << false;
}

void MessageBoxPromptsTest::askYesNoIsTrueOnlyForYesAndDefaultsToNo()
{
    QFETCH(int, answer);
    QFETCH(bool, yes);
    MessageBoxPrompts prompts;
    Seen seen;
    answerNextBox(seen, QMessageBox::StandardButton(answer));
    const bool answeredYes =
        prompts.askYesNo(QStringLiteral("Reset Calibration"),
                         QStringLiteral("Reset will erase ALL last time calibration data!"));
    QCOMPARE(answeredYes, yes);
    QCOMPARE(seen.title, QStringLiteral("Reset Calibration"));
    QCOMPARE(seen.text, QStringLiteral("Reset will erase ALL last time calibration data!"));
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter by reflex does not confirm an erasure.
    QCOMPARE(seen.defaultButton, QMessageBox::No);
}

QTEST_MAIN(MessageBoxPromptsTest)
#include "tst_messageboxprompts.moc"
