// The window's command line: --help, --version and Qt's own options, read before any
// QApplication exists.

#include "app/commandline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <thread>

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantrel::app;

namespace {

// Which text, if either, a data row expects on standard output. Rows hold only this choice;
// printedText turns it into the real string when the test compares.
enum class Printed { Nothing, Usage, Version };

// Builds the whole expected standard error from the bare message. An empty message stays empty, so
// rows without an error also check that nothing is written. "unknown option: -x" becomes "vantrel:
// unknown option: -x", a blank line and the usage text.
QString errorText(const QString& message)
{
    return message.isEmpty() ? QString()
                             : QStringLiteral("vantrel: %1\n\n").arg(message) + usageText();
}

// Nothing falls out of the switch to a null string, which compares equal to an empty one. With no
// default label, the compiler can warn when a new enumerator is not handled.
QString printedText(Printed printed)
{
    switch (printed) {
    case Printed::Usage:
        return usageText();
    case Printed::Version:
        return versionText();
    case Printed::Nothing:
        break;
    }
    return {};
}

// The expected message around the reasons in `missing`. It holds one inner newline and ends
// without one: the test of displayProblem compares it as it is, while the tests of the running
// program add the final newline for standard error and escape the inner one for the log.
QString noDisplay(const QString& missing)
{
    return QStringLiteral("no display to show the window on: %1.\nvantrel-cli reads and "
                          "calibrates meters without one (vantrel-cli --help); "
                          "QT_QPA_PLATFORM=offscreen or xvfb-run runs the window without a "
                          "screen.")
        .arg(missing);
}

// A socket of the test's own, closed when it goes.
class Socket {
public:
    // A failed ::socket leaves -1, on which bind and listen fail too, so the callers' checks catch
    // it. SOCK_CLOEXEC keeps the descriptor out of the programs these tests start; an inherited
    // copy would hold the port or path open after close().
    explicit Socket(int domain) : m_fd(::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() { close(); }
    // Two copies would close the same descriptor twice, and by the second time its number could
    // belong to something else.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }
    void close()
    {
        // Tests close the socket early and the destructor closes it again. The reset to -1 makes
        // the second call do nothing.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Binds a local X display's TCP port (6000 + N) and returns N, or -1.
    int bindDisplayPort()
    {
        // Tries ports 6150 to 6399, above the low display numbers that servers usually take. A
        // port in use only makes bind fail, and the same socket can then try the next: with 6150
        // taken and 6151 free the result is 151.
        for (int n = 150; n < 400; ++n) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + n));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                return n;
        }
        return -1;
    }
    // Binding creates the socket file, which outlives the descriptor: closing the socket does not
    // remove it. The "stale" case below depends on that.
    bool bindPath(const QString& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        return ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // Once this succeeds the kernel completes incoming connections by itself, up to the backlog,
    // without any accept. That is how a test can play a server that takes a connection and stays
    // silent.
    bool listen() { return ::listen(m_fd, 4) == 0; }

private:
    // The owned descriptor, or -1 when there is none.
    int m_fd;
};

} // namespace

// QTest runs the private slots in the order declared. Before a test it calls the slot of the same
// name with _data, then runs the test once for each row. Some tests call the command-line and
// display functions directly; others start the real program through startProgram and judge its
// exit and output.
class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void readsTheCommandLine_data();
    void readsTheCommandLine();
    void versionIsTheProjectVersion();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void passesQtOptionsToQt_data();
    void passesQtOptionsToQt();
    void remembersThePlatformItIsGiven_data();
    void remembersThePlatformItIsGiven();
    void displayProblemSaysWhatIsMissing_data();
    void displayProblemSaysWhatIsMissing();
    void x11ProbeOpensARealConnection();
    void x11ProbeGivesUpOnAServerThatDoesNotAnswer_data();
    void x11ProbeGivesUpOnAServerThatDoesNotAnswer();
    void waylandProbeConnectsToTheCompositorsSocket_data();
    void waylandProbeConnectsToTheCompositorsSocket();
    void withoutADisplayTheProgramSaysWhatToDo_data();
    void withoutADisplayTheProgramSaysWhatToDo();

