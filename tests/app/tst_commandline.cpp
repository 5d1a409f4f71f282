// The window's command line: --help, --version and Qt's own options, read before any
// QApplication exists.

#include "app/commandline.h"

#include <QProcess>
#include <QTest>

#include <memory>

#include <sys/resource.h>

using namespace vantrel::app;

namespace {

enum class Printed { Nothing, Usage, Version };

QString errorText(const QString& message)
{
    return message.isEmpty() ? QString()
                             : QStringLiteral("vantrel: %1\n\n").arg(message) + usageText();
}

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

} // namespace

class CommandLineTest : public QObject {
    Q_OBJECT
private slots:
    void readsTheCommandLine_data();
    void readsTheCommandLine();
    void versionIsTheProjectVersion();
    void answersWithoutADisplay_data();
    void answersWithoutADisplay();
    void passesQtOptionsToQt();

private:
    static QProcess* startProgram(const QStringList& arguments);
};

void CommandLineTest::readsTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("runWindow");
    QTest::addColumn<Printed>("printed");
    QTest::addColumn<QString>("error");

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
    run("Qt flags and options", {"-reverse", "-stylesheet", "a.qss", "--nograb", "-title", "x"});
    // The value of a Qt option is Qt's, even when it looks like one of ours.
    run("Qt option whose value is --help", {"-qwindowtitle", "--help"});

    prints("help", {"--help"}, Printed::Usage);
    prints("help short", {"-h"}, Printed::Usage);
    prints("version", {"--version"}, Printed::Version);
    prints("version short", {"-v"}, Printed::Version);
    prints("version among Qt options", {"-platform", "offscreen", "--version", "-reverse"},
           Printed::Version);
    prints("the first of version and help", {"--version", "--help"}, Printed::Version);

    fails("unknown option", {"--bogus"}, "unknown option: --bogus");
    fails("unknown short option", {"-x"}, "unknown option: -x");
    fails("unknown option after help", {"--help", "--bogus"}, "unknown option: --bogus");
    fails("Qt flag given a value", {"-reverse=yes"}, "unknown option: -reverse=yes");
    // Qt reads -platform's value only from the next argument.
    fails("Qt option joined that Qt keeps apart", {"-platform=offscreen"},
          "unknown option: -platform=offscreen");
    fails("Qt option missing its value", {"-platform"}, "option -platform needs a value");
    fails("three dashes", {"---platform", "offscreen"}, "unknown option: ---platform");
    fails("an argument", {"meter.cfg"}, "unexpected argument: meter.cfg");
    fails("double dash", {"--", "--help"}, "unexpected argument: --");
    fails("single dash", {"-"}, "unexpected argument: -");
}

void CommandLineTest::readsTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, runWindow);
    QFETCH(Printed, printed);
    QFETCH(QString, error);

    arguments.prepend(QStringLiteral("vantrel"));
    const Startup startup = readCommandLine(arguments);
    QCOMPARE(startup.runWindow, runWindow);
    QCOMPARE(startup.exitCode, error.isEmpty() ? 0 : 2);
    QCOMPARE(startup.standardOutput, printedText(printed));
    QCOMPARE(startup.standardError, errorText(error));
}

void CommandLineTest::versionIsTheProjectVersion()
{
    QCOMPARE(versionText(), QStringLiteral("vantrel " VANTREL_VERSION "\n"));
    QVERIFY(usageText().startsWith(QStringLiteral("Usage: vantrel [options]\n")));
}

QProcess* CommandLineTest::startProgram(const QStringList& arguments)
{
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display of any kind: a QApplication made before --help or --version would abort.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    process->setProcessEnvironment(environment);
    // One run aborts on purpose: it leaves no core file behind.
    process->setChildProcessModifier([] {
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
    });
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
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), exitCode);
    QCOMPARE(QString::fromLocal8Bit(process->readAllStandardOutput()), standardOutput);
    QCOMPARE(err, standardError);
}

// A platform that does not exist makes QApplication give up naming it: proof that -platform
// reached Qt untouched.
void CommandLineTest::passesQtOptionsToQt()
{
    const QString platform = QStringLiteral("vantrel-no-such-platform");
    std::unique_ptr<QProcess> process(startProgram({QStringLiteral("-platform"), platform}));
    QVERIFY2(process->waitForFinished(30000), qPrintable(process->errorString()));
    const QString err = QString::fromLocal8Bit(process->readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("\"%1\"").arg(platform)), qPrintable(err));
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
