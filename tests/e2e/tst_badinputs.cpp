// Bad input on every surface, tried as an unlucky user or an attacker would: settings values and
// files, lock files, command-line values, ports files, database addresses and CSV fields. Each row
// runs the real vantrel-cli (or the real window) with a simulated meter attached and says what
// the user reads; where the input would have reached a meter, the meter's own log shows that
// nothing was sent. A few rows are the good input beside the bad, so that a meter that hears
// nothing at all cannot pass them.

#include "csvreader.h"
#include "fakeprompts.h"
#include "forms/forms.h"
#include "link/lockfile.h"
#include "link/qserialportline.h"
#include "records/database.h"
#include "records/journalquery.h"
#include "simulatedmeter.h"
#include "ui/mainwindow.h"
#include "ui/portsettingsdialog.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::FakePrompts;
using vantrel::test::SimulatedMeter;

namespace {

// In milliseconds, for one program start or one program run. It turns a program that blocks on a
// planted file into a failed row.
constexpr int kRunMs = 30000;
// Used as both the user and the group number when the program drops root's rights and when its
// folders change owner.
constexpr unsigned kNobody = 65534;
// Given to chown as a number. The row that expects the message to name "dialout" needs a system
// where group 20 has that name.
constexpr unsigned kDialout = 20;

// What a row sets up besides its files.
enum class Plant {
    // The row then rests on its files, variables, standard input and arguments alone.
    Nothing,
    LockFifo,        // a named pipe where QSerialPort takes the meter's lock file
    LockLink,        // a link to /dev/zero there
    LockHuge,        // a 3 GiB sparse file there
    LockSpoofInTmp,  // "1" in /var/tmp's lock file of the meter, where anyone may write
    SettingsFolder,  // a folder where the settings file should be
    FullDisk,        // the data folder on a disk with no room left
    FullDiskJournal, // the same, with a journal made there while it had room
    RootOnlyDevice,  // run as nobody; the meter's device is root's alone, and a lock file
                     // planted by nobody names process 1
    GroupDevice,     // run as nobody; the meter's device belongs to dialout, mode 0660
    CommaLink,       // a by-id link whose name holds a comma, leading to the meter
};

// Rows fill this by position, so a new field belongs at the end, or the values in the existing
// rows shift. Fields left off keep their defaults. Marks such as @METER@ stay in the texts until
// the row runs, because its folder has no name before then.
struct Row {
    QString surface;
    Plant plant = Plant::Nothing;
    // Null and empty differ here: `{}` writes no file, while an empty array that is not null would
    // write an empty one.
    QByteArray settings;   // the settings file as written by hand; null: none
    QByteArray portsFile;  // @FILE@; null: none
    QByteArray input;      // standard input
    QStringList variables; // NAME=VALUE
    QStringList args;
    int code = 0;
    QStringList says;  // in stderr, each
    QStringList never; // never in stderr
    // The default of 0 is itself a check: a row that leaves this off demands that the meter hears
    // nothing.
    int frames = 0;    // what the meter hears
};

// vantrel-cli's exit codes.
constexpr int kDone = 0;
// The codes are written out as numbers and not taken from the program's headers, so renumbering
// them there makes these rows fail.
constexpr int kUsage = 2;
constexpr int kNotOpened = 3;
constexpr int kNotRecorded = 4;

} // namespace

// QTest::addColumn and QFETCH need Row registered as a meta type. The macro specialises a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Row)

class BadInputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void eachBadInputIsRefusedWithATrueMessageAndNothingIsSent_data();
    void eachBadInputIsRefusedWithATrueMessageAndNothingIsSent();
    void csvFieldsOfFreeTextNeverStartAFormula_data();
    void csvFieldsOfFreeTextNeverStartAFormula();

    void aByIdNameWithACommaChosenInPortSettingsWorksAfterARestart();
    void aBrokenSettingsFileStopsCom1WithABoxThatSaysHowToFixIt();

private:
    QString expand(QString text, const QString& dir) const;
    QStringList cliCommand(const Row& row, const QString& dir, QString& program) const;
    bool unshareWorks(QStringList& prefix) const;

    // One meter serves the whole run. Its log keeps growing from row to row, so the tests count
    // frames as a difference and never as a total.
    std::unique_ptr<SimulatedMeter> m_meter;
    QString m_device; // the meter's pty, as the system names it
    // Holds a numbered folder for each row. It goes away with the test object, so files inside it
    // need no entry in m_planted.
    QTemporaryDir m_rows;
    int m_rowNumber = 0;
    // Paths created outside the row's folder, such as lock files. cleanup() removes them, so that
    // the next row does not meet them.
    QStringList m_planted;
    // Empty means that there is nothing to put back; m_deviceWas has a meaning only while this is
    // set.
    QString m_restoreDevice; // a device whose mode and owner a row changed
    struct stat m_deviceWas {};
};

void BadInputs::initTestCase()
{
    forms::installFontSubstitutions();
    QVERIFY(m_rows.isValid());
    m_meter = std::make_unique<SimulatedMeter>();
    QVERIFY(m_meter->isReady());
    // The meter thus has two names, its link and the resolved device. The row with one meter under
    // two names needs both, and the rows that change mode or owner act on the device itself.
    m_device = QFileInfo(m_meter->linkPath()).canonicalFilePath();
    QVERIFY(m_device.startsWith(QLatin1String("/dev/")));
    // The window tests run in this process and read its environment. A value left over from the
    // shell could decide the device or the database in place of what a test writes.
    for (const char* name : {"VANTREL_COM1", "VANTREL_COM2", "VANTREL_COM6", "VANTREL_DATABASE"})
        qunsetenv(name);
}