private:
    // The caller owns the returned process. `environment` is added to the inherited one after the
    // display variables have been taken out.
    static QProcess* startProgram(const QStringList& arguments,
                                  const QMap<QString, QString>& environment = {});
};

void CommandLineTest::readsTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("runWindow");
    QTest::addColumn<Printed>("printed");
    QTest::addColumn<QString>("error");

    // The three helpers allow just three outcomes: the window runs and nothing is printed, a text
    // is printed, or an error is reported. A row cannot mix them by mistake.
    const auto run = [](const char* name, const QStringList& arguments) {
        QTest::newRow(name) << arguments << true << Printed::Nothing << QString();
    };
    const auto prints = [](const char* name, const QStringList& arguments, Printed printed) {
        QTest::newRow(name) << arguments << false << printed << QString();
    };
    const auto fails = [](const char* name, const QStringList& arguments, const char* error) {
        QTest::newRow(name) << arguments << false << Printed::Nothing << QString::fromUtf8(error);
    };

    run("nothing", {});
    run("Qt platform", {"-platform", "offscreen"});
    run("Qt platform with two dashes", {"--platform", "offscreen"});
    run("Qt style joined", {"-style=fusion"});
    run("Qt style apart", {"-style", "fusion"});
    // Mixes flags with options that take a value. "a.qss" and "x" have to be consumed as values;
    // read on their own they would be refused like "meter.cfg" below.
    run("Qt flags and options", {"-reverse", "-stylesheet", "a.qss", "--nograb", "-title", "x"});
    // The value of a Qt option is Qt's, even when it looks like one of ours.
    run("Qt option whose value is --help", {"-qwindowtitle", "--help"});

    prints("help", {"--help"}, Printed::Usage);
    prints("help short", {"-h"}, Printed::Usage);
    prints("version", {"--version"}, Printed::Version);
    prints("version short", {"-v"}, Printed::Version);
    prints("version among Qt options", {"-platform", "offscreen", "--version", "-reverse"},
           Printed::Version);
    // Only the first of the two is answered, so the order on the command line decides.
    prints("the first of version and help", {"--version", "--help"}, Printed::Version);

    fails("unknown option", {"--bogus"}, "unknown option: --bogus");
    fails("unknown short option", {"-x"}, "unknown option: -x");
    // An error anywhere wins over an earlier --help, so the whole line has to be read before
    // anything is printed.
    fails("unknown option after help", {"--help", "--bogus"}, "unknown option: --bogus");
    fails("Qt flag given a value", {"-reverse=yes"}, "unknown option: -reverse=yes");
    // Qt reads -platform's value only from the next argument.
    fails("Qt option joined that Qt keeps apart", {"-platform=offscreen"},
          "unknown option: -platform=offscreen");
    // The option is last on the line, so there is no next argument to take as its value.
    fails("Qt option missing its value", {"-platform"}, "option -platform needs a value");
    fails("three dashes", {"---platform", "offscreen"}, "unknown option: ---platform");
    fails("an argument", {"meter.cfg"}, "unexpected argument: meter.cfg");
    // The double dash does not end the options here: it is itself the unexpected argument, and the
    // --help after it is not answered.
    fails("double dash", {"--", "--help"}, "unexpected argument: --");
    fails("single dash", {"-"}, "unexpected argument: -");
}

void CommandLineTest::readsTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, runWindow);
    QFETCH(Printed, printed);
    QFETCH(QString, error);

    // The rows leave out the program's name, which comes first in a real argument list.
    arguments.prepend(QStringLiteral("vantrel"));
    const Startup startup = readCommandLine(arguments);
    QCOMPARE(startup.runWindow, runWindow);
    // The exit code needs no column of its own: it is 2 for every row with an error and 0 for the
    // rest, including those that go on to run the window.
    QCOMPARE(startup.exitCode, error.isEmpty() ? 0 : 2);
    QCOMPARE(startup.standardOutput, printedText(printed));
    QCOMPARE(startup.standardError, errorText(error));
}

