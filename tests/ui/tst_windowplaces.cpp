// Where the tool windows open and how their places are kept: beside the main window, never over
// it, on a screen of a known size (the offscreen platform, 1920 × 1080); their places, sizes and
// which were open kept in a file of their own and restored at the next start.

#include "settings/places.h"
#include "ui/toolsmenu.h"
#include "ui/windowplaces.h"
#include "windowfixture.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;

namespace {

// QRect counts pixels inclusively, so right() is 1919 here while the width is 1920; contains() and
// intersects() below work on those inclusive edges.
constexpr QRect kScreen{0, 0, 1920, 1080};

// The frames of two windows overlap by more than an edge.
bool overlap(const QRect& a, const QRect& b)
{
    // One shared pixel is enough for true, while rectangles that merely touch share none: a frame
    // starting at x = 820 does not overlap a main window 820 wide at x = 0.
    return a.intersects(b);
}

} // namespace

class WindowPlacesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void aToolWindowAsksForAPlaceBesideTheMainWindow_data();
    void aToolWindowAsksForAPlaceBesideTheMainWindow();
    void eachToolWindowOpensBesideTheMainWindowNotOverIt_data();
    void eachToolWindowOpensBesideTheMainWindowNotOverIt();
    void placesSizesAndOpenWindowsComeBackAtTheNextStart();
    void thePlacesAreKeptInTheStateFolderNotTheSettingsFile();

private:
    // Lives as long as the test object, so the folder outlasts each slot and is removed with its
    // contents after the last one.
    QTemporaryDir m_state;
};

void WindowPlacesTest::initTestCase()
{
    QVERIFY(m_state.isValid());
    // Points the default places file into the temporary folder, so the run neither reads nor
    // changes the user's own window places.
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
    // Guards the coordinates the tests expect: if the screen set up in main() did not take effect,
    // the failure here keeps Qt Test from running the other slots.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), kScreen);
}

void WindowPlacesTest::aToolWindowAsksForAPlaceBesideTheMainWindow_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<int>("cascade");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<bool>("beside"); // clear of the main window

    const QRect wide = kScreen;
    const QRect narrow{0, 0, 1280, 1024};
    const QSize least{400, 300};
    // A gap of 8 is left between the frames: 0 + 820 + 8 = 828, with the top level with the main
    // window's.
    QTest::newRow("right") << QRect(0, 0, 820, 620) << QSize(600, 400) << least << wide << 0
                           << QRect(828, 0, 600, 400) << true;
    // Each step of the cascade moves the window down by 32, so the third one, with cascade 2,
    // starts at y = 64.
    QTest::newRow("right, third window") << QRect(0, 0, 820, 620) << QSize(600, 400) << least
                                         << wide << 2 << QRect(828, 64, 600, 400) << true;
    // Starting at the main window's top, 700 + 500 = 1200 would pass the bottom, so the top moves
    // up to 1080 - 500 = 580.
    QTest::newRow("right, kept on the screen")
        << QRect(0, 700, 820, 300) << QSize(600, 500) << least << wide << 0
        << QRect(828, 580, 600, 500) << true;
    // Guards against arithmetic that assumes a screen starting at x = 0: 1920 + 820 + 8 = 2748.
    QTest::newRow("screen not at the origin")
        << QRect(1920, 0, 820, 620) << QSize(600, 400) << least << QRect(1920, 0, 1920, 1080) << 0
        << QRect(2748, 0, 600, 400) << true;
    // To the right only 1280 - 828 = 452 is left for a frame 600 wide, so it goes below, at 620 +
    // 8 = 628.
    QTest::newRow("below when too narrow") << QRect(0, 0, 820, 620) << QSize(600, 300) << least
                                           << narrow << 0 << QRect(0, 628, 600, 300) << true;
    // Lined up with the main window's left edge it would reach 700 + 1000 = 1700, so it shifts
    // left to 1280 - 1000 = 280.
    QTest::newRow("below, kept on the screen")
        << QRect(700, 0, 520, 620) << QSize(1000, 300) << least << narrow << 0
        << QRect(280, 628, 1000, 300) << true;
    // The main window runs past the right edge and 628 + 500 = 1128 passes the bottom, which
    // leaves the left side: 700 - 8 - 600 = 92.
    QTest::newRow("left") << QRect(700, 0, 820, 620) << QSize(600, 500) << least << narrow << 0
                          << QRect(92, 0, 600, 500) << true;
    // Below would start at 500 + 520 + 8 = 1028, already off a screen 1024 high, so the frame goes
    // above: 500 - 8 - 400 = 92.
    QTest::newRow("above") << QRect(0, 500, 820, 520) << QSize(600, 400) << least << narrow << 0
                           << QRect(0, 92, 600, 400) << true;
    // No side holds 1000 × 700 whole. The width is cut to the 452 on the right, still above the
    // minimum of 400, and the height stays as asked.
    QTest::newRow("shrunk to the widest room") << QRect(0, 0, 820, 620) << QSize(1000, 700) << least
                                               << narrow << 0 << QRect(828, 0, 452, 700) << true;
    // The main window fills the screen, so covering it is unavoidable; the frame goes to the top
    // right corner, at 1280 - 600 = 680.
    QTest::newRow("no room beside") << QRect(0, 0, 1280, 1024) << QSize(600, 400) << least << narrow
                                    << 0 << QRect(680, 0, 600, 400) << false;
}

