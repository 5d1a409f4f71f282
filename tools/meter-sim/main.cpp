// vantrel-meter-sim: the simulated meter on a pseudo-terminal. See --help.

#include "ptyserver.h"
#include "simoptions.h"

#include "log/logsession.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel::sim;

namespace {

// The signal handler writes to the first end and the event loop reads from the second. They are
// global because a handler gets no argument of ours.
int signalPipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop picks the signal up from the pipe.
void onSignal(int number)
{
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}

// The socket pair is made before the handlers are installed, so a handler never writes to a
// descriptor that is still -1.
bool catchSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1})
        if (::sigaction(s, &action, nullptr) != 0)
            return false;
    // Writing to a pipe whose reader has gone then fails with EPIPE instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void printLine(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    // Standard output is fully buffered when it is a pipe, so without the flush a program waiting
    // for the device path would not see it yet.
    std::fflush(stream);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-meter-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));

    const ParsedOptions parsed = parseSimOptions(QCoreApplication::arguments());
    if (parsed.help) {
        printLine(stdout, simHelpText());
        return 0;
    }
    if (parsed.version) {
        printLine(stdout, QStringLiteral("vantrel-meter-sim " VANTREL_VERSION));
        return 0;
    }
    // A bad command line or log file ends with 2, a failure to set up signals or the terminal with
    // 1.
    if (!parsed.options) {
        printLine(stderr, QStringLiteral("vantrel-meter-sim: %1\nTry --help.").arg(parsed.error));
        return 2;
    }
    const SimOptions& options = *parsed.options;
    // The events (not the frames) go to the programs' shared log as well.
    const vantrel::log::LogSession sharedLog(QStringLiteral("vantrel-meter-sim"));

    Log log(!options.quiet, options.logFile);
    if (!log.isOpen()) {
        log.report(QStringLiteral("vantrel-meter-sim: --log %1: %2")
                       .arg(options.logFile, log.fileError()));
        return 2;
    }
    // Done before the server starts, so a signal during start-up waits in the socket instead of
    // killing the process by its default action.
    if (!catchSignals()) {
        log.report(QStringLiteral("vantrel-meter-sim: cannot catch signals"));
        return 1;
    }

    PtyServer server(options, log);
    QString error;
    if (!server.start(&error)) {
        log.report(QStringLiteral("vantrel-meter-sim: %1").arg(error));
        return 1;
    }
    printLine(stdout, server.devicePath());
    server.logState();

    QObject::connect(&server, &PtyServer::devicePathChanged,
                     [](const QString& path) { printLine(stdout, path); });
    QObject::connect(&server, &PtyServer::finished, &app, [] { QCoreApplication::exit(0); });

    // Signals caught before this point are still in the socket, and the notifier reports them once
    // the event loop runs.
    QSocketNotifier signalNotifier(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&server, &log] {
        char number = 0;
        // Takes one byte per activation. If more signals are waiting, the socket stays readable
        // and the notifier fires again.
        if (::read(signalPipe[1], &number, 1) != 1)
            return;
        // SIGUSR1 reports the counts and state and lets the simulator run on; the other caught
        // signals end it with exit code 0.
        if (number == SIGUSR1) {
            log.report(server.counts().line());
            server.logState();
            return;
        }
        log.line(QStringLiteral("signal %1: ending").arg(static_cast<int>(number)));
        QCoreApplication::exit(0);
    });

    // A signal and the server's own finished both leave the loop here, so the final counts are
    // reported either way.
    const int rc = QCoreApplication::exec();
    server.shutdown();
    log.report(server.counts().line());
    return rc;
}