void CommandLineTest::versionIsTheProjectVersion()
{
    // VANTREL_VERSION has to expand to a string literal, since it is joined to its neighbours at
    // compile time.
    QCOMPARE(versionText(), QStringLiteral("vantrel " VANTREL_VERSION "\n"));
    QVERIFY(usageText().startsWith(QStringLiteral("Usage: vantrel [options]\n")));
}

QProcess* CommandLineTest::startProgram(const QStringList& arguments,
                                        const QMap<QString, QString>& extra)
{
    // It has no parent, so the callers put it in a unique_ptr. Destroying a QProcess kills a
    // program still running, so a check that fails early leaves none behind.
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind: a QApplication made before --help or --version would abort.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET"})
        environment.remove(QString::fromLatin1(name));
    // Added after the removal above, so that a test can put back one of those very variables, such
    // as DISPLAY. The other way round they would be lost.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        environment.insert(it.key(), it.value());
    process->setProcessEnvironment(environment);
    // One run aborts on purpose: it leaves no core file behind.
    process->setChildProcessModifier([] {
        // Runs in the child between fork and exec, so the limit holds for the started program and
        // not for the test itself. It has to be set before start(), and only calls permitted after
        // a fork belong in it.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
    // Returns without waiting. A program that cannot be started shows up in the callers as a
    // failed waitForFinished, with the reason in errorString().
    process->start(QStringLiteral(VANTREL_EXE), arguments);
    return process;
}

void CommandLineTest::answersWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");

    QTest::newRow("--version") << QStringList{"--version"} << 0 << versionText() << QString();
    QTest::newRow("--help") << QStringList{"--help"} << 0 << usageText() << QString();
    QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QString()
                             << errorText(QStringLiteral("unknown option: --bogus"));
}

void CommandLineTest::answersWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);

    std::unique_ptr<QProcess> process(startProgram(arguments));
    QVERIFY2(process->waitForFinished(30000), qPrintable(process->errorString()));
    const QString err = QString::fromLocal8Bit(process->readAllStandardError());
    // Checked before the exit code, which means something only when the program ended normally.
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), exitCode);
    QCOMPARE(QString::fromLocal8Bit(process->readAllStandardOutput()), standardOutput);
    QCOMPARE(err, standardError);
}

void CommandLineTest::passesQtOptionsToQt_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("environmentPlatform");
    QTest::newRow("-platform") << QStringList{"-platform", "vantrel-no-such-platform"} << QString();
    QTest::newRow("QT_QPA_PLATFORM") << QStringList{} << "vantrel-no-such-platform";
}

// A platform that does not exist makes QApplication give up naming it: proof that the platform,
// chosen on the command line or in the environment, reached Qt untouched, without a display
// check in the way.
void CommandLineTest::passesQtOptionsToQt()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, environmentPlatform);
    QMap<QString, QString> environment;
    // The variable stays unset for the "-platform" row, so there the name can reach Qt only
    // through the command line.
    if (!environmentPlatform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), environmentPlatform);
    std::unique_ptr<QProcess> process(startProgram(arguments, environment));
    QVERIFY2(process->waitForFinished(30000), qPrintable(process->errorString()));
    const QString err = QString::fromLocal8Bit(process->readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("\"vantrel-no-such-platform\"")), qPrintable(err));
    QVERIFY(!err.contains(QLatin1String("no display")));
    // Qt ends with a fatal message when it cannot load a platform plugin. The abort that follows
    // is a signal, which QProcess reports as a crash.
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);
}

void CommandLineTest::remembersThePlatformItIsGiven_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");
    QTest::newRow("none") << QStringList{"-reverse"} << QString();
    QTest::newRow("-platform") << QStringList{"-platform", "offscreen"} << "offscreen";
    QTest::newRow("--platform among others")
        << QStringList{"-style", "fusion", "--platform", "xcb", "-reverse"} << "xcb";
    // Here "-platform" is the title's value, so the window runs but no platform is remembered.
    QTest::newRow("the value of another option") << QStringList{"-title", "-platform"} << QString();
}

void CommandLineTest::remembersThePlatformItIsGiven()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    arguments.prepend(QStringLiteral("vantrel"));
    const Startup startup = readCommandLine(arguments);
    QVERIFY(startup.runWindow);
    QCOMPARE(startup.platform, platform);
}

