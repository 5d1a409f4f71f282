// Lock files of serial ports, which live in folders anyone may write to: read only as far as is
// safe, believed only when they add up, and never let near QSerialPort when they would hang it.

#include "link/lockfile.h"
#include "link/openfailure.h"
#include "link/qserialportline.h"
#include "pty.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vantrel;

namespace {

// Serves as both user and group id in the lchown call, so that a planted file belongs to someone
// other than the process it names.
constexpr unsigned kNobody = 65534;

// The test tables carry these values as int columns and the tests cast them back with Make(how),
// which avoids registering the enum as a Qt metatype.
enum class Make { Nothing, Text, Fifo, LinkToText, LinkToFifo, Folder, Sparse, Socket };

// Makes `path` as `how` says; `text` is the contents of a text file.
bool make(const QString& path, Make how, const QByteArray& text = {})
{
    // mkfifo and bind take raw bytes rather than a QString, so the name is encoded the way QFile
    // itself would encode it.
    const QByteArray p = QFile::encodeName(path);
    switch (how) {
    case Make::Nothing:
        return true;
    case Make::Text: {
        QFile f(path);
        // Comparing the count catches a short write; an empty `text` passes as 0 == 0. The
        // buffered bytes reach the disk when `f` is destroyed on return, before the caller looks
        // at the file.
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    case Make::Fifo:
        // mkfifo fails when the name is taken, so something left at this path makes the test fail
        // instead of being used as the pipe.
        return ::mkfifo(p.constData(), 0666) == 0;
    case Make::LinkToText:
        // The target is made first, under a name that removeMade can work out again from `path`
        // alone.
        return make(path + QStringLiteral(".target"), Make::Text, text) &&
               QFile::link(path + QStringLiteral(".target"), path);
    case Make::LinkToFifo:
        return make(path + QStringLiteral(".target"), Make::Fifo) &&
               QFile::link(path + QStringLiteral(".target"), path);
    case Make::Folder:
        return QDir().mkpath(path);
    case Make::Sparse: {
        QFile f(path);
        // The cast comes before the shift because 3 << 30 is 3221225472, more than a 32-bit int
        // holds. Only the length is set and nothing is written, so a file system with sparse files
        // spends almost no space on it.
        return f.open(QIODevice::WriteOnly) && f.resize(qint64(3) << 30);
    }
    case Make::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The comparison is >= and not > so that one byte of sun_path stays zero and ends the
        // name. A long temporary folder name can reach this limit, and the test then fails here
        // rather than binding a shortened path.
        if (fd < 0 || p.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::copy(p.begin(), p.end(), address.sun_path);
        // bind is what creates the socket's entry in the folder. The entry outlives the closed
        // descriptor, so a socket is still found at the path afterwards.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    }
    // Reached only by a value that is no enumerator, which a cast from int could produce.
    return false;
}

// Undoes make() for whatever kind stands at `path`. Results are ignored, so a path that is already
// gone does no harm; the open test relies on this, since cleanup() visits a path it has removed
// itself.
void removeMade(const QString& path)
{
    // Only the two link kinds have a target; for the others this finds nothing to remove.
    QFile::remove(path + QStringLiteral(".target"));
    // isDir() follows links, so without the second condition a link to a folder would have that
    // folder's contents deleted. Everything else, pipes and sockets included, goes through unlink,
    // which removes a link and not what it leads to.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        ::unlink(QFile::encodeName(path).constData());
}

// A process id that ran a moment ago and runs no more.
qint64 endedProcess()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    if (!p.waitForFinished(10000))
        return 0;
    return p.processId() != 0 ? p.processId() : 0;
}

} // namespace

// Apart from the parser test, each test plants one file per row with make(), notes its path in
// m_planted and compares what the lockfile functions or the serial line say about it.
class LockFilesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void aProcessIdIsAPlainDecimalInRange_data();
    void aProcessIdIsAPlainDecimalInRange();
    void onlyARegularFileIsOpenedAndOnlyItsStartIsRead_data();
    void onlyARegularFileIsOpenedAndOnlyItsStartIsRead();
    void aHolderIsBelievedOnlyWhenItRunsAndOwnsTheFile_data();
    void aHolderIsBelievedOnlyWhenItRunsAndOwnsTheFile();
    void aLockFileThatWouldHangTheOpenIsNamedAndThePortLeftClosed_data();
    void aLockFileThatWouldHangTheOpenIsNamedAndThePortLeftClosed();

private:
    // Holds the device names and the files of the read test; the folder is deleted along with the
    // test object.
    QTemporaryDir m_dir;
    // Paths still to be removed. Some lie outside m_dir, in /var/tmp or the lock folder in use,
    // where deleting the temporary folder would not reach them.
    QStringList m_planted;
};

void LockFilesTest::initTestCase()
{
    // Qt Test runs none of the tests when initTestCase fails, so the tests may use m_dir without
    // checking it again.
    QVERIFY(m_dir.isValid());
}

// Qt Test calls this after each row, failed rows included. The rows of the read test all use the
// same name, so a file left behind would make the next row's make() fail or work on the wrong kind
// of file.
void LockFilesTest::cleanup()
{
    // as_const keeps the range loop from detaching the shared list.
    for (const QString& path : std::as_const(m_planted))
        removeMade(path);
    m_planted.clear();
}

void LockFilesTest::aProcessIdIsAPlainDecimalInRange_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("pid"); // 0: refused