// QTest calls this after each row, also when a check failed or the row was skipped. That matters
// because a failed QVERIFY leaves the test function at once, with its lock files and changed
// device still in place.
void BadInputs::cleanup()
{
    for (const QString& path : std::as_const(m_planted)) {
        // isDir() follows links, so the second test keeps a link to a folder from having the
        // folder's contents deleted. Links, named pipes and plain files go through unlink, which
        // removes the name itself.
        if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
            QDir(path).removeRecursively();
        else
            ::unlink(QFile::encodeName(path).constData());
    }
    m_planted.clear();
    if (!m_restoreDevice.isEmpty()) {
        // The owner goes back before the mode, because chown may clear mode bits. The mask drops
        // the file type from st_mode and leaves what chmod takes: 020620 becomes 0620.
        const QByteArray device = QFile::encodeName(m_restoreDevice);
        ::chown(device.constData(), m_deviceWas.st_uid, m_deviceWas.st_gid);
        ::chmod(device.constData(), m_deviceWas.st_mode & 07777);
        // Without this, the cleanup after the next row would restore the device a second time.
        m_restoreDevice.clear();
    }
}

// Inputs and expected messages both pass through here, so a row can name a path in its settings
// and demand the same path in stderr. The text is a copy, so the row itself keeps its marks.
QString BadInputs::expand(QString text, const QString& dir) const
{
    text.replace(QLatin1String("@METER@"), m_meter->linkPath());
    text.replace(QLatin1String("@PTS@"), m_device);
    // The file exists only for rows that set portsFile; the mark merely gives its path.
    text.replace(QLatin1String("@FILE@"), dir + QStringLiteral("/ports.txt"));
    text.replace(QLatin1String("@SETTINGS@"), dir + QStringLiteral("/config/vantrel/vantrel.conf"));
    // The comma in the name matters: unquoted in the settings file, it splits the value into a
    // list.
    text.replace(QLatin1String("@COMMA@"), dir + QStringLiteral("/by-id/usb-ACME,_bench-7-if00"));
    // The lock belongs to the link's path, not to the device it leads to. The row with the
    // root-only device therefore plants a file named after m_device instead.
    text.replace(QLatin1String("@LOCK@"), lockfile::serialPortLockPath(m_meter->linkPath()));
    text.replace(QLatin1String("@DIR@"), dir);
    return text;
}

// `unshare -m` as root, `unshare -rm` (a namespace of the user's own) otherwise; false when the
// machine allows neither.
bool BadInputs::unshareWorks(QStringList& prefix) const
{
    // The plain form comes first and works for root; the one with a user namespace follows. The
    // first that passes the probe is used.
    for (const QStringList& tried :
         {QStringList{QStringLiteral("-m")}, QStringList{QStringLiteral("-rm")}}) {
        QProcess probe;
        // The probe really mounts something, since a machine may allow the namespace and still
        // refuse the mount. The mount lives in the probe's own namespace and ends with it.
        probe.start(QStringLiteral("unshare"),
                    tried + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount -t tmpfs none /mnt")});
        // A missing unshare program, a timeout, a crash and a non-zero exit all count as a
        // refusal, and the next form is tried.
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0) {
            // Set only on success, for example to {"unshare", "-rm"}; after a false return the
            // caller's list is as it was.
            prefix = QStringList{QStringLiteral("unshare")} + tried;
            return true;
        }
    }
    return false;
}

// Returns the arguments and sets `program`, which therefore has a usable value only after the
// call. The test must call this before it starts the process.
QStringList BadInputs::cliCommand(const Row& row, const QString& dir, QString& program) const
{
    QStringList args;
    for (const QString& a : row.args)
        args.append(expand(a, dir));
    program = QStringLiteral(VANTREL_CLI);
    // These rows run as nobody, so they start the copy that the test placed in the row's folder
    // beforehand.
    if (row.plant == Plant::RootOnlyDevice || row.plant == Plant::GroupDevice)
        program = dir + QStringLiteral("/vantrel-cli");
    if (row.plant != Plant::FullDisk && row.plant != Plant::FullDiskJournal)
        return args;
    // A disk of 256 KiB for the data folder (with the journal made beforehand, if any), filled
    // to the last byte before the program starts.
    QStringList prefix;
    // The result can be ignored: the test has already skipped the row on a machine where this
    // fails. Otherwise the prefix would be empty and takeFirst() would have nothing to take.
    unshareWorks(prefix);
    // Splits {"unshare", "-rm"} into the program to start and the options that lead its arguments.
    program = prefix.takeFirst();
    // In the script $0 is the data folder and "$@" is vantrel-cli with its arguments, so the shell
    // never parses those. The journal is copied after the mount, which would hide it, and before
    // the fill, which leaves no room. cat ends with an error once the disk is full, and `true`
    // keeps the chain going. exec makes the exit code the program's own.
    return prefix +
           QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                       QStringLiteral("mount -t tmpfs -o size=256k vantrel-full \"$0\" && "
                                      "if [ -f \"$0.journal\" ]; then mkdir \"$0/vantrel\" && "
                                      "cp \"$0.journal\" \"$0/vantrel/vantrel.sqlite\"; fi && "
                                      "{ cat /dev/zero > \"$0/fill\" 2>/dev/null; true; } && "
                                      "exec \"$@\""),
                       dir + QStringLiteral("/data"), QStringLiteral(VANTREL_CLI)} +
           args;
}