// Each row gives the five settings, what each probe would answer, which probes must be called and
// in what order, and the reasons expected in the message.
void CommandLineTest::displayProblemSaysWhatIsMissing_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("waylandSocket");
    QTest::addColumn<QString>("runtimeDir");
    QTest::addColumn<QString>("x11Answer");     // what the X probe says; empty: it answers
    QTest::addColumn<QString>("waylandAnswer"); // what the Wayland probe says
    QTest::addColumn<QStringList>("probed");
    QTest::addColumn<QString>("missing"); // empty: the window can be shown

    const QString dead = QStringLiteral("does not answer: gone");
    const QString refused = QStringLiteral("nothing answers at /run/user/7/wayland-0: refused");
    // The X probe would report a failure here and no probe may be called, so the empty result can
    // come only from the platform setting.
    QTest::newRow("QT_QPA_PLATFORM or -platform is trusted")
        << "offscreen"
        << ":0"
        << ""
        << ""
        << "" << dead << "" << QStringList{} << "";
    QTest::newRow("a Wayland connection handed over is trusted")
        << ""
        << ""
        << ""
        << "3"
        << "" << dead << refused << QStringList{} << "";
    QTest::newRow("X answers") << ""
                               << ":0"
                               << ""
                               << ""
                               << ""
                               << ""
                               << "" << QStringList{"x11 :0"} << "";
    QTest::newRow("Wayland answers, X is not tried")
        << ""
        << ":0"
        << "wayland-0"
        << ""
        << "/run/user/7" << dead << "" << QStringList{"wayland /run/user/7/wayland-0"} << "";
    QTest::newRow("Wayland does not answer, X does")
        << ""
        << ":1"
        << "wayland-0"
        << ""
        << "/run/user/7"
        << "" << refused << QStringList{"wayland /run/user/7/wayland-0", "x11 :1"} << "";
    // A name that is already a full path is probed as it stands, even with no runtime directory
    // set.
    QTest::newRow("a Wayland path")
        << ""
        << ""
        << "/tmp/w/compositor"
        << ""
        << "" << dead << "" << QStringList{"wayland /tmp/w/compositor"} << "";
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "/run/user/7"
                                 << ""
                                 << "" << QStringList{}
                                 << "DISPLAY is not set; WAYLAND_DISPLAY is not set";
    QTest::newRow("an ssh session's display, gone")
        << ""
        << "localhost:10.0"
        << ""
        << ""
        << "" << dead << "" << QStringList{"x11 localhost:10.0"}
        << "DISPLAY=localhost:10.0 does not answer: gone; WAYLAND_DISPLAY is not set";
    // Wayland is probed first, yet the message names DISPLAY first: the two orders are independent
    // and both are checked.
    QTest::newRow("both set, neither answers")
        << ""
        << ":0"
        << "wayland-0"
        << ""
        << "/run/user/7" << dead << refused
        << QStringList{"wayland /run/user/7/wayland-0", "x11 :0"}
        << "DISPLAY=:0 does not answer: gone; WAYLAND_DISPLAY=wayland-0 does not answer "
           "(nothing answers at /run/user/7/wayland-0: refused)";
    // Without the directory no path can be formed, so nothing is probed and the reason differs
    // from that of a socket that does not answer.
    QTest::newRow("a Wayland name without XDG_RUNTIME_DIR")
        << ""
        << ""
        << "wayland-0"
        << ""
        << ""
        << ""
        << "" << QStringList{}
        << "DISPLAY is not set; WAYLAND_DISPLAY=wayland-0 names no socket: XDG_RUNTIME_DIR is "
           "not set";
}

