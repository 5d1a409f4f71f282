// The bash completion the package installs, run in bash against the programs built here: what
// it offers after each partial command line.

#include <QProcess>
#include <QTest>

#ifndef VANTREL_CLI
#error "VANTREL_CLI names vantrel-cli"
#endif

namespace {

// The words bash offers for `line` (its last word being completed, "" for a new one), sorted.
QStringList offered(const QString& script, const QString& function, const QString& program,
                    const QStringList& line)
{
    // Words go to bash in single quotes, so "10%" or "--c" arrives literally and an empty last
    // word still takes its place in the array as ''. A word that itself holds a single quote would
    // end the quoting early, so rows must not use one.
    QString words = QStringLiteral("'") + program + QLatin1Char('\'');
    for (const QString& w : line)
        words += QStringLiteral(" '") + w + QLatin1Char('\'');
    QProcess bash;
    // COMP_WORDS has the program at index 0, so the index of the word being completed equals
    // line.size(): {"read", ""} gives the program, 'read' and '', with COMP_CWORD 2. The function
    // fills COMPREPLY, and printf writes one offer per line.
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("--norc"), QStringLiteral("-c"),
                QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; %4; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"")
                    .arg(script, words)
                    .arg(line.size())
                    .arg(function)});
    // The failure comes back as a one-word list. An empty list would match the rows that expect no
    // offers, while this one fails the comparison and shows what bash wrote.
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0)
        return {QStringLiteral("bash failed: ") + QString::fromUtf8(bash.readAllStandardError())};
    // With an empty COMPREPLY, printf still writes one bare newline; skipping empty parts turns
    // that into an empty list.
    QStringList out = QString::fromUtf8(bash.readAllStandardOutput())
                          .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    out.sort();
    return out;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class CompletionTest : public QObject {
    Q_OBJECT
private slots:
    void theCommandLineCompletesWhatItAccepts_data();
    void theCommandLineCompletesWhatItAccepts();
    void theSimulatedMeterCompletesItsOptionsAndChoices();
};

void CompletionTest::theCommandLineCompletesWhatItAccepts_data()
{
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<QStringList>("offered");
    // The lambda's expected words are sorted as offered() sorts its result, so a row may list them
    // in any order. Duplicates stay, so a word offered twice fails the row.
    const auto row = [](const char* name, const QStringList& line, const QStringList& offered) {
        QTest::newRow(name) << line << sorted(offered);
    };
    row("the subcommands", {""},
        {"calibrate", "check", "clear-energy", "database", "help", "journal", "link", "ports",
         "read", "report", "reset"});
    row("a subcommand begun", {"jo"}, {"journal"});
    row("the program's flags", {"-"}, {"--help", "-h", "--version", "-V"});
    row("the calibrations", {"calibrate", ""},
        {"setup", "current-voltage", "apparent-power", "phase-lag"});
    row("the journal's subcommands", {"journal", ""}, {"list", "verify", "status"});
    row("the pages", {"read", ""},
        {"basic", "harmonics-a", "harmonics-b", "harmonics-c", "distortion", "energy",
         "harmonic-power"});
    row("the resets", {"reset", ""}, {"all", "current-voltage", "apparent-power", "phase-lag"});
    row("read's options", {"read", "basic", "--c"}, {"--count"});
    row("the formats of read", {"read", "basic", "--format", ""}, {"text", "json", "csv"});
    row("the window's refresh speeds", {"read", "basic", "--interval", ""}, {"0.5", "1", "2", "5"});
    row("the formats of journal status", {"journal", "status", "--format", ""}, {"text", "json"});
    row("the regions of a current calibration", {"calibrate", "current-voltage", "--region", ""},
        {"10%", "100%"});
    // An option with its value comes first, so the row also shows that "--port COM1" does not
    // disturb what follows.
    row("the channels", {"calibrate", "current-voltage", "--port", "COM1", "--channel", ""},
        {"current", "voltage"});
    // "--co" would begin read's "--count"; after link it must give nothing.
    row("an option of another subcommand is not offered", {"link", "--co"}, {});
    row("the journal list's filters", {"journal", "list", "--"},
        {"--board", "--port", "--since", "--until", "--format", "--help"});
    row("the checks", {"check", ""}, {"voltage", "current", "apparent-power", "phase-lag"});
    row("the loads of a check", {"check", "apparent-power", "--load", ""},
        {"balanced", "single-phase"});
    row("the regions of a voltage check", {"check", "voltage", "--region", ""}, {"100%", "10%"});
    row("the report's formats", {"report", "--board", "B-1", "--format", ""}, {"csv", "json"});
    row("the report's outputs", {"report", "--p"}, {"--pdf"});
    row("help names the subcommands", {"help", "cal"}, {"calibrate"});
    row("help names a family's second words", {"help", "journal", "s"}, {"status"});
}

void CompletionTest::theCommandLineCompletesWhatItAccepts()
{
    QFETCH(QStringList, line);
    QFETCH(QStringList, offered);
    // The fetched variable `offered` hides the function of that name; the leading :: reaches the
    // function in the unnamed namespace.
    QCOMPARE(::offered(QStringLiteral(VANTREL_COMPLETIONS "/vantrel-cli"),
                       QStringLiteral("_vantrel_cli"), QStringLiteral(VANTREL_CLI), line),
             offered);
}

void CompletionTest::theSimulatedMeterCompletesItsOptionsAndChoices()
{
    const QString script = QStringLiteral(VANTREL_COMPLETIONS "/vantrel-meter-sim");
    const QString program = QStringLiteral(VANTREL_METER_SIM);
    QCOMPARE(offered(script, QStringLiteral("_vantrel_meter_sim"), program, {"--after-hangup", ""}),
             sorted({"exit", "new-pty"}));
    QCOMPARE(offered(script, QStringLiteral("_vantrel_meter_sim"), program, {"--st"}),
             sorted({"--status", "--steady", "--stray-byte"}));
    // No choices are expected for the value of --seed, so the list must be empty and not fall back
    // to the option names.
    QCOMPARE(offered(script, QStringLiteral("_vantrel_meter_sim"), program, {"--seed", ""}),
             QStringList());
}

// No window is made here, so the test runs without a display.
QTEST_GUILESS_MAIN(CompletionTest)
#include "tst_completion.moc"