void BadInputs::eachBadInputIsRefusedWithATrueMessageAndNothingIsSent_data()
{
    QTest::addColumn<Row>("row");
    const auto add = [](const char* name, const Row& row) { QTest::newRow(name) << row; };
    // Names COM1 and not a path, so the outcome hangs on how the settings or the variable resolve
    // COM1.
    const QStringList reset{"reset", "all", "--port", "COM1", "--yes"};
    // Names the meter directly, so in the database rows the port is good and only the database or
    // its disk is in question.
    const QStringList setup{"calibrate", "setup", "--port", "@METER@", "--pulse-constant", "1600"};

    // ---- settings values -------------------------------------------------------------------
    add("settings: a by-id name with an unquoted comma",
        {"settings value",
         Plant::Nothing,
         "[ports]\nCOM1=@METER@,_bench-7-if00\n",
         {},
         {},
         {},
         reset,
         kUsage,
         {"COM1 opens nothing: ports/COM1 in @SETTINGS@ cannot be used (it holds a comma outside "
          "double quotes, so it reads as a list and not as one path",
          "Choose the device in \"Comm Port → Port Settings...\" (or \"Restore Defaults\" there)"},
         {"/dev/ttyS0"}});
    // The program runs in the folder that holds the meter's link, which is named "meter". A
    // relative path would thus find a real device, and the refusal has to come from the form of
    // the path.
    add("settings: a relative path",
        {"settings value",
         Plant::Nothing,
         "[ports]\nCOM1=meter\n",
         {},
         {},
         {},
         reset,
         kUsage,
         {"ports/COM1 in @SETTINGS@ cannot be used (it is not an absolute path)"},
         {"/dev/ttyS0"}});
    // A key with nothing after the equals sign is refused; it does not count as a key that is
    // absent.
    add("settings: an empty value", {"settings value",
                                     Plant::Nothing,
                                     "[ports]\nCOM1=\n",
                                     {},
                                     {},
                                     {},
                                     reset,
                                     kUsage,
                                     {"ports/COM1 in @SETTINGS@ cannot be used (it is empty)"},
                                     {}});
    // The doubled backslash puts the escape into the file as text, and the INI reader turns it
    // into the control character. The last list holds the real characters, which must not reach
    // the terminal.
    add("settings: an escape sequence", {"settings value",
                                         Plant::Nothing,
                                         "[ports]\nCOM1=\"@METER@\\x1b]2;pwned\\x07\"\n",
                                         {},
                                         {},
                                         {},
                                         reset,
                                         kUsage,
                                         {"cannot be used (it holds control characters)"},
                                         {"\x1b", "\x07"}});
    // There is no settings file here, so the message must name the variable as the source of the
    // value.
    add("settings: a variable that is no path",
        {"settings value",
         Plant::Nothing,
         {},
         {},
         {},
         {"VANTREL_COM1=meter"},
         reset,
         kUsage,
         {"COM1 opens nothing: the environment variable VANTREL_COM1 cannot be used (it is not an "
          "absolute path)"},
         {}});
    // The double quotes keep the path in one piece, and the link with that name exists. The single
    // frame shows that it led to the meter.
    add("settings: a by-id name with a comma, in double quotes (good)",
        {"settings value",
         Plant::CommaLink,
         "[ports]\nCOM1=\"@COMMA@\"\n",
         {},
         {},
         {},
         {"link", "--port", "COM1"},
         kDone,
         {},
         {},
         1});

    // ---- settings files --------------------------------------------------------------------
    add("settings file: a section header without its end",
        {"settings file",
         Plant::Nothing,
         "[ports\nCOM1=@METER@\n",
         {},
         {},
         {},
         reset,
         kUsage,
         {"COM1 opens nothing: the settings file @SETTINGS@ cannot be used (it is not in the INI "
          "format",
          "Correct the file or remove it", "or name the device in VANTREL_COM1"},
         {}});
    // The settings field must stay null here, because the folder and the file would have the same
    // path.
    add("settings file: a folder in its place",
        {"settings file",
         Plant::SettingsFolder,
         {},
         {},
         {},
         {},
         reset,
         kUsage,
         {"the settings file @SETTINGS@ cannot be used (it cannot be read"},
         {}});
    // The broken file names another device, so one frame at the meter proves that the variable
    // decided.
    add("settings file: cannot be parsed, the variable still works (good)",
        {"settings file",
         Plant::Nothing,
         "[ports\nCOM1=/dev/ttyS0\n",
         {},
         {},
         {"VANTREL_COM1=@METER@"},
         {"link", "--port", "COM1"},
         kDone,
         {},
         {},
         1});

    // ---- lock files ------------------------------------------------------------------------
    add("lock file: a named pipe where QSerialPort reads",
        {"lock file",
         Plant::LockFifo,
         {},
         {},
         {},
         {},
         {"link", "--port", "@METER@"},
         kNotOpened,
         {"@METER@: could not be opened: its lock file @LOCK@ is a named pipe, not a regular "
          "file, so the port was not opened",
          "Remove it (\"sudo rm @LOCK@\"), then try again."},
         {}});
    // Reading /dev/zero never reaches an end, so a program that followed the link and read to the
    // end would not return.
    add("lock file: a link to /dev/zero",
        {"lock file",
         Plant::LockLink,
         {},
         {},
         {},
         {},
         {"link", "--port", "@METER@"},
         kNotOpened,
         {"its lock file @LOCK@ is a symbolic link, not a regular file"},
         {}});
    // The number in the message is 3 × 2^30, the size the test gives the file.
    add("lock file: 3 GiB, sparse",
        {"lock file",
         Plant::LockHuge,
         {},
         {},
         {},
         {},
         {"link", "--port", "@METER@"},
         kNotOpened,
         {"its lock file @LOCK@ holds 3221225472 bytes, far more than a lock file does"},
         {}});
    // Process 1 is always running, so a program that believed this file would report the port as
    // taken. The port must open and the link check must go out.
    add("lock file: process 1 named in /var/tmp by anyone (good)", {"lock file",
                                                                    Plant::LockSpoofInTmp,
                                                                    {},
                                                                    {},
                                                                    {},
                                                                    {},
                                                                    {"link", "--port", "@METER@"},
                                                                    kDone,
                                                                    {},
                                                                    {},
                                                                    1});
    // The cause must be the permissions, although the planted file says that process 1 has the
    // port. Nor may the message advise joining the group root, which is the device's group here.
    add("lock file: process 1 named, the device root's alone",
        {"lock file",
         Plant::RootOnlyDevice,
         {},
         {},
         {},
         {},
         {"link", "--port", "@PTS@"},
         kNotOpened,
         {"@PTS@: could not be opened: permission denied: the device is open to root alone",
          "a udev rule", "KERNEL==\""},
         {"process 1", "usermod -aG root", "holds it"}});
    // The counterpart of the root-only device: here joining the group helps, so the message names
    // the group and does not bring up a udev rule.
    add("device of the group dialout",
        {"lock file",
         Plant::GroupDevice,
         {},
         {},
         {},
         {},
         {"link", "--port", "@PTS@"},
         kNotOpened,
         {"permission denied. The device belongs to the group \"dialout\"; add yourself to it with "
          "\"sudo usermod -aG dialout $USER\""},
         {"udev"}});

    // ---- command-line values ---------------------------------------------------------------
    add("command line: one meter under two names",
        {"command line",
         Plant::Nothing,
         {},
         {},
         {},
         {},
         {"reset", "all", "--port", "@METER@=A", "--port", "@PTS@=B", "--yes"},
         kUsage,
         {"the ports @METER@ and @PTS@ are the same device (@PTS@): give each board once"},
         {}});
    // As with the relative path in the settings, "meter" exists in the program's working folder
    // and still must be refused.
    add("command line: a relative path",
        {"command line",
         Plant::Nothing,
         {},
         {},
         {},
         {},
         {"link", "--port", "meter"},
         kUsage,
         {"the port 'meter' cannot be a device: it is not an absolute path"},
         {}});
    // The refused text has to appear in the message with the escape spelt out as \x1B, never as
    // the raw character.
    add("command line: an escape sequence in the port",
        {"command line",
         Plant::Nothing,
         {},
         {},
         {},
         {},
         {"link", "--port", "@METER@\x1b[2J"},
         kUsage,
         {"\\x1B[2J' cannot be a device: it holds control characters"},
         {"\x1b"}});
    // A run of 81 letters may not appear in stderr, so a message that echoed the identity whole
    // would fail even if its reason were right.
    add("command line: an identity of 100,000 characters",
        {"command line",
         Plant::Nothing,
         {},
         {},
         {},
         {},
         setup + QStringList{"--board", QString(100000, 'B')},
         kUsage,
         {"the board identity 'BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB…BBBBBBBBBBBBBBBBBBBBBBBBB"
          "BBBBBBBBBBBBBBB' cannot be recorded: it is longer than 200 characters"},
         {QString(81, 'B')}});
    // No shell stands in between, so the line break reaches the program inside one argument. The
    // message must show it as a backslash and an n, to stay on one line.
    add("command line: an identity with a line break",
        {"command line",
         Plant::Nothing,
         {},
         {},
         {},
         {},
         setup + QStringList{"--board", "B-7\nB-8"},
         kUsage,
         {"the board identity 'B-7\\nB-8' cannot be recorded: it holds control characters"},
         {}});
    // The echo is cut to 80 characters: 39 digits, an ellipsis and 40 digits out of 5000. A run of
    // 81 digits in stderr would mean that the value was not cut.
    add("command line: a refused value is echoed cut",
        {"command line",
         Plant::Nothing,
         {},
         {},
         {},
         {},
         {"read", "basic", "--port", "@METER@", "--count", QString(5000, '9')},
         kUsage,
         {"--count '" + QString(39, '9') + QChar(0x2026) + QString(40, '9') +
          "': expected a whole number from 0 to 1000000"},
         {QString(81, '9')}});

    // ---- ports files -----------------------------------------------------------------------
    add("ports file: a NUL after the meter's path",
        {"ports file",
         Plant::Nothing,
         {},
         QByteArray("@METER@\0/dev/ttyS0\n", 20),
         {},
         {},
         {"link", "--ports-from", "@FILE@"},
         kUsage,
         {"--ports-from @FILE@, line 1: the port '@METER@\\x00/dev/ttyS0' cannot be a device: it "
          "holds control characters"},
         {}});
    add("ports file: a binary file", {"ports file",
                                      Plant::Nothing,
                                      {},
                                      QByteArray("\x7f"
                                                 "ELF\x02\x01\x01\0\0\0\n\0\0",
                                                 13),
                                      {},
                                      {},
                                      {"link", "--ports-from", "@FILE@"},
                                      kUsage,
                                      {"--ports-from @FILE@, line 1: the port "
                                       "'\\x7FELF\\x02\\x01\\x01\\x00\\x00\\x00' cannot be "
                                       "a device"},
                                      {}});
    add("ports file: 257 ports", {"ports file",
                                  Plant::Nothing,
                                  {},
                                  "@METER@\n" + QByteArray("/dev/bench/p\n").repeated(256),
                                  {},
                                  {},
                                  {"link", "--ports-from", "@FILE@"},
                                  kUsage,
                                  {"--ports-from @FILE@, line 257: more than 256 ports: one run "
                                   "talks to at most 256 boards"},
                                  {}});
    // The names come through the input field and "-" stands for the file. The line that starts
    // with # must not count as a port, or the run would not end well with a single frame.
    add("ports file: standard input (good)", {"ports file",
                                              Plant::Nothing,
                                              {},
                                              {},
                                              "# bench\n@METER@=B-7\n",
                                              {},
                                              {"link", "--ports-from", "-"},
                                              kDone,
                                              {},
                                              {},
                                              1});

    // ---- database addresses ----------------------------------------------------------------
    // The workshop address is refused and said so; the request is still journaled in the
    // bench's own file and sent: a workshop that cannot be used never stops a calibration.
    add("database: a password and port 99999",
        {"database address",
         Plant::Nothing,
         {},
         {},
         {},
         {"VANTREL_DATABASE=postgresql://bench:S3cr3t-Pw@db:99999/vantrel"},
         setup,
         kDone,
         {"the database address in VANTREL_DATABASE holds a password", "~/.pgpass"},
         {"S3cr3t-Pw"},
         1});
    // Without a password in the address, the port number is the complaint. The message must say so
    // and not reject the address as a whole.
    add("database: port 99999", {"database address",
                                 Plant::Nothing,
                                 {},
                                 {},
                                 {},
                                 {"VANTREL_DATABASE=postgresql://bench@db:99999/vantrel"},
                                 setup,
                                 kDone,
                                 {"names a port that is not a number from 1 to 65535"},
                                 {"not a PostgreSQL address"},
                                 1});
    // The message has to name the part that is wrong; advice about what follows a '?' would
    // mislead.
    add("database: a '#' part", {"database address",
                                 Plant::Nothing,
                                 {},
                                 {},
                                 {},
                                 {"VANTREL_DATABASE=postgresql://bench@db/vantrel#records"},
                                 setup,
                                 kDone,
                                 {"has a part after '#'"},
                                 {"after '?'"},
                                 1});
    // The comma turns the value into a list before it is looked at as an address, so the complaint
    // is about the missing quotes. The quoted row below gets past this point.
    add("database: several servers, unquoted in the settings file",
        {"database address",
         Plant::Nothing,
         "[database]\nurl=postgresql://db1,db2/vantrel\n",
         {},
         {},
         {},
         setup,
         kDone,
         {"the database address in database/url in @SETTINGS@ holds a comma outside double quotes, "
          "so it reads as a list"},
         {},
         1});
    // With the quotes the address arrives whole, and it is then refused for naming two servers.
    add("database: several servers, quoted", {"database address",
                                              Plant::Nothing,
                                              "[database]\nurl=\"postgresql://db1,db2/vantrel\"\n",
                                              {},
                                              {},
                                              {},
                                              setup,
                                              kDone,
                                              {"names several servers"},
                                              {},
                                              1});
    // The file might have named a workshop database, and the user must be told that this is
    // unknown. The calibration is sent all the same.
    add("database: a settings file that cannot be parsed",
        {"database address",
         Plant::Nothing,
         "[database\nurl=postgresql://db/vantrel\n",
         {},
         {},
         {},
         setup,
         kDone,
         {"the settings file @SETTINGS@ cannot be read, so whether it names a database is not "
          "known"},
         {},
         1});
    // Unlike the refused addresses above, here the bench's own journal cannot be written. The
    // request must then not be sent, so the frame count stays at its default of 0.
    add("database: the data folder on a full disk",
        {"database address",
         Plant::FullDisk,
         {},
         {},
         {},
         {},
         setup,
         kNotRecorded,
         {"Cause: database or disk is full", "Free space on the disk that holds the database"},
         {"Check the database"}});
    // The journal's file already exists, so the failure comes while using it and not while
    // creating it. The cause reads differently, and the message has to add that the disk is full.
    add("database: a journal on a disk that filled up",
        {"database address",
         Plant::FullDiskJournal,
         {},
         {},
         {},
         {},
         setup,
         kNotRecorded,
         {"Cause: disk I/O error (the disk that holds @DIR@/data/vantrel/vantrel.sqlite has no "
          "room left)",
          "Free space on the disk that holds the database"},
         {"Check the database"}});
}