void CommandLineTest::displayProblemSaysWhatIsMissing()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, waylandSocket);
    QFETCH(QString, runtimeDir);
    QFETCH(QString, x11Answer);
    QFETCH(QString, waylandAnswer);
    QFETCH(QStringList, probed);
    QFETCH(QString, missing);

    QStringList asked;
    // The probes open no connection: each notes what it was asked and gives the row's answer,
    // where empty means the display answers. They refer to this function's locals, which outlive
    // the call below.
    const DisplayProbes probes{[&](const QString& d) {
                                   asked.append(QStringLiteral("x11 ") + d);
                                   return x11Answer;
                               },
                               [&](const QString& path) {
                                   asked.append(QStringLiteral("wayland ") + path);
                                   return waylandAnswer;
                               }};
    const DisplaySettings settings{platform, display, waylandDisplay, waylandSocket, runtimeDir};
    QCOMPARE(displayProblem(settings, probes), missing.isEmpty() ? QString() : noDisplay(missing));
    // Compares the order and number of the calls as well, so a needless probe fails the test even
    // when the message is right.
    QCOMPARE(asked, probed);
}

void CommandLineTest::x11ProbeOpensARealConnection()
{
    // A real X server: Xvfb picks a free display and says which once it is ready.
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("320x200x24")});
    QVERIFY2(xvfb.waitForStarted(10000), "Xvfb (Debian's xvfb) is needed");
    // Output may arrive in pieces, so this waits for a complete line. Part of a number such as "1"
    // from "101" would name another display.
    while (!xvfb.canReadLine())
        QVERIFY2(xvfb.waitForReadyRead(30000), qPrintable(xvfb.readAllStandardError()));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());

    QCOMPARE(probeX11Display(display), QString());
    // The server was started with screen 0 only, so it answers but has no screen 7.
    QCOMPARE(probeX11Display(display + QStringLiteral(".7")),
             QStringLiteral("names a screen its X server does not have"));

    xvfb.terminate();
    // The server must be gone before the same display is probed again, or it might still answer.
    QVERIFY(xvfb.waitForFinished(30000));
    QVERIFY(probeX11Display(display).startsWith(
        QLatin1String("does not answer: no X server took the connection")));
}

void CommandLineTest::x11ProbeGivesUpOnAServerThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("said");
    QTest::newRow("takes the connection and says nothing")
        << "silent"
        << "does not answer: no reply within 0.3 s";
    QTest::newRow("closes the connection at once")
        << "closing"
        << "does not answer: no X server took the connection (none runs there, or "
           "it refuses this user)";
    QTest::newRow("nothing listens")
        << "none"
        << "does not answer: no X server took the connection (none runs there, or "
           "it refuses this user)";
    QTest::newRow("not a display name") << ""
                                        << "is not a display name";
}

void CommandLineTest::x11ProbeGivesUpOnAServerThatDoesNotAnswer()
{
    QFETCH(QString, server);
    QFETCH(QString, said);

    Socket listening(AF_INET);
    // Bound for every row. For "none" it is never put into listening, so connections are refused
    // while the bound port keeps any other program from answering there.
    const int n = listening.bindDisplayPort();
    QVERIFY(n > 0);
    std::thread closer;
    if (server == QLatin1String("silent") || server == QLatin1String("closing"))
        QVERIFY(listening.listen());
    // Accepts one connection and closes it at once, so the probe meets an end of stream instead of
    // a reply. It needs its own thread because the probe blocks this one.
    if (server == QLatin1String("closing"))
        closer = std::thread([fd = listening.fd()] {
            // Bounded, should the probe never connect.
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 10000) != 1)
                return;
            const int connection = ::accept(fd, nullptr, nullptr);
            if (connection >= 0)
                ::close(connection);
        });
    const QString display =
        server.isEmpty() ? QStringLiteral(":bogus") : QStringLiteral("127.0.0.1:%1").arg(n);
    // The 300 ms limit given here is what the silent row's message reports as 0.3 s.
    QCOMPARE(probeX11Display(display, std::chrono::milliseconds(300)), said);
    // Joined before the socket is closed, so the thread does not work on a descriptor that is gone
    // or reused.
    if (closer.joinable())
        closer.join();
    // A silent server let go ends the probe's own connection attempt as well.
    listening.close();
}

void CommandLineTest::waylandProbeConnectsToTheCompositorsSocket_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error"); // empty: it answers
    QTest::newRow("a compositor listens") << "listening"
                                          << "";
    // A leftover socket file and a plain file both refuse the connection, while a missing path
    // gives a different error.
    QTest::newRow("the socket of a compositor that ended") << "stale"
                                                           << "Connection refused";
    QTest::newRow("no socket") << "none"
                               << "No such file or directory";
    QTest::newRow("a plain file") << "file"
                                  << "Connection refused";
}

