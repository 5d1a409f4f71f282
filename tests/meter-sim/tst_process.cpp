// The built simulator as a program: its pseudo-terminal, link, log, signals and hangup.

#include "link/requests.h"
#include "metermodel.h"
#include "simtesthelpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace vantrel;
using namespace vantrel::sim::test;

namespace {

// Limits one wait, not a whole test: the loops below start a new five seconds whenever a signal
// arrives.
constexpr int kWaitMs = 5000;

// The simulator started as a child process.
class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments)
    {
        // The path comes from the build as a string literal, which QStringLiteral requires.
        m_process.setProgram(QStringLiteral(VANTREL_METERSIM_EXE));
        m_process.setArguments(arguments);
        // Returns before the program is up. Tests synchronise by reading its first line or waiting
        // for its exit.
        m_process.start();
    }
    ~SimProcess()
    {
        // A test that fails early leaves the child running. It is killed and waited for here, so
        // that it does not outlive the test and is gone before its QProcess is destroyed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

    // The next line it writes on stdout, empty if none comes.
    QString nextLine()
    {
        // The spy exists before the buffer is checked, so output that arrives during a wait is
        // noticed. The wait also runs the event loop that QProcess needs to collect output.
        QSignalSpy output(&m_process, &QProcess::readyReadStandardOutput);
        while (!m_process.canReadLine())
            if (!output.wait(kWaitMs))
                return {};
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }

    // Waits until stderr holds `text`; returns all of stderr so far.
    QString waitForStderr(const QString& text)
    {
        QSignalSpy errors(&m_process, &QProcess::readyReadStandardError);
        // Takes what is already buffered first, since no new signal would announce it. If the text
        // does not come in time, the caller gets what there is and can print it.
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        while (!m_stderr.contains(text) && errors.wait(kWaitMs))
            m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_stderr;
    }

    // The child must still be running, because QProcess gives 0 as the ID of a process that is
    // not.
    void signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }

    bool waitForExit()
    {
        // A child that has already been seen to end emits no second finished signal, so waiting
        // for one would run into the timeout.
        if (m_process.state() == QProcess::NotRunning)
            return true;
        QSignalSpy finished(&m_process, &QProcess::finished);
        return finished.wait(kWaitMs);
    }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QString allStderr()
    {
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_stderr;
    }

private:
    QProcess m_process;
    // Reading stderr empties QProcess's buffer, so the text is gathered here. What waitForStderr()
    // consumed is thus still part of what allStderr() returns later.
    QString m_stderr;
};

// The program's end of the line, opened the way a serial port is: raw, no controlling terminal.
class SlaveLine {
public:
    explicit SlaveLine(const QString& path)
    {
        // O_NOCTTY keeps the line from becoming the test's controlling terminal, O_NONBLOCK lets
        // drain() read until nothing is left, and O_CLOEXEC keeps child processes from inheriting
        // the descriptor and holding the line open.
        m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            return;
        // In its default mode a terminal echoes input, collects it into lines and acts on control
        // characters. Raw mode turns this off, so frame bytes pass unchanged.
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    }
    ~SlaveLine() { close(); }

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    void close()
    {
        // The notifier goes first, as it must not watch a closed descriptor. Setting m_fd to -1
        // afterwards lets the destructor run after an explicit close().
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool write(const QByteArray& bytes)
    {
        // A partial write counts as a failure, and so does a line that is not open, for which
        // write returns -1.
        return ::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // Reads until `count` bytes came, waiting on the line's notifications.
    QByteArray read(qsizetype count)
    {
        QSignalSpy readable(m_notifier.get(), &QSocketNotifier::activated);
        // Bytes that came before this call are taken at once. The result may hold more than count
        // bytes, since drain() takes whatever is there, or fewer after a timeout or hangup, so
        // callers check the size.
        drain();
        while (m_received.size() < count && !m_hungUp && readable.wait(kWaitMs))
            drain();
        return std::exchange(m_received, {});
    }
    QByteArray exchange(const QByteArray& request, qsizetype replyLength)
    {
        // A failed write gives an empty reply, which then fails the caller's length check.
        return write(request) ? read(replyLength) : QByteArray();
    }

    // Waits until reading reports the far end gone.
    bool waitForHangup()
    {
        QSignalSpy readable(m_notifier.get(), &QSocketNotifier::activated);
        // Bytes that arrive before the hangup stay in m_received, where a later read() would
        // return them.
        drain();
        while (!m_hungUp && readable.wait(kWaitMs))
            drain();
        return m_hungUp;
    }

private:
    void drain()
    {
        char buffer[512];
        // Reads until the line has nothing more to give, so a reply longer than the buffer or one
        // that came in pieces ends up in one array.
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                m_received.append(buffer, static_cast<qsizetype>(n));
                continue;
            }
            // End of file and EIO both mean that the far end is gone. Other errors, such as EAGAIN
            // when no data is waiting, just end this round.
            if (n == 0 || errno == EIO) {
                m_hungUp = true;
                // A hung-up descriptor stays readable, so an enabled notifier would fire without
                // end.
                m_notifier->setEnabled(false);
            }
            return;
        }
    }

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_received;
    // Set once and not reset, so read() stops waiting for the rest of this object's life.
    bool m_hungUp = false;
};