// Writes the row's files, plants its obstacle, runs vantrel-cli once and then checks the exit
// code, stderr and the meter's log. The obstacle must be in place before the start, and the log is
// counted just before it.
void BadInputs::eachBadInputIsRefusedWithATrueMessageAndNothingIsSent()
{
    QFETCH(Row, row);
    // The number grows with each row, so no row meets settings or a journal left by another.
    const QString dir = m_rows.filePath(QStringLiteral("row-%1").arg(++m_rowNumber));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/data")));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/config/vantrel")));
    const QString settings = dir + QStringLiteral("/config/vantrel/vantrel.conf");
    if (!row.settings.isNull()) {
        QFile f(settings);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(expand(QString::fromUtf8(row.settings), dir).toUtf8());
    }
    if (!row.portsFile.isNull()) {
        QFile f(dir + QStringLiteral("/ports.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The mark is replaced in the bytes themselves. Going through QString, as the settings do,
        // could alter bytes that are not UTF-8.
        QByteArray bytes = row.portsFile;
        bytes.replace("@METER@", m_meter->linkPath().toUtf8());
        f.write(bytes);
    }

    // Declared before the switch because the rows that run as nobody attach their change of user
    // to it there.
    QProcess cli;
    const QString lock = lockfile::serialPortLockPath(m_meter->linkPath());
    const QByteArray device = QFile::encodeName(m_device);
    switch (row.plant) {
    case Plant::Nothing:
        break;
    case Plant::LockFifo:
        // Opening a pipe that has no writer blocks a plain reader, so a program that opened this
        // file would hang.
        QVERIFY(::mkfifo(QFile::encodeName(lock).constData(), 0666) == 0);
        m_planted.append(lock);
        break;
    case Plant::LockLink:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lock));
        m_planted.append(lock);
        break;
    case Plant::LockHuge: {
        QFile huge(lock);
        // Resizing sets the length without writing data, so the file takes up almost no disk
        // space.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(3) << 30));
        m_planted.append(lock);
        break;
    }
    case Plant::LockSpoofInTmp: {
        const QString spoof = QStringLiteral("/var/tmp/") + lockfile::fileName(m_meter->linkPath());
        QFile f(spoof);
        // The text is written out when f goes out of scope at the end of this case, well before
        // the program starts.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("1\n") == 2);
        m_planted.append(spoof);
        QVERIFY(spoof != lock); // not the one QSerialPort takes
        break;
    }
    case Plant::SettingsFolder:
        // Makes a folder of the very name the program will try to read as its settings file.
        QVERIFY(QDir().mkpath(settings));
        break;
    case Plant::FullDisk:
    case Plant::FullDiskJournal: {
        QStringList prefix;
        // Checked here so that cliCommand() can count on it. A machine that allows no mount skips
        // the row and does not fail it.
        if (!unshareWorks(prefix))
            QSKIP("this machine lets no test mount a disk of its own");
        if (row.plant == Plant::FullDiskJournal) {
            const QString made = dir + QStringLiteral("/made/vantrel.sqlite");
            {
                // The inner block closes the database before its file is copied, so the copy holds
                // a finished journal.
                records::Database journal(records::Location::sqliteFile(made));
                records::Fault fault;
                QVERIFY2(journal.open(fault), qPrintable(fault.cause));
            }
            // The copy lies beside the data folder and not in it, since the mount will cover that
            // folder. The script in cliCommand() looks for exactly this name.
            QVERIFY(QFile::copy(made, dir + QStringLiteral("/data.journal")));
        }
        break;
    }
    case Plant::RootOnlyDevice:
    case Plant::GroupDevice: {
        if (::geteuid() != 0)
            QSKIP("only root can run the program as another user and change the device");
        // The old state is read first and the device noted right after it, before anything is
        // changed. If one of the later checks fails, cleanup() can still put owner and mode back.
        QVERIFY(::stat(device.constData(), &m_deviceWas) == 0);
        m_restoreDevice = m_device;
        if (row.plant == Plant::GroupDevice) {
            // Mode 0660 lets in root and the group. The program runs as nobody with its extra
            // groups dropped, so it belongs to neither.
            QCOMPARE(::chown(device.constData(), 0, kDialout), 0);
            QCOMPARE(::chmod(device.constData(), 0660), 0);
        } else {
            QCOMPARE(::chown(device.constData(), 0, 0), 0);
            QCOMPARE(::chmod(device.constData(), 0600), 0);
            // A lock file planted by the user who runs the program, naming process 1.
            const QString spoof = QStringLiteral("/var/tmp/") + lockfile::fileName(m_device);
            QFile f(spoof);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("1\n") == 2);
            // Closing writes the text out before the file changes hands.
            f.close();
            QCOMPARE(::chown(QFile::encodeName(spoof).constData(), kNobody, kNobody), 0);
            m_planted.append(spoof);
        }
        // The program runs as nobody, in folders nobody may write.
        for (const QString& folder :
             {dir, dir + QStringLiteral("/data"), dir + QStringLiteral("/config"),
              dir + QStringLiteral("/config/vantrel")})
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
        // A temporary folder is created for its owner alone, and nobody has to pass through it to
        // reach the row's folder.
        QCOMPARE(::chmod(QFile::encodeName(m_rows.path()).constData(), 0755), 0);
        // A copy of the program where nobody may run it: the build folder may lie in a home
        // that only its owner can enter.
        QVERIFY(QFile::copy(QStringLiteral(VANTREL_CLI), dir + QStringLiteral("/vantrel-cli")));
        // Others need read and execute rights to run the copy; the owner also keeps the right to
        // write.
        QVERIFY(QFile::setPermissions(dir + QStringLiteral("/vantrel-cli"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                          QFile::ExeGroup));
        // Runs in the child between fork and exec, so this process stays root and can restore the
        // device later. The order counts: once setuid has given up root, the groups can no longer
        // be changed. Exit code 99 is one that no row expects, so a failure here fails the row.
        cli.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(99);
        });
        break;
    }
    case Plant::CommaLink:
        QVERIFY(QDir().mkpath(dir + QStringLiteral("/by-id")));
        // Leads to the meter's own link, so the path goes through two links before it reaches the
        // device.
        QVERIFY(QFile::link(m_meter->linkPath(), expand(QStringLiteral("@COMMA@"), dir)));
        break;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed before the row's variables are added below; the other way round, the row's own
    // values would be lost.
    for (const char* name : {"VANTREL_COM1", "VANTREL_COM2", "VANTREL_COM6", "VANTREL_DATABASE"})
        env.remove(QLatin1String(name));
    // This and the data folder keep the run away from the settings and journal of whoever runs the
    // test.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    // Names a file that does not exist, so the PostgreSQL client library cannot pick up a password
    // from the user's home.
    env.insert(QStringLiteral("PGPASSFILE"), dir + QStringLiteral("/no-pgpass"));
    for (const QString& variable : row.variables) {
        // Cut at the first equals sign, so a value may hold more of them.
        const qsizetype eq = variable.indexOf(QLatin1Char('='));
        env.insert(variable.left(eq), expand(variable.mid(eq + 1), dir));
    }
    cli.setProcessEnvironment(env);
    // This is the folder in which the meter's link is called "meter". It gives the rows with a
    // relative path something that the path would really find.
    cli.setWorkingDirectory(QFileInfo(m_meter->linkPath()).absolutePath());

    // Taken after the planting and before the start, so the difference at the end belongs to this
    // row alone.
    const qsizetype heardBefore = m_meter->frames(QStringLiteral("rx")).size();
    QString program;
    const QStringList args = cliCommand(row, dir, program);
    cli.start(program, args);
    QVERIFY(cli.waitForStarted(kRunMs));
    if (!row.input.isNull())
        cli.write(expand(QString::fromUtf8(row.input), dir).toUtf8());
    // Ends standard input, also for rows without any. A program that reads it meets the end and
    // does not wait for more.
    cli.closeWriteChannel();
    // A hang on a planted file ends the row here, as a failure.
    QVERIFY2(cli.waitForFinished(kRunMs), "the program did not finish");
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    // A crash must not pass as an exit code that happens to match.
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QVERIFY2(cli.exitCode() == row.code,
             qPrintable(QStringLiteral("exit %1, stderr: %2").arg(cli.exitCode()).arg(err)));
    // Both lists are expanded with the row's own folder, since the messages quote full paths.
    for (const QString& part : row.says)
        QVERIFY2(err.contains(expand(part, dir)), qPrintable(err));
    for (const QString& part : row.never)
        QVERIFY2(!err.contains(expand(part, dir)), qPrintable(err));
    // A run that ends well may keep a journal, so its file is looked for only after a refusal. In
    // the full-disk rows the program's data folder is a mount of its own namespace, and this
    // process sees the empty folder beneath it.
    if (row.code != kDone) {
        QVERIFY2(!err.contains(QChar(0x1B)), qPrintable(err));
        // A refused database is never replaced by a file of the program's own.
        QVERIFY(!QFile::exists(dir + QStringLiteral("/data/vantrel/vantrel.sqlite")));
    }
    // The meter's log: what it heard in this row.
    QCOMPARE(m_meter->frames(QStringLiteral("rx")).size() - heardBefore, qsizetype(row.frames));
}