    QTest::newRow("Qt's lock file") << QByteArray("4242\nvantrel\nbench-3\n") << qint64(4242);
    QTest::newRow("padded as older tools write it") << QByteArray("      4242\n") << qint64(4242);
    QTest::newRow("a carriage return") << QByteArray("4242\r\n") << qint64(4242);
    QTest::newRow("no line end in a short file") << QByteArray("4242") << qint64(4242);
    QTest::newRow("leading zeros") << QByteArray("0004242\n") << qint64(4242);
    // 2147483647 is 2^31 - 1, the largest signed 32-bit value; the next row is one more and must
    // be refused rather than turn negative.
    QTest::newRow("the largest id") << QByteArray("2147483647\n") << qint64(2147483647);
    QTest::newRow("one past it") << QByteArray("2147483648\n") << qint64(0);
    QTest::newRow("2^32 + 1, which wraps to 1") << QByteArray("4294967297\n") << qint64(0);
    // Too large even for 64 bits, whose signed maximum has nineteen digits, so the overflow has to
    // be noticed during the conversion itself.
    QTest::newRow("twenty digits") << QByteArray("99999999999999999999\n") << qint64(0);
    QTest::newRow("zero") << QByteArray("0\n") << qint64(0);
    QTest::newRow("negative") << QByteArray("-1\n") << qint64(0);
    QTest::newRow("a plus sign") << QByteArray("+4242\n") << qint64(0);
    QTest::newRow("hex") << QByteArray("0x10\n") << qint64(0);
    QTest::newRow("an exponent") << QByteArray("1e3\n") << qint64(0);
    QTest::newRow("a blank inside") << QByteArray("42 42\n") << qint64(0);
    // All four bytes lie above 0x7F, so none of them is an ASCII digit.
    QTest::newRow("other digits") << QByteArray("\xd9\xa1\xd9\xa2\n") << qint64(0);
    // The explicit length keeps the two zero bytes; without it the array would end at the first of
    // them.
    QTest::newRow("binary, as some tools store it") << QByteArray("\x92\x10\0\0", 4) << qint64(0);
    // The literal is split because "\042" would be read as a single octal escape. With length 6
    // the array holds 4, 2, NUL, 4, 2 and the line end.
    QTest::newRow("a NUL after the digits") << QByteArray("42\0"
                                                          "42\n",
                                                          6)
                                            << qint64(0);
    QTest::newRow("empty") << QByteArray() << qint64(0);
    // The second line holds a good number, but only the first line counts.
    QTest::newRow("an empty first line") << QByteArray("\n4242\n") << qint64(0);
    // 127 blanks and one digit fill exactly 128 bytes with no line end, so more digits might
    // follow in the file. The four-byte row without a line end is accepted because nothing can
    // have been cut off there.
    QTest::newRow("a first line cut off by the read limit")
        << QByteArray(127, ' ') + "1" << qint64(0);
    // 120 blanks, four digits and the line end come to 125 bytes, so the first line is complete
    // before the limit of 128.
    QTest::newRow("a first line within the limit, then more")
        << QByteArray(120, ' ') + "4242\n" + QByteArray(1000, 'x') << qint64(4242);
    // The 5 is byte 128 and the line end is byte 129, so within the limit the line has no end and
    // is refused.
    QTest::newRow("digits past the limit are not read") << QByteArray(127, '0') + "5\n"
                                                        << qint64(0);
}