bool isGoodReply(const QByteArray& reply, char letter, qsizetype length)
{
    // Comes first because the checks below index up to length - 1.
    if (reply.size() != length)
        return false;
    std::uint8_t checksum = 0;
    // XOR over the bytes before the checksum, including the FF: for FF 00 42 00 it is BD. The
    // fourth byte is otherwise not judged here.
    for (qsizetype i = 0; i < length - 2; ++i)
        checksum ^= static_cast<std::uint8_t>(reply[i]);
    // A reply carries the request's letter plus one, so 'A' (41) is answered with 42.
    return static_cast<std::uint8_t>(reply[0]) == 0xFF && reply[1] == 0 && reply[2] == letter + 1 &&
           static_cast<std::uint8_t>(reply[length - 2]) == checksum &&
           static_cast<std::uint8_t>(reply[length - 1]) == 0xE0;
}

QString countsLine(int badChecksum, int strayByte, int hangup, int replies, int requests)
{
    // Fault kinds that these tests do not provoke are fixed at 0, so an unexpected one changes the
    // line and fails the comparison.
    return QStringLiteral("faults no-reply=0 bad-checksum=%1 stray-byte=%2 late=0 split=0 "
                          "hangup=%3 replies=%4 requests=%5")
        .arg(badChecksum)
        .arg(strayByte)
        .arg(hangup)
        .arg(replies)
        .arg(requests);
}

} // namespace

// Each test starts a simulator of its own, so lines, calibration and counts do not carry over from
// one test to the next.
class ProcessTest : public QObject {
    Q_OBJECT
private slots:
    void answersRequestsOverThePseudoTerminal_data();
    void answersRequestsOverThePseudoTerminal();
    void keepsAnsweringWhenThePortIsClosedAndOpenedAgain();
    void freesAPortThatAnEndedProgramLeftExclusive();
    void pacesRepliesAtTheLineRate();
    void placesItsLinkAndRemovesItWhenTerminated();
    void refusesToReplaceAFileThatIsNotALink();
    void logsEveryFrameAndCalibrationChange();
    void calibrationShowsTheTypedValueInTheNextPoll_data();
    void calibrationShowsTheTypedValueInTheNextPoll();
    void reportsFaultCountsWhenAsked();
    void hangsUpAfterTheGivenNumberOfReplies();
    void opensANewLineAfterTheHangupWhenAsked();
};

void ProcessTest::answersRequestsOverThePseudoTerminal_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("length");
    QTest::newRow("link check") << hex("FF 00 41 00 41 E0") << 6;
    QTest::newRow("basic parameters") << hex("FF 00 42 00 42 E0") << 104;
    QTest::newRow("phase C harmonics") << hex("FF 00 45 00 45 E0") << 132;
    QTest::newRow("working mode") << hex("FF 00 68 02 01 00 6B E0") << 6;
}

void ProcessTest::answersRequestsOverThePseudoTerminal()
{
    QFETCH(QByteArray, request);
    QFETCH(int, length);

    SimProcess sim({QStringLiteral("--quiet")});
    // The first line on stdout is the path of the terminal to open.
    const QString path = sim.nextLine();
    QVERIFY2(path.startsWith(QLatin1String("/dev/")), qPrintable(path));
    SlaveLine line(path);
    QVERIFY(line.isOpen());
    // Byte 2 of the request is its letter, from which the expected reply letter follows.
    QVERIFY(isGoodReply(line.exchange(request, length), request[2], length));
}