void BadInputs::csvFieldsOfFreeTextNeverStartAFormula_data()
{
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("identityWritten");
    QTest::addColumn<QString>("typedWritten");
    // The identity gains a leading apostrophe, which makes a spreadsheet take the field as text.
    // The typed number starts with a minus sign and must still come through unchanged.
    QTest::newRow("a formula as the identity, a typed negative number") << "=cmd|' /C calc'!A0"
                                                                        << "-0.25"
                                                                        << "'=cmd|' /C calc'!A0"
                                                                        << "-0.25";
    QTest::newRow("an at sign") << "@SUM(A1:A9)"
                                << "0.5"
                                << "'@SUM(A1:A9)"
                                << "0.5";
    // Both values begin with a plus sign, but only the one that is a number as a whole stays as it
    // is.
    QTest::newRow("a plus sign that is no number") << "+B-7+"
                                                   << "+0.5"
                                                   << "'+B-7+"
                                                   << "+0.5";
    // A number may lack the digit before its point: "-.5" must not gain an apostrophe.
    QTest::newRow("an identity that is a number") << "-17"
                                                  << "-.5"
                                                  << "-17"
                                                  << "-.5";
}

void BadInputs::csvFieldsOfFreeTextNeverStartAFormula()
{
    QFETCH(QString, identity);
    QFETCH(QString, error);
    QFETCH(QString, identityWritten);
    QFETCH(QString, typedWritten);
    const QString dir = m_rows.filePath(QStringLiteral("csv-%1").arg(++m_rowNumber));
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VANTREL_DATABASE"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    cli.setProcessEnvironment(env);
    // The identity follows the first equals sign after the path, so the one that starts with '='
    // makes two in a row. The arguments go straight to the program, so its quotes and bar need no
    // escaping.
    cli.start(QStringLiteral(VANTREL_CLI),
              {QStringLiteral("calibrate"), QStringLiteral("apparent-power"),
               QStringLiteral("--port"), m_meter->linkPath() + QLatin1Char('=') + identity,
               QStringLiteral("--phase"), QStringLiteral("A"), QStringLiteral("--region"),
               QStringLiteral("1"), QStringLiteral("--error"), error});
    QVERIFY(cli.waitForFinished(kRunMs));
    QVERIFY2(cli.exitCode() == kDone, cli.readAllStandardError().constData());

    // The journal as the window exports it, read back by a reader of its own.
    records::Database database(
        records::Location::sqliteFile(dir + QStringLiteral("/data/vantrel/vantrel.sqlite")));
    QByteArray bytes;
    QBuffer out(&bytes);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QString problem;
    // The export runs in this process on the file that the program has just written, so the test
    // covers the journal and the export together.
    QVERIFY2(records::exportJournalCsv(database, {}, out, problem), qPrintable(problem));
    const std::optional<QList<QStringList>> rows = test::readCsv(bytes);
    QVERIFY(rows && rows->size() == 4); // the header and three requests
    const QStringList header = rows->first();
    // The columns are found by their names, so a change of column order does not break the test.
    const qsizetype board = header.indexOf(QStringLiteral("board_identity"));
    const qsizetype typed = header.indexOf(QStringLiteral("typed_text"));
    QVERIFY(board >= 0 && typed >= 0);
    QStringList typedTexts;
    // Row 0 is the header.
    for (qsizetype i = 1; i < rows->size(); ++i) {
        QCOMPARE(rows->at(i).at(board), identityWritten);
        typedTexts.append(rows->at(i).at(typed));
        // Each field of the row is looked at, so a free-text column other than the two named ones
        // is covered as well.
        for (const QString& field : rows->at(i)) {
            // A field that begins with + or - passes only if it equals one of the two values
            // expected as written: "-0.25" passes in the first row, and "-0.25x" would not. The
            // signs =, @, tab and carriage return are refused outright.
            const bool formula = field.startsWith(u'=') || field.startsWith(u'@') ||
                                 field.startsWith(u'\t') || field.startsWith(u'\r') ||
                                 ((field.startsWith(u'+') || field.startsWith(u'-')) &&
                                  field != typedWritten && field != identityWritten);
            QVERIFY2(!formula, qPrintable(field));
        }
    }
    // The typed text need not stand in each of the three requests, so one that holds it is enough.
    QVERIFY2(typedTexts.contains(typedWritten), qPrintable(typedTexts.join(u'|')));
}