void LockFilesTest::aProcessIdIsAPlainDecimalInRange()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, pid);
    // No row expects an accepted id of 0, which leaves 0 free to stand for a refusal.
    const std::optional<qint64> parsed = lockfile::parseProcessId(head);
    QCOMPARE(parsed.value_or(0), pid);
}

void LockFilesTest::onlyARegularFileIsOpenedAndOnlyItsStartIsRead_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("head");

    using S = lockfile::Reading::State;
    QTest::newRow("absent") << int(Make::Nothing) << QByteArray() << int(S::Absent) << ""
                            << QByteArray();
    QTest::newRow("a short lock file") << int(Make::Text) << QByteArray("4242\nminicom\n")
                                       << int(S::Read) << "" << QByteArray("4242\nminicom\n");
    QTest::newRow("a longer one: its first 128 bytes")
        << int(Make::Text) << QByteArray(4000, 'x') << int(S::Read) << "" << QByteArray(128, 'x');
    // Opening a pipe for reading normally blocks until a writer comes, so its kind has to be found
    // without a plain open.
    QTest::newRow("a named pipe, never opened")
        << int(Make::Fifo) << QByteArray() << int(S::NotRegular) << "a named pipe" << QByteArray();
    QTest::newRow("a link to a lock file, not followed")
        << int(Make::LinkToText) << QByteArray("4242\n") << int(S::NotRegular) << "a symbolic link"
        << QByteArray();
    QTest::newRow("a link to a named pipe, not followed")
        << int(Make::LinkToFifo) << QByteArray() << int(S::NotRegular) << "a symbolic link"
        << QByteArray();
    QTest::newRow("a folder") << int(Make::Folder) << QByteArray() << int(S::NotRegular)
                              << "a folder" << QByteArray();
    QTest::newRow("a socket") << int(Make::Socket) << QByteArray() << int(S::NotRegular)
                              << "a socket" << QByteArray();
    // Here the length alone decides: the 4000-byte file above is still read in part, while this
    // one yields no head at all.
    QTest::newRow("3 GiB, sparse")
        << int(Make::Sparse) << QByteArray() << int(S::TooLong) << "" << QByteArray();
}

void LockFilesTest::onlyARegularFileIsOpenedAndOnlyItsStartIsRead()
{
    QFETCH(int, how);
    QFETCH(QByteArray, text);
    QFETCH(int, state);
    QFETCH(QString, kind);
    QFETCH(QByteArray, head);
    const QString path = m_dir.filePath(QStringLiteral("LCK..ttyUSB0"));
    QVERIFY(make(path, Make(how), text));
    // Noted only once make() has succeeded, but before the first comparison, so a row that fails
    // below is still cleaned up.
    m_planted.append(path);
    // A blocking open or an unbounded read would hang here or exhaust the memory.
    const lockfile::Reading r = lockfile::read(path);
    QCOMPARE(int(r.state), state);
    QCOMPARE(r.kind, kind);
    QCOMPARE(r.head, head);
    if (Make(how) == Make::Sparse)
        QCOMPARE(r.size, qint64(3) << 30);
}

void LockFilesTest::aHolderIsBelievedOnlyWhenItRunsAndOwnsTheFile_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QByteArray>("text"); // @SELF@: this process's id, @ENDED@: an ended one
    QTest::addColumn<bool>("ownedByNobody");
    QTest::addColumn<bool>("believed");

    QTest::newRow("this process, its own file")
        << int(Make::Text) << QByteArray("@SELF@\n") << false << true;
    QTest::newRow("padded") << int(Make::Text) << QByteArray("     @SELF@\n") << false << true;
    // Process 1 is running, so a check for a live process alone would believe this file; the owner
    // has to be compared as well.
    QTest::newRow("process 1, planted by another user")
        << int(Make::Text) << QByteArray("1\n") << true << false;
    QTest::newRow("this process, planted by another user")
        << int(Make::Text) << QByteArray("@SELF@\n") << true << false;
    QTest::newRow("2^32 + 1") << int(Make::Text) << QByteArray("4294967297\n") << false << false;
    QTest::newRow("a process that has ended")
        << int(Make::Text) << QByteArray("@ENDED@\n") << false << false;
    QTest::newRow("a named pipe") << int(Make::Fifo) << QByteArray() << false << false;
    // The target's contents would be believed if read directly, so this row shows that the link
    // itself is what rules the file out.
    QTest::newRow("a link to this process's lock")
        << int(Make::LinkToText) << QByteArray("@SELF@\n") << false << false;
    QTest::newRow("3 GiB") << int(Make::Sparse) << QByteArray() << false << false;
}