void ProcessTest::keepsAnsweringWhenThePortIsClosedAndOpenedAgain()
{
    SimProcess sim({QStringLiteral("--quiet")});
    const QString path = sim.nextLine();
    // The line is closed at the end of each round, so the simulator repeatedly sees its terminal
    // without a user and has to keep it usable.
    for (int round = 0; round < 3; ++round) {
        SlaveLine line(path);
        QVERIFY(line.isOpen());
        QCOMPARE(line.exchange(hex("FF 00 41 00 41 E0"), 6), hex("FF 00 42 00 BD E0"));
    }
    // The program's own kind of port, which also makes the device exclusive while open.
    for (int round = 0; round < 2; ++round) {
        QSerialPort port;
        port.setPortName(path);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        port.setBaudRate(QSerialPort::Baud19200);
        port.write(hex("FF 00 46 00 46 E0"));
        QSignalSpy readyRead(&port, &QSerialPort::readyRead);
        QByteArray reply;
        // A reply may arrive in several pieces, so they are collected until the frame's 30 bytes
        // are complete.
        while (reply.size() < 30 && readyRead.wait(kWaitMs))
            reply += port.readAll();
        QVERIFY(isGoodReply(reply, 'F', 30));
        port.close();
    }
}

void ProcessTest::freesAPortThatAnEndedProgramLeftExclusive()
{
    SimProcess sim({QStringLiteral("--quiet")});
    const QString path = sim.nextLine();
    {
        SlaveLine crashed(path);
        QVERIFY(crashed.isOpen());
        QCOMPARE(::ioctl(crashed.fd(), TIOCEXCL), 0);
    } // closed without TIOCNXCL, as by a program that ended abruptly
    const auto exclusive = [&path] {
        SlaveLine probe(path);
        int flag = 1;
        // An exclusive terminal refuses an ordinary user with EBUSY but admits a privileged one,
        // so a successful open is not enough and the flag is queried too. A failed query counts as
        // exclusive.
        return !probe.isOpen() || ::ioctl(probe.fd(), TIOCGEXCL, &flag) != 0 || flag != 0;
    };
    // The simulator clears the flag in its own time, so the probe is repeated until it succeeds or
    // the time is up.
    QTRY_VERIFY_WITH_TIMEOUT(!exclusive(), kWaitMs);
}

void ProcessTest::pacesRepliesAtTheLineRate()
{
    SimProcess sim({QStringLiteral("--quiet")});
    SlaveLine line(sim.nextLine());
    QElapsedTimer elapsed;
    // Started before the request is written, so the measured time includes the whole reply.
    elapsed.start();
    const QByteArray reply = line.exchange(hex("FF 00 43 00 43 E0"), 132);
    // 132 bytes of 10 bits at 19200 baud cannot arrive in less than 68.75 ms.
    QVERIFY(isGoodReply(reply, 'C', 132));
    // elapsed() gives whole milliseconds, so 68.75 ms may read as 68.
    QVERIFY2(elapsed.elapsed() >= 68, qPrintable(QString::number(elapsed.elapsed())));
}

void ProcessTest::placesItsLinkAndRemovesItWhenTerminated()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    // A link left behind by a meter that was killed.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), link));

    SimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--link"), link});
    const QString path = sim.nextLine();
    // The link named a target that does not exist; it must now lead to the new terminal.
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);
    {
        SlaveLine line(link);
        QVERIFY(isGoodReply(line.exchange(hex("FF 00 49 00 49 E0"), 54), 'I', 54));
    }
    sim.signal(SIGTERM);
    QVERIFY(sim.waitForExit());
    // A child killed by an unhandled SIGTERM would be reported as CrashExit, so this shows that
    // the signal is caught and the program ends by itself.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    // Both checks are needed: exists() follows the link and is false for a dangling one too, while
    // isSymLink() looks at the link itself.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link));
    QVERIFY2(sim.allStderr().contains(countsLine(0, 0, 0, 1, 1)), qPrintable(sim.allStderr()));
}

