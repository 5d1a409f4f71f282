#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// The window's command line, read before any QApplication exists, so that --help and --version
// answer on a machine without a display.
namespace vantrel::app {

// What main() does with a command line: go on to the window, or print and end.
struct Startup {
    bool runWindow = false;
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
    QString platform; // the value of -platform, empty when not given
};

// arguments[0] is the program. Qt's own options (-platform NAME, -style NAME, -reverse, ...)
// are accepted and left in place for QApplication to read.
Startup readCommandLine(const QStringList& arguments);

QString usageText();
QString versionText();

// Where the window is to be shown, as the command line and the environment say.
struct DisplaySettings {
    QString platform;       // -platform, else QT_QPA_PLATFORM: a choice that is trusted as made
    QString x11Display;     // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY: a socket name in XDG_RUNTIME_DIR, or a path
    QString waylandSocket;  // WAYLAND_SOCKET: a connection handed over, trusted as it is
    QString runtimeDir;     // XDG_RUNTIME_DIR
};
DisplaySettings displaySettings(const Startup& startup);

// Tries one display: empty when it answers, otherwise what is wrong with it, in words.
using DisplayProbe = std::function<QString(const QString&)>;
struct DisplayProbes {
    DisplayProbe x11;     // given DISPLAY
    DisplayProbe wayland; // given the socket's path
};

// How long an X server may take to answer a connection (an ssh tunnel to a far display).
inline constexpr std::chrono::milliseconds kX11Wait{5000};

// Opens a connection to the X server with libxcb, as Qt's xcb platform does (the address, the
// authorization in XAUTHORITY, the server's setup reply), and closes it. It waits at most `wait`:
// a server that takes the connection and never answers does not hold the program.
QString probeX11Display(const QString& display, std::chrono::milliseconds wait = kX11Wait);
// Connects to the compositor's socket, as a Wayland client does first.
QString probeWaylandSocket(const QString& path);
// WAYLAND_DISPLAY as a path: itself when absolute, else in XDG_RUNTIME_DIR ("wayland-0" when
// empty is not asked for here); empty when it is relative and there is no XDG_RUNTIME_DIR.
QString waylandSocketPath(const QString& waylandDisplay, const QString& runtimeDir);

// Empty when the window has a display that answers, or when the platform was chosen; otherwise
// the message for stderr, after "vantrel: ": what is missing, and that vantrel-cli works without
// a display.
QString displayProblem(const DisplaySettings& settings, const DisplayProbes& probes);
// The same with the real probes.
QString displayProblem(const Startup& startup);

} // namespace vantrel::app
