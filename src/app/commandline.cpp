/*
 * Decides whether the program prints and ends or opens its window, and whether a display would
 * take that window. readCommandLine sorts the arguments with read and the option table into a
 * Startup; displaySettings joins its platform with the environment; displayProblem then tries the
 * Wayland socket and, failing that, the X server. Nothing here prints or exits: the results are
 * texts and an exit code for the caller. The probes are handed in as functions, so the decision
 * itself needs no real display.
 */
#include "commandline.h"

#include <QDir>
#include <QFile>

#include <xcb/xcb.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <cerrno>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel::app {

namespace {

enum class QtValue {
    None,     // a flag
    Next,     // the value is the next argument
    NextOrEq, // the next argument, or joined with '=' (-style=fusion)
};

// The value kind also decides how the next argument is read: an option wrongly marked None would
// leave its value to be refused as an unexpected argument.
struct QtOption {
    const char* name; // without its dash
    QtValue value;
};

// The options that QGuiApplication, QApplication, QCoreApplication and the X11 platform plugin
// take out of argv themselves. Qt reads each with one dash or two, and only the ones marked
// NextOrEq also as name=value.
constexpr std::array kQtOptions{
    QtOption{"platform", QtValue::Next},
    QtOption{"platformpluginpath", QtValue::Next},
    QtOption{"platformtheme", QtValue::Next},
    QtOption{"plugin", QtValue::Next},
    QtOption{"qwindowgeometry", QtValue::Next},
    QtOption{"geometry", QtValue::Next},
    QtOption{"qwindowtitle", QtValue::Next},
    QtOption{"title", QtValue::Next},
    QtOption{"qwindowicon", QtValue::Next},
    QtOption{"icon", QtValue::Next},
    QtOption{"session", QtValue::Next},
    QtOption{"style", QtValue::NextOrEq},
    QtOption{"stylesheet", QtValue::NextOrEq},
    QtOption{"qmljsdebugger", QtValue::NextOrEq},
    QtOption{"display", QtValue::Next},
    QtOption{"name", QtValue::Next},
    QtOption{"visual", QtValue::Next},
    QtOption{"reverse", QtValue::None},
    QtOption{"testability", QtValue::None},
    QtOption{"widgetcount", QtValue::None},
    QtOption{"sync", QtValue::None},
    QtOption{"nograb", QtValue::None},
    QtOption{"dograb", QtValue::None},
};

// What one argument turns out to be. Qt is complete in itself, a flag or a value joined with '=';
// QtWithValueNext also uses up the argument after it.
enum class Kind { Qt, QtWithValueNext, Help, Version, Unknown };

// Needs an argument that starts with a dash, which readCommandLine has checked. For example
// -style=fusion gives Qt and -style gives QtWithValueNext, while -platform=xcb and -reverse=1 give
// Unknown, because neither option takes a joined value.
Kind read(const QString& argument)
{
    // Compared whole, dashes included: -help or --h matches neither here nor in the table and ends
    // as Unknown.
    if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
        return Kind::Help;
    if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
        return Kind::Version;

    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool joined = equals >= 0;
    if (joined)
        name.truncate(equals);
    for (const QtOption& option : kQtOptions) {
        if (name != QLatin1String(option.name))
            continue;
        if (option.value == QtValue::None)
            return joined ? Kind::Unknown : Kind::Qt;
        if (joined)
            return option.value == QtValue::NextOrEq ? Kind::Qt : Kind::Unknown;
        return Kind::QtWithValueNext;
    }
    return Kind::Unknown;
}

// Leaves runWindow false, so the caller prints the message with the usage text and ends with code
// 2.
Startup fail(const QString& message)
{
    Startup s;
    s.exitCode = 2;
    s.standardError = QStringLiteral("vantrel: %1\n\n").arg(message) + usageText();
    return s;
}

} // namespace