void CommandLineTest::waylandProbeConnectsToTheCompositorsSocket()
{
    QFETCH(QString, kind);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wayland-0"));
    Socket compositor(AF_UNIX);
    if (kind == QLatin1String("listening") || kind == QLatin1String("stale")) {
        QVERIFY(compositor.bindPath(path));
        // Nobody accepts, but a connection to a listening local socket succeeds as soon as it is
        // queued, which is enough for the probe.
        QVERIFY(compositor.listen());
        if (kind == QLatin1String("stale"))
            compositor.close(); // the socket file stays
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Also checks that a bare name is looked up in the runtime directory, here the temporary one.
    QCOMPARE(waylandSocketPath(QStringLiteral("wayland-0"), dir.path()), path);
    const QString said = probeWaylandSocket(path);
    if (error.isEmpty())
        QCOMPARE(said, QString());
    else
        QCOMPARE(said, QStringLiteral("nothing answers at %1: %2").arg(path, error));
}

void CommandLineTest::withoutADisplayTheProgramSaysWhatToDo_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("waylandDisplay");
    QTest::addColumn<QString>("missing");

    QTest::newRow("no display at all") << ""
                                       << ""
                                       << "DISPLAY is not set; WAYLAND_DISPLAY is not set";
    // An ssh session whose forwarded display is gone: the port no longer listens.
    QTest::newRow("a display that is set but dead")
        << "127.0.0.1:DEAD"
        << ""
        << "DISPLAY=127.0.0.1:DEAD does not answer: no X server took the connection (none runs "
           "there, or it refuses this user); WAYLAND_DISPLAY is not set";
    QTest::newRow("a compositor that is gone")
        << ""
        << "RUNTIME/wayland-9"
        << "DISPLAY is not set; WAYLAND_DISPLAY=RUNTIME/wayland-9 does not answer (nothing "
           "answers at RUNTIME/wayland-9: No such file or directory)";
}

void CommandLineTest::withoutADisplayTheProgramSaysWhatToDo()
{
    QFETCH(QString, display);
    QFETCH(QString, waylandDisplay);
    QFETCH(QString, missing);

    QTemporaryDir state;
    Socket unused(AF_INET);
    const QString port = QString::number(unused.bindDisplayPort());
    // Closed before the program starts, so that nothing listens on that display.
    unused.close();
    // The same replacement is made in the settings and in the expected message, so both name the
    // display and directory of this run.
    for (QString* text : {&display, &waylandDisplay, &missing}) {
        text->replace(QStringLiteral("DEAD"), port);
        text->replace(QStringLiteral("RUNTIME"), state.path());
    }
    // Sends the log to the temporary directory, so the check below reads only this run's log.
    QMap<QString, QString> environment{{QStringLiteral("XDG_STATE_HOME"), state.path()}};
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    if (!waylandDisplay.isEmpty())
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);

    std::unique_ptr<QProcess> process(startProgram({}, environment));
    QVERIFY2(process->waitForFinished(30000), qPrintable(process->errorString()));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    // A missing display exits with 1, apart from the 2 of a wrong command line.
    QCOMPARE(process->exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(process->readAllStandardError()),
             QStringLiteral("vantrel: ") + noDisplay(missing) + QLatin1Char('\n'));
    QCOMPARE(process->readAllStandardOutput(), QByteArray());
    // And the log has it, for whoever started the program from somewhere stderr is lost.
    QFile log(state.filePath(QStringLiteral("vantrel/vantrel.log")));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // The log keeps a message on one line, so its inner newline is expected as a backslash and an
    // n.
    QVERIFY2(logged.contains(QStringLiteral("vantrel.display: ") +
                             noDisplay(missing).replace(QLatin1Char('\n'), QStringLiteral("\\n"))),
             qPrintable(logged));
}

// Creates a QCoreApplication rather than a QApplication, so the tests themselves need no display.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
