// libFuzzer harness for vantrel-cli's command line: the arguments and a --ports-from file, read
// as the program reads them, before any port is touched.
//
// Input: the arguments separated by NUL bytes, then a 0xFF byte, then the ports file. Every
// --ports-from value other than "-" names that file (standard input is empty), so that the
// harness never opens what the input names.
//
// The settings give COM1 a device, COM2 a value that cannot be used, COM6 nothing.
//
// Checked on every input:
//  - whatever is accepted passes the checks of the settings and the window: each port is COM1 or
//    COM6 or a device path the settings would take, never the refused COM2; each identity has at
//    most 200 characters and no control character; no device is given twice under two names;
//    at most 256 ports;
//  - a refusal, and the refusal of a planned number, holds no control character and repeats no
//    value whole past 80 characters.

#include "cli/commandline.h"
#include "cli/plan.h"
#include "cli/ports.h"
#include "cli/subcommand.h"
#include "records/boardidentity.h"
#include "settings/portmap.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// The fixed words of the longest message and a few values of at most 80 characters each.
constexpr qsizetype kLongestMessage = 2000;

std::unique_ptr<QTemporaryDir> folder;
QString portsFile;

[[noreturn]] void broken(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "invariant broken: %s\n%s\n", what, qPrintable(detail));
    std::abort();
}

// A control character other than the line breaks between the lines of a message.
bool holdsControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c != u'\n' && c.category() == QChar::Other_Control; });
}

// No run of one character longer than an echo may be: a value repeated whole would show as one.
bool repeatsLongRun(const QString& text)
{
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        run = (i > 0 && text[i] == text[i - 1]) ? run + 1 : 1;
        if (run > 80)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_commandline";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (!std::freopen("/dev/null", "r", stdin))
        return 1;
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/fuzz_commandline-XXXXXX"));
    if (!folder->isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder->filePath(QStringLiteral("config"))));
    for (const char* variable :
         {"VANTREL_COM1", "VANTREL_COM2", "VANTREL_COM6", "VANTREL_DATABASE"})
        qunsetenv(variable);
    QDir().mkpath(folder->filePath(QStringLiteral("config/vantrel")));
    QFile settings(folder->filePath(QStringLiteral("config/vantrel/vantrel.conf")));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write("[ports]\nCOM1=/dev/ttyUSB0\nCOM2=ttyUSB1\n");
    portsFile = folder->filePath(QStringLiteral("ports.txt"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = input.indexOf('\xff');
    const QByteArray argBytes = cut < 0 ? input : input.left(cut);
    const QByteArray fileBytes = cut < 0 ? QByteArray() : input.mid(cut + 1);
    {
        QFile f(portsFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(fileBytes) != fileBytes.size())
            broken("the harness could not write its ports file");
    }

    QStringList args{QStringLiteral("vantrel-cli")};
    if (!argBytes.isEmpty()) {
        for (const QByteArray& a : argBytes.split('\0'))
            args.append(QString::fromUtf8(a));
    }
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--ports-from") && i + 1 < args.size() &&
            args[i + 1] != QLatin1String("-"))
            args[i + 1] = portsFile;
        else if (args[i].startsWith(QLatin1String("--ports-from=")) &&
                 args[i] != QLatin1String("--ports-from=-"))
            args[i] = QStringLiteral("--ports-from=") + portsFile;
    }

    const ParsedCommandLine parsed = parseCommandLine(args);
    if (!parsed.invocation) {
        if (parsed.error.isEmpty())
            broken("a refusal without a word");
        if (holdsControl(parsed.error) || repeatsLongRun(parsed.error) ||
            parsed.error.size() > kLongestMessage)
            broken("a refusal repeats a value raw or whole", parsed.error);
        return 0;
    }

    const Invocation& inv = *parsed.invocation;
    if (inv.command->target != Target::Boards)
        return 0;
    if (inv.boards.empty() || inv.boards.size() > std::size_t(kMostPorts))
        broken("a number of boards outside 1..256 was accepted");
    std::vector<DeviceIdentity> devices;
    for (const BoardPort& b : inv.boards) {
        if (b.port.compare(QLatin1String("COM2"), Qt::CaseInsensitive) == 0)
            broken("the refused COM2 was accepted");
        const bool comName = b.port.compare(QLatin1String("COM1"), Qt::CaseInsensitive) == 0 ||
                             b.port.compare(QLatin1String("COM6"), Qt::CaseInsensitive) == 0;
        if (!comName && !devicePathProblem(b.port).isEmpty())
            broken("a port the settings would refuse was accepted", b.port);
        if (!records::boardIdentityProblem(b.identity).isEmpty())
            broken("an identity the window would refuse was accepted", b.identity);
        const ResolvedPort resolved = resolvePort(b.port);
        if (!resolved.refusal.isEmpty() || resolved.device.isEmpty())
            broken("an accepted port resolves to nothing", b.port);
        const DeviceIdentity device = identifyDevice(resolved.device);
        for (const DeviceIdentity& earlier : devices) {
            if (earlier.sameAs(device))
                broken("one device was accepted under two names", b.port);
        }
        devices.push_back(device);
    }
    if (!inv.command->polls) {
        const Plan plan = planFor(inv);
        if (holdsControl(plan.refusal) || repeatsLongRun(plan.refusal) ||
            plan.refusal.size() > kLongestMessage)
            broken("a refused number is repeated raw or whole", plan.refusal);
    }
    return 0;
}