void ProcessTest::refusesToReplaceAFileThatIsNotALink()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    SimProcess sim({QStringLiteral("--link"), path});
    QVERIFY(sim.waitForExit());
    QCOMPARE(sim.exitCode(), 1);
    QVERIFY(sim.allStderr().contains(QLatin1String("not a link")));
    // The refusal must leave the file's content as it was, not just its name.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void ProcessTest::logsEveryFrameAndCalibrationChange()
{
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("meter.log"));
    SimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--log"), logFile});
    {
        SlaveLine line(sim.nextLine());
        // The leading 12 belongs to no frame. It must be skipped and logged as junk without
        // spoiling the poll behind it.
        QVERIFY(isGoodReply(line.exchange(hex("12 FF 00 42 00 42 E0"), 104), 'B', 104));
        QVERIFY(isGoodReply(line.exchange(request('b', hex("01 02 01"), 221.0), 6), 'b', 6));
    }
    // The program is ended before the log is read, so the file is complete by then.
    sim.signal(SIGTERM);
    QVERIFY(sim.waitForExit());

    QFile log(logFile);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromLocal8Bit(log.readAll()).split('\n');
    const auto has = [&lines](const QString& prefix) {
        return std::any_of(lines.begin(), lines.end(),
                           [&prefix](const QString& l) { return l.startsWith(prefix); });
    };
    QVERIFY(has(QStringLiteral("rx junk 12")));
    QVERIFY(has(QStringLiteral("rx FF 00 42 00 42 E0")));
    QVERIFY(has(QStringLiteral("tx FF 00 43 00 ")));
    // Built again from the same arguments as the frame sent above; the log writes bytes as
    // upper-case hex with spaces.
    const QByteArray calibration = request('b', hex("01 02 01"), 221.0);
    QVERIFY(has(QStringLiteral("rx ") + QString::fromLatin1(calibration.toHex(' ').toUpper())));
    QVERIFY(has(QStringLiteral("note done: voltage gain phase A := ")));
    // The reply to 'b' (62) has letter 63 and checksum FF^63 = 9C.
    QVERIFY(has(QStringLiteral("tx FF 00 63 00 9C E0")));
    QVERIFY(has(QStringLiteral("state voltage gain=")));
    // How far the meter reads off its source, at the start and after the change.
    for (const char phase : {'A', 'B', 'C'}) {
        const QString accuracy = QStringLiteral("accuracy %1 region 6: voltage ").arg(phase);
        QCOMPARE(std::count_if(lines.begin(), lines.end(),
                               [&accuracy](const QString& l) { return l.startsWith(accuracy); }),
                 2);
    }
    QVERIFY(has(QStringLiteral("faults ")));
    // --quiet keeps the frames off stderr; the counts are still reported there.
    const QString stderrText = sim.allStderr();
    QVERIFY(!stderrText.contains(QLatin1String("rx ")));
    // Two replies to two requests: the junk byte is counted neither as a request nor as a fault.
    QVERIFY(stderrText.contains(countsLine(0, 0, 0, 2, 2)));
}

void ProcessTest::calibrationShowsTheTypedValueInTheNextPoll_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("channel"); // 1 voltage, 0 current
    QTest::addColumn<double>("standard");
    QTest::addColumn<bool>("atTheSource"); // the value a reference reads off the source

    QTest::newRow("phase A voltage at the source's 220 V") << 1 << 1 << 220.0 << true;
    QTest::newRow("phase B voltage at 231.5 V") << 2 << 1 << 231.5 << false;
    QTest::newRow("phase C current at the source's 3.6 A") << 3 << 0 << 3.6 << true;
}

// The meter as scripts/run starts it (a wandering source, errors of its own) on its line:
// before calibration it reads off the source by more than the wander, and the poll after a
// current/voltage calibration shows the value typed, within the wander.
void ProcessTest::calibrationShowsTheTypedValueInTheNextPoll()
{
    QFETCH(int, phase);
    QFETCH(int, channel);
    QFETCH(double, standard);
    QFETCH(bool, atTheSource);

    SimProcess sim({QStringLiteral("--quiet")});
    SlaveLine line(sim.nextLine());
    QVERIFY(line.isOpen());
    // Phases are numbered from 1 in the request but from 0 in the reply offsets.
    const qsizetype field = channel == 1 ? voltageOffset(phase - 1) : currentOffset(phase - 1);
    // Between two polls the source moves by at most twice its wander.
    const double wander = 2.01 * sim::kWander * standard;
    const QByteArray poll = hex("FF 00 42 00 42 E0");

    const QByteArray before = line.exchange(poll, 104);
    QVERIFY(isGoodReply(before, 'B', 104));
    // Checked only where the standard equals the source's setting. There the deviation is the
    // meter's own error, while at 231.5 V it would mostly be the distance from the source.
    if (atTheSource)
        QVERIFY2(std::abs(floatAt(before, field) - standard) > wander,
                 qPrintable(QString::number(floatAt(before, field), 'g', 9)));

    const auto typed = EncodeMeterFloat(standard);
    QVERIFY(typed);
    const Request r = requests::standardValue(static_cast<std::int16_t>(phase), 2,
                                              static_cast<std::int16_t>(channel), *typed);
    const QByteArray done = line.exchange(buildRequestFrame(r.letter, r.payload), 6);
    QVERIFY(isGoodReply(done, 'b', 6));
    // isGoodReply() does not look at this byte, so a refusal in a well-formed frame would
    // otherwise pass.
    QCOMPARE(static_cast<int>(done[3]), 0); // accepted

    const QByteArray after = line.exchange(poll, 104);
    QVERIFY(isGoodReply(after, 'B', 104));
    QVERIFY2(std::abs(floatAt(after, field) - standard) <= wander,
             qPrintable(QString::number(floatAt(after, field), 'g', 9)));
}