void BadInputs::aByIdNameWithACommaChosenInPortSettingsWorksAfterARestart()
{
    QTemporaryDir home;
    // The windows of this test live in this process, so the variable is set here and not in a
    // child's environment. The other window test sets its own before making a window.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("by-id"))));
    const QString byId = home.filePath(QStringLiteral("by-id/usb-ACME_Bench,_Rig_7-if00-port0"));
    QVERIFY(QFile::link(m_meter->linkPath(), byId));
    {
        QSerialPortLine line;
        FakePrompts prompts;
        NoJournalGate gate;
        MainWindow window(line, prompts, gate);
        window.findChild<QAction*>(QStringLiteral("PORT_SETTINGS"))->trigger();
        // The dialog is looked up after the action has returned, so it must be open without
        // blocking the test.
        auto* dialog = window.findChild<ui::PortSettingsDialog*>(QStringLiteral("PortSettings"));
        QVERIFY(dialog != nullptr);
        dialog->deviceBox(1)->setEditText(byId);
        dialog->accept();
        // No prompt may appear on accept, so the name with a comma was taken without complaint.
        QVERIFY2(prompts.shown().isEmpty(), qPrintable(prompts.texts().join(u'|')));
    }

    // The program starts again and reads the name back exactly.
    const qsizetype heardBefore = m_meter->frames(QStringLiteral("rx")).size();
    // A new line and a new window stand for the second start. The first pair is gone with its
    // block, so the name has to come from what was stored. The line, prompts and gate are declared
    // before the window and so outlive it.
    QSerialPortLine line;
    FakePrompts prompts;
    NoJournalGate gate;
    MainWindow window(line, prompts, gate);
    window.findChild<QAction*>(QStringLiteral("CO1"))->trigger();
    QVERIFY2(line.isOpen(), qPrintable(prompts.texts().join(u'|')));
    // The stored name must return unchanged, comma included, and not as the device that the links
    // lead to.
    QCOMPARE(line.devicePath(), byId);
    window.findChild<QAction*>(QStringLiteral("LCOM"))->trigger();
    // The frame travels while the event loop runs, and another process writes the log, so the
    // count is polled for up to five seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_meter->frames(QStringLiteral("rx")).size() - heardBefore,
                              qsizetype(1), 5000);
    QCOMPARE(m_meter->frames(QStringLiteral("rx")).last(), QStringLiteral("FF 00 41 00 41 E0"));
    // Releases the port, since the next test opens the same meter.
    line.close();
}