void WindowPlacesTest::aToolWindowAsksForAPlaceBesideTheMainWindow()
{
    QFETCH(QRect, main);
    QFETCH(QSize, frame);
    QFETCH(QSize, minimum);
    QFETCH(QRect, screen);
    QFETCH(int, cascade);
    QFETCH(QRect, placed);
    QFETCH(bool, beside);
    const QRect got = ui::placeBeside(main, frame, minimum, screen, cascade);
    QCOMPARE(got, placed);
    QVERIFY(screen.contains(got));
    // Compared both ways: a row with `beside` false fails if the frame turns out clear of the main
    // window.
    QCOMPARE(!overlap(got, main), beside);
}

void WindowPlacesTest::eachToolWindowOpensBesideTheMainWindowNotOverIt_data()
{
    // `entry` is the object name of the menu action to trigger, `window` the name the tools keep
    // the window under.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("window");
    QTest::newRow("Line Traffic") << "LINE_TRAFFIC"
                                  << "LineTraffic";
    QTest::newRow("Harmonic Spectrum") << "HARMONIC_SPECTRUM"
                                       << "HarmonicSpectrum";
    QTest::newRow("Trends") << "TRENDS"
                            << "Trends";
}

void WindowPlacesTest::eachToolWindowOpensBesideTheMainWindowNotOverIt()
{
    QFETCH(QString, entry);
    QFETCH(QString, window);
    test::WindowFixture f;
    f.window.move(40, 30);
    f.window.show();
    // Frame geometry is compared further down, so both windows must be exposed before their
    // positions are read.
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.trigger(qPrintable(entry));
    QWidget* tool = f.window.tools().toolWindow(window);
    QVERIFY(tool);
    QVERIFY(QTest::qWaitForWindowExposed(tool));
    const QRect main = f.window.frameGeometry();
    QVERIFY2(!overlap(tool->frameGeometry(), main),
             qPrintable(QStringLiteral("%1 over the main window").arg(window)));
    QVERIFY(kScreen.contains(tool->frameGeometry()));
    // To its right: the screen is wide enough.
    QVERIFY(tool->frameGeometry().left() > main.right());
    // Its size as it asks for.
    QVERIFY(tool->width() >= tool->minimumSizeHint().width());

    // Opened again after being closed: where the user left it, not placed anew.
    tool->move(tool->pos() + QPoint(0, 50));
    // Read back rather than computed, so the comparison is with the place the window really took.
    const QPoint left = tool->pos();
    tool->close();
    f.trigger(qPrintable(entry));
    // The pointer is used again after close(), so this also relies on closing hiding the tool
    // window rather than deleting it.
    QCOMPARE(tool->pos(), left);
}

