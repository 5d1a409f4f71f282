#include "batch/batchrun.h"
#include "batch/commandline.h"
#include "batch/recordscommands.h"
#include "batch/texts.h"
#include "records/database.h"
#include "records/journal.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    using namespace vantrel::batch;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(text::kProgram));

    QFile out;
    QFile err;
    out.open(fileno(stdout), QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(fileno(stderr), QIODevice::WriteOnly | QIODevice::Unbuffered);

    ParsedCommandLine parsed = parseCommandLine(QCoreApplication::arguments());
    if (!parsed.invocation) {
        err.write(QByteArray(text::kProgram) + ": " + parsed.error.toUtf8() + '\n' +
                  text::kTryHelp + '\n');
        return exitcode::kUsage;
    }
    if (isRecordsCommand(parsed.invocation->command))
        return runRecordsCommand(*parsed.invocation, out, err);

    // One journal for every board of the run, opened only when a request that changes a meter
    // is about to go out: a `read` never touches the database.
    vantrel::records::Database database(vantrel::records::localLocation());
    vantrel::records::Journal journal(database, QString::fromLatin1(text::kProgram));

    Environment environment;
    environment.out = &out;
    environment.err = &err;
    environment.makeGate = [&journal](const BoardPort& board) {
        auto gate = std::make_unique<vantrel::records::JournalGate>(journal);
        gate->setBoardIdentity(board.identity);
        return std::unique_ptr<vantrel::SendGate>(std::move(gate));
    };
    BatchRun run(std::move(*parsed.invocation), std::move(environment));
    QObject::connect(&run, &BatchRun::finished, &app, &QCoreApplication::exit);
    run.start();
    return QCoreApplication::exec();
}