QString usageText()
{
    return QStringLiteral(
        "Usage: vantrel [options]\n"
        "\n"
        "Watches and calibrates a three-phase electricity metering board over one RS-232 line.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Show this help and exit.\n"
        "  -v, --version  Show the version and exit.\n"
        "\n"
        "Qt's own options are accepted too, for example -platform NAME, -style NAME, -reverse.\n"
        "\n"
        "Environment:\n"
        "  VANTREL_COM1, VANTREL_COM2, VANTREL_COM6\n"
        "                 The device that COM1, COM2 or COM6 opens instead of /dev/ttyS0,\n"
        "                 /dev/ttyS1 or /dev/ttyS5: a USB adapter, /dev/serial/by-id/...,\n"
        "                 or the simulated meter's pseudo-terminal.\n"
        "\n"
        "Files:\n"
        "  $XDG_CONFIG_HOME/vantrel/vantrel.conf   settings (~/.config/vantrel/vantrel.conf)\n"
        "  $XDG_DATA_HOME/vantrel/                 data (~/.local/share/vantrel/)\n"
        "  $XDG_STATE_HOME/vantrel/vantrel.log     log (~/.local/state/vantrel/vantrel.log)\n");
}

QString versionText()
{
    return QStringLiteral("vantrel " VANTREL_VERSION "\n");
}

Startup readCommandLine(const QStringList& arguments)
{
    std::optional<Kind> answer; // the first of --help and --version
    QString platform;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-") ||
            argument == QLatin1String("--"))
            return fail(QStringLiteral("unexpected argument: %1").arg(argument));
        const Kind kind = read(argument);
        switch (kind) {
        case Kind::Unknown:
            return fail(QStringLiteral("unknown option: %1").arg(argument));
        case Kind::QtWithValueNext:
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("option %1 needs a value").arg(argument));
            // The value is skipped without being read, so it may start with a dash: in "-title -h"
            // the -h is a title and asks for no help. When -platform is repeated, the last value
            // stays.
            ++i;
            if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
                platform = arguments[i];
            break;
        case Kind::Help:
        case Kind::Version:
            // The loop goes on after an answer is found, so a later mistake still wins: "--help
            // --bogus" fails with code 2 instead of showing the help alone.
            if (!answer)
                answer = kind;
            break;
        case Kind::Qt:
            break;
        }
    }
    Startup s;
    if (answer == Kind::Help)
        s.standardOutput = usageText();
    else if (answer == Kind::Version)
        s.standardOutput = versionText();
    else
        s.runWindow = true;
    s.platform = platform;
    return s;
}

DisplaySettings displaySettings(const Startup& startup)
{
    // An unset variable reads as an empty string, so displayProblem treats unset and empty alike.
    DisplaySettings d;
    d.platform =
        startup.platform.isEmpty() ? qEnvironmentVariable("QT_QPA_PLATFORM") : startup.platform;
    d.x11Display = qEnvironmentVariable("DISPLAY");
    d.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    d.waylandSocket = qEnvironmentVariable("WAYLAND_SOCKET");
    d.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return d;
}

QString probeX11Display(const QString& display, std::chrono::milliseconds wait)
{
    // The connection is opened on a thread of its own, so that the wait has a bound; one that
    // is not done by then is left to finish or to end with the program.
    struct Attempt {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<int> error; // xcb_connection_has_error's answer
    };
    // Shared by this function and the detached thread, because either may finish first. After a
    // time-out the thread still writes its result here, which would be a dead stack frame if the
    // attempt were a local object.
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, name = display.toLocal8Bit()] {
        int screen = 0;
        xcb_connection_t* connection = xcb_connect(name.constData(), &screen);
        // xcb_connect returns a connection object even when it fails, so the error is asked of
        // that object, and it has to be disconnected in either case. The order matters:
        // disconnecting frees it.
        const int error = xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        // The result is stored under the mutex, so it cannot slip in between the waiter's test of
        // the predicate and its going to sleep, which would lose the wake-up.
        const std::lock_guard lock(attempt->mutex);
        attempt->error = error;
        attempt->done.notify_all();
    }).detach();

    std::unique_lock lock(attempt->mutex);
    // The predicate covers a thread that finished before the wait began as well as spurious
    // wake-ups. Once it holds, the lock is held again, so the error can be read below.
    if (!attempt->done.wait_for(lock, wait, [&attempt] { return attempt->error.has_value(); }))
        return QStringLiteral("does not answer: no reply within %1 s")
            .arg(static_cast<double>(wait.count()) / 1000.0);
    switch (*attempt->error) {
    case 0:
        return {};
    case XCB_CONN_CLOSED_PARSE_ERR:
        return QStringLiteral("is not a display name");
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return QStringLiteral("names a screen its X server does not have");
    case XCB_CONN_ERROR:
        return QStringLiteral("does not answer: no X server took the connection (none runs "
                              "there, or it refuses this user)");
    default:
        return QStringLiteral("cannot be used: the X connection failed (error %1)")
            .arg(*attempt->error);
    }
}