void WindowPlacesTest::placesSizesAndOpenWindowsComeBackAtTheNextStart()
{
    // Nothing here makes the folder `kept`, so saving has to create it along with the file.
    const QString file = m_state.filePath(QStringLiteral("kept/windows.ini"));
    const QRect trendsAt(960, 100, 920, 640);
    {
        // The inner scope destroys the first main window before the second is made, so what comes
        // back can only have come through the file.
        test::WindowFixture f;
        // Replaces the places before any tool window opens, so that they are kept in this test's
        // file.
        f.window.tools().setWindowPlaces(std::make_unique<ui::WindowPlaces>(file));
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.trigger("TRENDS");
        f.trigger("LINE_TRAFFIC");
        f.trigger("HARMONIC_SPECTRUM");
        QWidget* trends = f.window.tools().toolWindow(QStringLiteral("Trends"));
        trends->setGeometry(trendsAt);
        // Closed by the user: not open next time.
        f.window.tools().toolWindow(QStringLiteral("LineTraffic"))->close();
        f.window.close(); // the program ends with Trends and the spectrum open
    }
    QVERIFY(QFile::exists(file));
    test::WindowFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Must come before reopenWindows(), which has to find the first run's file already in place.
    f.window.tools().setWindowPlaces(std::make_unique<ui::WindowPlaces>(file));
    f.window.tools().reopenWindows();
    QWidget* trends = f.window.tools().toolWindow(QStringLiteral("Trends"));
    QWidget* spectrum = f.window.tools().toolWindow(QStringLiteral("HarmonicSpectrum"));
    QVERIFY(trends && trends->isVisible());
    QVERIFY(spectrum && spectrum->isVisible());
    // Null rather than hidden: a window closed in the first run is not even created in the second.
    QVERIFY(f.window.tools().toolWindow(QStringLiteral("LineTraffic")) == nullptr);
    QCOMPARE(trends->geometry(), trendsAt);
}

void WindowPlacesTest::thePlacesAreKeptInTheStateFolderNotTheSettingsFile()
{
    QString problem;
    QCOMPARE(ui::WindowPlaces::defaultFilePath(&problem),
             m_state.path() + QStringLiteral("/vantrel/windows.ini"));
    qputenv("XDG_STATE_HOME", "relative/state");
    const QString refused = ui::WindowPlaces::defaultFilePath(&problem);
    // Restored before the checks, because a failing QVERIFY returns at once and would leave the
    // relative path set.
    qputenv("XDG_STATE_HOME", m_state.path().toLocal8Bit());
    QVERIFY(refused.isEmpty());
    QVERIFY2(problem.contains(QLatin1String("XDG_STATE_HOME=relative/state")), qPrintable(problem));

    ui::WindowPlaces places(ui::WindowPlaces::defaultFilePath());
    // The geometry is arbitrary bytes, since this test only asks that they come back unchanged.
    places.keep(QStringLiteral("Trends"), QByteArray("geometry"), true);
    QVERIFY(places.save());
    // Access for the owner alone, 0700. Qt reports the owner and the current user separately, and
    // the two are the same here, so both sets of flags are expected.
    QCOMPARE(QFile::permissions(m_state.path() + QStringLiteral("/vantrel")),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser);
    const std::unique_ptr<QSettings> settings = places::openSettings();
    QVERIFY(!settings->childGroups().contains(QStringLiteral("Trends")));
    // A second object on the same path, so the answers come from the saved file and not from the
    // memory of `places`.
    ui::WindowPlaces again(ui::WindowPlaces::defaultFilePath());
    QVERIFY(again.wasOpen(QStringLiteral("Trends")));
    QCOMPARE(again.geometry(QStringLiteral("Trends")), QByteArray("geometry"));
}

// The order matters: the platform plugin takes its configuration when QApplication is constructed,
// so the file must be written and closed and the variable set before that. `config` is declared
// first and therefore outlives the application.
int main(int argc, char** argv)
{
    // One screen of a known size, whatever the test runner's.
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // A pixel ratio of 1 keeps logical and device pixels equal, so Qt reports the screen as
    // exactly 1920 × 1080.
    file.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920,
                   "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + path.toLocal8Bit());
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    WindowPlacesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowplaces.moc"
