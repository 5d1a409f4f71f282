// What a port's open and its diagnosis cost, and that nothing left in the lock folders adds more
// than a bounded look: the open of a pseudo-terminal as it is, the refusal of a planted named
// pipe where QSerialPort would read its lock, and the diagnosis of a port another program holds
// with named pipes, a 3 GiB sparse file and links planted under every lock name the diagnosis
// reads. The budget is 100 ms beyond the open itself.

#include "link/lockfile.h"
#include "link/qserialportline.h"
#include "pty.h"

#include <QCoreApplication>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// A pseudo-terminal under a name of the benchmark's own, so that the lock names are its own.
struct Device {
    QTemporaryDir dir;
    test::PtyPair pty;
    QString path;
    QStringList planted;

    Device()
    {
        path = dir.filePath(QStringLiteral("meter"));
        QFile::link(pty.slavePath(), path);
    }
    ~Device()
    {
        for (const QString& p : std::as_const(planted))
            ::unlink(QFile::encodeName(p).constData());
    }
    void plantPipe(const QString& at)
    {
        if (::mkfifo(QFile::encodeName(at).constData(), 0666) == 0)
            planted.append(at);
    }
    void plantSparse(const QString& at)
    {
        QFile f(at);
        if (f.open(QIODevice::WriteOnly) && f.resize(qint64(3) << 30))
            planted.append(at);
    }
    void plantLink(const QString& at)
    {
        if (QFile::link(QStringLiteral("/dev/zero"), at))
            planted.append(at);
    }
};

void openAsItIs(benchmark::State& state)
{
    Device device;
    QSerialPortLine line;
    for (auto _ : state) {
        if (!line.openDevice(device.path))
            state.SkipWithError("the pty did not open");
        line.close();
    }
}
BENCHMARK(openAsItIs)->Unit(benchmark::kMillisecond);

void openRefusedByAPlantedPipe(benchmark::State& state)
{
    Device device;
    const QString lock = lockfile::serialPortLockPath(device.path);
    device.plantPipe(lock);
    QSerialPortLine line;
    for (auto _ : state) {
        if (line.openDevice(device.path) ||
            line.openFailure().cause != OpenFailure::Cause::LockFile)
            state.SkipWithError("the planted pipe was not named");
    }
}
BENCHMARK(openRefusedByAPlantedPipe)->Unit(benchmark::kMillisecond);

void busyDiagnosisAmidPlantedFiles(benchmark::State& state)
{
    Device device;
    QSerialPort holder(device.pty.slavePath());
    if (!holder.open(QIODevice::ReadWrite)) {
        state.SkipWithError("the holder did not open");
        return;
    }
    // Everything the diagnosis may look at but QSerialPort's own lock: the device's name and
    // its pty's, in every folder anyone may write to.
    const QString own = lockfile::serialPortLockPath(device.path);
    for (const QString& folder : {QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        const QString byName = folder + QLatin1Char('/') + lockfile::fileName(device.path);
        const QString byDevice =
            folder + QLatin1Char('/') + lockfile::fileName(device.pty.slavePath());
        if (byName != own)
            device.plantPipe(byName);
        if (byDevice != lockfile::serialPortLockPath(device.pty.slavePath()))
            device.plantSparse(byDevice);
    }
    device.plantLink(QStringLiteral("/var/tmp/") + lockfile::fileName(device.path) +
                     QStringLiteral(".x"));
    QSerialPortLine line;
    for (auto _ : state) {
        if (line.openDevice(device.pty.slavePath()))
            state.SkipWithError("a held port opened");
    }
    state.counters["planted"] = double(device.planted.size());
}
BENCHMARK(busyDiagnosisAmidPlantedFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