QString waylandSocketPath(const QString& waylandDisplay, const QString& runtimeDir)
{
    if (QDir::isAbsolutePath(waylandDisplay))
        return waylandDisplay;
    // A relative name needs the directory: wayland-0 with /run/user/1000 becomes
    // /run/user/1000/wayland-0.
    if (runtimeDir.isEmpty())
        return {};
    return runtimeDir + QLatin1Char('/') + waylandDisplay;
}

QString probeWaylandSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name exactly as long as the array is refused too, because the last byte must stay the zero
    // that ends the path; the structure starts zeroed, so copying the name alone is enough.
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return QStringLiteral("%1 is too long a socket path").arg(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // Without blocking: a compositor whose queue is full counts as one that does not answer.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved at once, since close may overwrite errno before the message is built.
    const int error = errno;
    ::close(fd);
    if (connected == 0)
        return {};
    return QStringLiteral("nothing answers at %1: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

QString displayProblem(const DisplaySettings& settings, const DisplayProbes& probes)
{
    // A chosen platform or a handed-over connection ends the check here, before either probe runs.
    if (!settings.platform.isEmpty() || !settings.waylandSocket.isEmpty())
        return {};
    // Wayland first: its check cannot wait. Said with X first, the more common.
    QString wayland;
    if (settings.waylandDisplay.isEmpty()) {
        wayland = QStringLiteral("WAYLAND_DISPLAY is not set");
    } else {
        const QString path = waylandSocketPath(settings.waylandDisplay, settings.runtimeDir);
        if (path.isEmpty()) {
            wayland = QStringLiteral("WAYLAND_DISPLAY=%1 names no socket: XDG_RUNTIME_DIR is "
                                     "not set")
                          .arg(settings.waylandDisplay);
        } else {
            const QString why = probes.wayland(path);
            // An answering compositor settles it, and the X probe with its wait of up to five
            // seconds is skipped.
            if (why.isEmpty())
                return {};
            wayland = QStringLiteral("WAYLAND_DISPLAY=%1 does not answer (%2)")
                          .arg(settings.waylandDisplay, why);
        }
    }
    QString x11;
    if (settings.x11Display.isEmpty()) {
        x11 = QStringLiteral("DISPLAY is not set");
    } else {
        const QString why = probes.x11(settings.x11Display);
        if (why.isEmpty())
            return {};
        // Both values go into one arg call, so a "%2" inside the display name is not taken for a
        // place to fill.
        x11 = QStringLiteral("DISPLAY=%1 %2").arg(settings.x11Display, why);
    }
    const QStringList missing{x11, wayland};
    return QStringLiteral("no display to show the window on: %1.\n"
                          "vantrel-cli reads and calibrates meters without one "
                          "(vantrel-cli --help); QT_QPA_PLATFORM=offscreen or xvfb-run runs "
                          "the window without a screen.")
        .arg(missing.join(QStringLiteral("; ")));
}

QString displayProblem(const Startup& startup)
{
    // The lambda supplies the default wait: a DisplayProbe is called with the display name alone,
    // and a function pointer carries no default arguments.
    return displayProblem(
        displaySettings(startup),
        {[](const QString& display) { return probeX11Display(display); }, probeWaylandSocket});
}

} // namespace vantrel::app
