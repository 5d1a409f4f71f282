// Another program using the records, for the tests that need one: they kill it, or run several
// at once against the same database. It finds the database as every program does (the
// environment and the settings file).
//
// vantrel-records-child <program> <mode> [arguments]
//   admit <COM entry> <board>  admits one request, prints "admitted <entry id>", then waits for
//                              its input to end
//   record <flushed> <kept>    records and flushes <flushed> polls, prints "flushed <recording
//                              id>", records <kept> more, prints "kept", then waits
//   write <entries> <polls>    admits and settles <entries> requests and records <polls> polls,
//                              then prints "done"
//   startup                    opens the database as a program does at start, tries one request
//                              and prints "request admitted" or "request refused"

#include "link/commandset.h"
#include "records/database.h"
#include "records/journal.h"
#include "records/recorder.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

using namespace vantrel;

namespace {

GatedRequest sampleRequest(const QString& portEntry)
{
    GatedRequest request;
    request.letter = 'g';
    request.frame = buildRequestFrame('g', QByteArray::fromHex("6400"));
    request.source = QStringLiteral("Calibration Setup");
    request.parameters = QStringLiteral("pulse constant");
    request.typedText = QStringLiteral("100");
    request.encodedValue = QStringLiteral("64 00");
    request.portEntry = portEntry;
    request.devicePath = QStringLiteral("/dev/ttyS0");
    return request;
}

QList<records::BoxReading> samplePage(int poll)
{
    QList<records::BoxReading> boxes;
    for (int i = 0; i < 29; ++i)
        boxes.append(
            {QStringLiteral("Text10(%1)").arg(i), QString::number(220.0 + poll + i, 'f', 1)});
    return boxes;
}

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

void waitForInputToEnd()
{
    while (std::fgetc(stdin) != EOF) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 2;
    const QString program = arguments[1];
    const QString mode = arguments[2];
    auto number = [&](int at) { return arguments.size() > at ? arguments[at].toInt() : 0; };

    records::Database database(records::configuredLocation());
    records::Journal journal(database, program);
    if (mode == QLatin1String("startup")) {
        records::Fault fault;
        if (!journal.begin(fault))
            std::fputs(qPrintable(fault.cause + QLatin1Char('\n')), stderr);
        say(journal.record(sampleRequest(QStringLiteral("COM1")), {}, fault) ? "request admitted"
                                                                             : "request refused");
        return 0;
    }
    if (mode == QLatin1String("admit")) {
        records::Fault fault;
        const std::optional<qint64> id =
            journal.record(sampleRequest(arguments.value(3)), arguments.value(4), fault);
        if (!id) {
            std::fputs(qPrintable(fault.cause), stderr);
            return 1;
        }
        say("admitted " + QByteArray::number(*id));
        waitForInputToEnd();
        return 0;
    }
    if (mode == QLatin1String("record")) {
        records::Recorder recorder(journal);
        QString problem;
        if (!recorder.start(
                {QStringLiteral("board 7"), QStringLiteral("COM2"), QStringLiteral("/dev/ttyS1")},
                problem)) {
            std::fputs(qPrintable(problem), stderr);
            return 1;
        }
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < number(3); ++i)
            recorder.recordAt(start + 500 * i, 1, QStringLiteral("Basic Parameters"),
                              samplePage(i));
        recorder.flush();
        if (!recorder.isRecording())
            return 1;
        say("flushed " + QByteArray::number(*recorder.recordingId()));
        for (int i = 0; i < number(4); ++i)
            recorder.record(1, QStringLiteral("Basic Parameters"), samplePage(i));
        say("kept");
        waitForInputToEnd();
        return 0;
    }
    if (mode == QLatin1String("write")) {
        const QString board = QStringLiteral("board of pid %1").arg(app.applicationPid());
        for (int i = 0; i < number(3); ++i) {
            records::Fault fault;
            const std::optional<qint64> id =
                journal.record(sampleRequest(QStringLiteral("COM6")), board, fault);
            if (!id || !journal.settle(*id, records::outcomeText(ExchangeOutcome::Ok),
                                       QByteArray::fromHex("ff0068009ae0"), fault)) {
                std::fputs(qPrintable(fault.cause), stderr);
                return 1;
            }
        }
        records::Recorder recorder(journal);
        QString problem;
        if (!recorder.start({board, QStringLiteral("COM6"), QStringLiteral("/dev/ttyS5")},
                            problem)) {
            std::fputs(qPrintable(problem), stderr);
            return 1;
        }
        bool failed = false;
        QObject::connect(&recorder, &records::Recorder::failed, [&](const QString& why) {
            std::fputs(qPrintable(why), stderr);
            failed = true;
        });
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < number(4); ++i) {
            recorder.recordAt(start + 500 * i, 1, QStringLiteral("Basic Parameters"),
                              samplePage(i));
            if (i % 5 == 4)
                recorder.flush();
        }
        recorder.stop();
        if (failed)
            return 1;
        say("done");
        return 0;
    }
    return 2;
}
