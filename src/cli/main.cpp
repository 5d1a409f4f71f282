#include "batch/batchrun.h"
#include "batch/commandline.h"
#include "batch/texts.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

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
    Environment environment;
    environment.out = &out;
    environment.err = &err;
    BatchRun run(std::move(*parsed.invocation), std::move(environment));
    QObject::connect(&run, &BatchRun::finished, &app, &QCoreApplication::exit);
    run.start();
    return QCoreApplication::exec();
}