void LockFilesTest::aHolderIsBelievedOnlyWhenItRunsAndOwnsTheFile()
{
    QFETCH(int, how);
    QFETCH(QByteArray, text);
    QFETCH(bool, ownedByNobody);
    QFETCH(bool, believed);
    // Without root the file stays the test user's own, and a row naming this process would then
    // rightly be believed. The row for process 1 still runs, because that process normally belongs
    // to root and not to the test user.
    if (ownedByNobody && ::geteuid() != 0 && text.startsWith("@SELF@"))
        QSKIP("only root can give a file to another user");
    text.replace("@SELF@", QByteArray::number(QCoreApplication::applicationPid()));
    text.replace("@ENDED@", QByteArray::number(endedProcess()));
    // /var/tmp is one of the folders anyone may plant a lock file in; the device name is this
    // test's own, so no real port is touched.
    const QString device = m_dir.filePath(QStringLiteral("holder-device"));
    // Nothing is ever created at `device`; only its name matters, as the lock file's name is
    // derived from it.
    const QString path = QStringLiteral("/var/tmp/") + lockfile::fileName(device);
    QVERIFY2(make(path, Make(how), text), qPrintable(path));
    m_planted.append(path);
    // lchown changes the entry itself and would not follow a link to its target.
    if (ownedByNobody && ::geteuid() == 0)
        QCOMPARE(::lchown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    QCOMPARE(lockfile::lockHolder(device),
             believed ? QCoreApplication::applicationPid() : qint64(0));
}

void LockFilesTest::aLockFileThatWouldHangTheOpenIsNamedAndThePortLeftClosed_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<QString>("kind");
    QTest::newRow("a named pipe") << int(Make::Fifo) << "a named pipe";
    QTest::newRow("a link to a named pipe") << int(Make::LinkToFifo) << "a symbolic link";
    QTest::newRow("a folder") << int(Make::Folder) << "a folder";
    // The kind is empty because this is a regular file; its length is what stops the open.
    QTest::newRow("3 GiB, sparse") << int(Make::Sparse) << "";
}

void LockFilesTest::aLockFileThatWouldHangTheOpenIsNamedAndThePortLeftClosed()
{
    QFETCH(int, how);
    QFETCH(QString, kind);
    test::PtyPair pty;
    QVERIFY(pty.isValid());
    // A name of the test's own that leads to the pty, so that the lock file is the test's too.
    const QString device = m_dir.filePath(QStringLiteral("meter-%1").arg(how));
    QVERIFY(QFile::link(pty.slavePath(), device));
    const QString lock = lockfile::serialPortLockPath(device);
    if (lock.isEmpty())
        QSKIP("no lock folder QSerialPort could use on this machine");
    QVERIFY2(make(lock, Make(how)), qPrintable(lock));
    m_planted.append(lock);

    QSerialPortLine line;
    // The call has to come back by itself: if the pipe were opened on the way, the test would stop
    // here instead of failing.
    QVERIFY(!line.openDevice(device));
    const OpenFailure why = line.openFailure();
    QCOMPARE(int(why.cause), int(OpenFailure::Cause::LockFile));
    QCOMPARE(why.lockFile, lock);
    QCOMPARE(why.kind, kind);
    const QString text = explainOpenFailure(QStringLiteral("COM1"), why, {});
    QVERIFY2(text.contains(lock), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("so the port was not opened")), qPrintable(text));
    QVERIFY(!line.isOpen());

    // Once it is gone the same device opens.
    removeMade(lock);
    // The same line object is used again, which shows both that the planted file was the only
    // obstacle and that a refused open leaves the object usable.
    QVERIFY(line.openDevice(device));
    line.close();
}

// Gives the tests a QCoreApplication, which QProcess and the serial port work with, but needs no
// display.
QTEST_GUILESS_MAIN(LockFilesTest)
#include "tst_lockfiles.moc"