void BadInputs::aBrokenSettingsFileStopsCom1WithABoxThatSaysHowToFixIt()
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    const QString file = home.filePath(QStringLiteral("config/vantrel/vantrel.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        // The block closes the file, so its text is on disk before the window reads the settings.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The header lacks its closing bracket, while the line below it names a working device. If
        // COM1 opened, the broken file would have been used.
        f.write("[ports\nCOM1=" + m_meter->linkPath().toUtf8() + '\n');
    }
    const qsizetype heardBefore = m_meter->frames(QStringLiteral("rx")).size();
    QSerialPortLine line;
    FakePrompts prompts;
    NoJournalGate gate;
    MainWindow window(line, prompts, gate);
    window.findChild<QAction*>(QStringLiteral("CO1"))->trigger();
    QVERIFY(!line.isOpen());
    // The panel shows the chosen entry even though nothing was opened.
    QCOMPARE(window.status().text(StatusPanels::Port), QStringLiteral("COM1"));
    QCOMPARE(prompts.shown().size(), 1);
    // Taking the box also empties the list, so the check after the link test can demand exactly
    // one text.
    const FakePrompts::Shown box = prompts.take().first();
    QCOMPARE(box.title, QStringLiteral("Error Message"));
    QCOMPARE(box.text, QStringLiteral("Serial Port Failure"));
    QVERIFY2(box.detail.startsWith(QStringLiteral("COM1 opens nothing: the settings file ") + file +
                                   QStringLiteral(" cannot be used (it is not in the INI format")),
             qPrintable(box.detail));
    QVERIFY2(box.detail.contains(QLatin1String("Correct the file or remove it")),
             qPrintable(box.detail));
    // The link check is refused as with any port that is not open; the meter hears nothing.
    window.findChild<QAction*>(QStringLiteral("LCOM"))->trigger();
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("Open RS232 Port firstly!")});
    prompts.take();

    // As the box says: the file is removed, the device chosen again in Port Settings, and the
    // checked entry opens at once.
    QVERIFY(QFile::remove(file));
    // The same window goes on without a restart, so it must read the settings afresh after the
    // file is gone.
    window.findChild<QAction*>(QStringLiteral("PORT_SETTINGS"))->trigger();
    auto* dialog = window.findChild<ui::PortSettingsDialog*>(QStringLiteral("PortSettings"));
    QVERIFY(dialog != nullptr);
    dialog->deviceBox(1)->setEditText(m_meter->linkPath());
    dialog->accept();
    // Nobody triggers COM1 again: accepting the dialog has to open the entry that was already
    // chosen.
    QVERIFY2(line.isOpen(), qPrintable(prompts.texts().join(u'|')));
    // Opening the port sends nothing by itself. The frame counted next therefore comes from the
    // link check.
    QCOMPARE(m_meter->frames(QStringLiteral("rx")).size(), heardBefore);
    window.findChild<QAction*>(QStringLiteral("LCOM"))->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_meter->frames(QStringLiteral("rx")).size() - heardBefore,
                              qsizetype(1), 5000);
    line.close();
}

// The window tests need a full application object, so this program cannot use the main function
// without a GUI.
QTEST_MAIN(BadInputs)
#include "tst_badinputs.moc"