void ProcessTest::reportsFaultCountsWhenAsked()
{
    SimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--bad-checksum"),
                    QStringLiteral("count:1"), QStringLiteral("--stray-byte"),
                    QStringLiteral("count:1")});
    SlaveLine line(sim.nextLine());
    // Seven bytes are awaited: the six of the reply and the stray one after it.
    const QByteArray reply = line.exchange(hex("FF 00 41 00 41 E0"), 7);
    QCOMPARE(reply.size(), 7);
    QCOMPARE(reply.left(3), hex("FF 00 42"));
    // BD would be the right checksum for this reply, so anything else shows the fault was applied.
    QVERIFY(static_cast<std::uint8_t>(reply[4]) != 0xBD);
    QCOMPARE(static_cast<std::uint8_t>(reply[5]), 0xE0);

    sim.signal(SIGUSR1);
    // The signal asks for the counts without ending the program, so they are awaited on stderr.
    // The same line is then looked for in the text returned, since a timeout returns too.
    QVERIFY(sim.waitForStderr(countsLine(1, 1, 0, 1, 1)).contains(countsLine(1, 1, 0, 1, 1)));
    // Still running, and the counts were one-shot.
    QCOMPARE(line.exchange(hex("FF 00 41 00 41 E0"), 6), hex("FF 00 42 00 BD E0"));
}

void ProcessTest::hangsUpAfterTheGivenNumberOfReplies()
{
    SimProcess sim(
        {QStringLiteral("--quiet"), QStringLiteral("--hangup-after"), QStringLiteral("2")});
    SlaveLine line(sim.nextLine());
    QVERIFY(isGoodReply(line.exchange(hex("FF 00 41 00 41 E0"), 6), 'A', 6));
    QVERIFY(isGoodReply(line.exchange(hex("FF 00 47 00 47 E0"), 42), 'G', 42));
    // The third request is written without reading a reply, because the line is due to hang up
    // after two.
    QVERIFY(line.write(hex("FF 00 42 00 42 E0")));
    QVERIFY(line.waitForHangup());
    QVERIFY(sim.waitForExit());
    QCOMPARE(sim.exitCode(), 0);
    // The third request is counted although it got no reply, hence 2 replies to 3 requests.
    QVERIFY2(sim.allStderr().contains(countsLine(0, 0, 1, 2, 3)), qPrintable(sim.allStderr()));
}

void ProcessTest::opensANewLineAfterTheHangupWhenAsked()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("meter"));
    SimProcess sim({QStringLiteral("--quiet"), QStringLiteral("--hangup-after"),
                    QStringLiteral("1"), QStringLiteral("--after-hangup"),
                    QStringLiteral("new-pty"), QStringLiteral("--link"), link});
    QVERIFY(sim.nextLine().startsWith(QLatin1String("/dev/")));
    {
        SlaveLine line(link);
        QVERIFY(isGoodReply(line.exchange(hex("FF 00 41 00 41 E0"), 6), 'A', 6));
        // No further request is sent here: the hangup must follow from the single reply.
        QVERIFY(line.waitForHangup());
    }
    // The new terminal is announced on stdout like the first one, so reading this line also waits
    // until it is there.
    const QString second = sim.nextLine();
    QVERIFY(second.startsWith(QLatin1String("/dev/")));
    // The link must have moved to the new terminal, so a program that opens the link again reaches
    // it.
    QCOMPARE(QFileInfo(link).symLinkTarget(), second);
    SlaveLine again(link);
    QVERIFY(isGoodReply(again.exchange(hex("FF 00 42 00 42 E0"), 104), 'B', 104));
    // The line is hung up once only.
    QVERIFY(isGoodReply(again.exchange(hex("FF 00 41 00 41 E0"), 6), 'A', 6));
}

QTEST_GUILESS_MAIN(ProcessTest)
#include "tst_process.moc"
