#include "cli/batchrun.h"
#include "cli/clitexts.h"
#include "cli/commandline.h"
#include "cli/subcommand.h"
#include "log/categories.h"
#include "log/logsession.h"
#include "records/journalgate.h"
#include "records/records.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// Ctrl-C and SIGTERM reach the event loop through a socket pair: the handler only writes the
// signal's number, and the run stops as it would at the end of an exchange. A second one ends
// the program at once, as the signal would have without a handler.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signal)
{
    const char number = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &number, 1);
    std::signal(signal, SIG_DFL);
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace vantrel::cli;
    namespace records = vantrel::records;
    // The report's PDF is drawn with Qt's own writer, which needs a GUI application; nothing is
    // ever shown, so on the offscreen platform whatever the session offers.
    const bool drawsPdf = argc > 1 && std::string_view(argv[1]) == "report";
    if (drawsPdf)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> application =
        drawsPdf ? std::make_unique<QGuiApplication>(argc, argv)
                 : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QString::fromLatin1(text::kProgram));
    vantrel::log::LogSession log(QString::fromLatin1(text::kProgram));

    QFile out;
    QFile stderrFile;
    out.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered);
    stderrFile.open(fileno(stderr), QIODevice::WriteOnly | QIODevice::Unbuffered);
    // Every message on stderr goes to the log too.
    vantrel::log::TeeToLog err(stderrFile, vantrel::log::lcCli(),
                               QString::fromLatin1(text::kProgram));

    ParsedCommandLine parsed = parseCommandLine(QCoreApplication::arguments());
    if (!parsed.invocation) {
        writeMessage(err,
                     parsed.error + QStringLiteral(". ") +
                         (parsed.command != nullptr
                              ? QString::fromUtf8(text::kTryCommandHelp).arg(parsed.command->name())
                              : QString::fromUtf8(text::kTryHelp)));
        return exitcode::kUsage;
    }
    if (const Subcommand* command = parsed.invocation->command; command->target == Target::Records)
        return command->run(*parsed.invocation, Environment{&out, &err, {}, nullptr, {}});

    // One journal for every board of the run, on the records' own thread, opened only when a
    // request that changes a meter is about to go out: a `read` never touches the database.
    records::Records journal(records::configuredRecords(QString::fromLatin1(text::kProgram)));
    QObject::connect(&journal, &records::Records::notice, &app, [](const QString& text) {
        // One line on stderr, as every message of this program.
        qCWarning(vantrel::log::lcRecords).noquote() << oneLine(text);
    });

    int code = 0;
    {
        Environment environment;
        environment.out = &out;
        environment.err = &err;
        environment.makeGate = [&journal](const BoardPort& board) {
            return std::unique_ptr<vantrel::SendGate>(
                std::make_unique<records::JournalGate>(journal, board.identity));
        };
        BatchRun run(std::move(*parsed.invocation), std::move(environment));
        QObject::connect(&run, &BatchRun::finished, &app, &QCoreApplication::exit);
        std::unique_ptr<QSocketNotifier> stopNotifier;
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
            stopNotifier = std::make_unique<QSocketNotifier>(signalPipe[1], QSocketNotifier::Read);
            QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &run, [&run] {
                char number = 0;
                if (::read(signalPipe[1], &number, 1) == 1)
                    run.interrupt(number);
            });
            std::signal(SIGINT, onStopSignal);
            std::signal(SIGTERM, onStopSignal);
        } else {
            qCWarning(vantrel::log::lcCli).noquote()
                << "Ctrl-C ends this run at once: no socket pair for the signals";
        }
        run.start();
        code = QCoreApplication::exec();
    }
    // The boards' gates have settled what they hold; the journal's last commit may take at most
    // a second. A disk that hangs longer is left to the exit.
    if (!journal.shutdown()) {
        log.flush(vantrel::log::kExitWait);
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
