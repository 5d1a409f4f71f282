// The shared log file: its folder, its rotation, its permissions, what it refuses and its lock.

#include "log/logfile.h"
#include "logwriter.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace vantrel::log;
using namespace vantrel::log::test;

namespace {

// "line 000042 xxx...\n", `length` bytes in all.
QByteArray numberedLine(int n, int length)
{
    QByteArray line = "line " + QByteArray::number(n).rightJustified(6, '0') + ' ';
    line += QByteArray(length - line.size() - 1, 'x');
    return line + '\n';
}

int numberOf(const QByteArray& line)
{
    return line.mid(5, 6).toInt();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t permissions(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Sets the umask for one test and puts it back.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

class LogFileTest : public QObject {
    Q_OBJECT
private slots:
    void theFolderComesFromTheEnvironment_data();
    void theFolderComesFromTheEnvironment();
    void rotatesAtOneMebibyteKeepingThreeOldFiles_data();
    void rotatesAtOneMebibyteKeepingThreeOldFiles();
    void keepsTheFolderAndFilesPrivate_data();
    void keepsTheFolderAndFilesPrivate();
    void refusesWhatIsNotAPlainFile_data();
    void refusesWhatIsNotAPlainFile();
    void aHeldLockIsWaitedForOnlySoLong();
    void takesOverTheLockOfAProgramThatEnded();
};

void LogFileTest::theFolderComesFromTheEnvironment_data()
{
    QTest::addColumn<QString>("xdgStateHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("problem"); // a piece of it

    QTest::newRow("XDG_STATE_HOME") << "/srv/state"
                                    << "/home/ann"
                                    << "/srv/state/vantrel"
                                    << "";
    QTest::newRow("XDG_STATE_HOME with a trailing slash") << "/srv/state/"
                                                          << "/home/ann"
                                                          << "/srv/state/vantrel"
                                                          << "";
    QTest::newRow("the default") << ""
                                 << "/home/ann"
                                 << "/home/ann/.local/state/vantrel"
                                 << "";
    QTest::newRow("relative XDG_STATE_HOME")
        << "state"
        << "/home/ann"
        << ""
        << "XDG_STATE_HOME=state is not an absolute path, so no log is kept";
    QTest::newRow("no HOME") << ""
                             << ""
                             << ""
                             << "HOME is not an absolute path";
    QTest::newRow("relative HOME") << ""
                                   << "ann"
                                   << ""
                                   << "HOME is not an absolute path";
}

void LogFileTest::theFolderComesFromTheEnvironment()
{
    QFETCH(QString, xdgStateHome);
    QFETCH(QString, home);
    QFETCH(QString, path);
    QFETCH(QString, problem);
    const LogFolder folder = logFolder(xdgStateHome, home);
    QCOMPARE(folder.path, path);
    if (problem.isEmpty())
        QVERIFY(folder.problem.isEmpty());
    else
        QVERIFY2(folder.problem.contains(problem), qPrintable(folder.problem));
}

void LogFileTest::rotatesAtOneMebibyteKeepingThreeOldFiles_data()
{
    QTest::addColumn<int>("length");   // of each line
    QTest::addColumn<int>("perWrite"); // lines in one append
    // Each append takes the lock, which syncs its file: a few thousand appends, not more.
    QTest::newRow("short lines, in batches") << 100 << 700;
    QTest::newRow("long lines that do not divide the size, one at a time") << 9001 << 1;
    QTest::newRow("long lines in batches larger than a file") << 3001 << 500;
}

void LogFileTest::rotatesAtOneMebibyteKeepingThreeOldFiles()
{
    QFETCH(int, length);
    QFETCH(int, perWrite);

    QTemporaryDir dir;
    LogFile log(dir.filePath(QStringLiteral("vantrel")));
    // Five and a half files' worth: the first line is long gone at the end.
    const int total = static_cast<int>(5.5 * kRotateAt / length);
    for (int n = 0; n < total; n += perWrite) {
        QList<QByteArray> lines;
        for (int k = n; k < std::min(total, n + perWrite); ++k)
            lines.append(numberedLine(k, length));
        QCOMPARE(log.append(lines), lines.size());
    }

    const QString path = log.filePath();
    QVERIFY(!QFile::exists(path + QStringLiteral(".4")));
    // Oldest first: every line from the first kept one to the last, in order, once.
    QByteArray kept;
    for (const QString& name : {path + QStringLiteral(".3"), path + QStringLiteral(".2"),
                                path + QStringLiteral(".1"), path}) {
        const QByteArray bytes = contents(name);
        QVERIFY2(!bytes.isEmpty(), qPrintable(name));
        QVERIFY2(bytes.size() <= kRotateAt, qPrintable(QString::number(bytes.size())));
        // A rotated file is as full as whole lines make it.
        if (name != path)
            QVERIFY2(bytes.size() > kRotateAt - length, qPrintable(name));
        QVERIFY(bytes.endsWith('\n'));
        kept += bytes;
    }
    const QList<QByteArray> lines = kept.split('\n').mid(0, kept.count('\n'));
    const int first = numberOf(lines.first());
    QVERIFY(first > 0);
    QCOMPARE(numberOf(lines.last()), total - 1);
    QCOMPARE(lines.size(), total - first);
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i] + '\n', numberedLine(first + i, length));
}

void LogFileTest::keepsTheFolderAndFilesPrivate_data()
{
    QTest::addColumn<int>("folderBefore"); // 0: not there
    QTest::addColumn<int>("fileBefore");   // 0: not there
    QTest::newRow("new, with a lax umask") << 0 << 0;
    QTest::newRow("a folder others may read") << 0755 << 0;
    QTest::newRow("a file others may read") << 0700 << 0644;
    QTest::newRow("both open to all") << 0777 << 0666;
}

void LogFileTest::keepsTheFolderAndFilesPrivate()
{
    QFETCH(int, folderBefore);
    QFETCH(int, fileBefore);

    const Umask lax(0);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("state/vantrel"));
    if (folderBefore != 0) {
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderBefore), 0);
    }
    LogFile log(folder);
    if (fileBefore != 0) {
        QFile file(log.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(numberedLine(0, 40));
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(log.filePath()).constData(), fileBefore), 0);
    }

    // Enough to rotate once: the old file stays private too.
    QList<QByteArray> lines;
    for (int n = 1; n <= kRotateAt / 1000 + 10; ++n)
        lines.append(numberedLine(n, 1000));
    QCOMPARE(log.append(lines), lines.size());
    QCOMPARE(permissions(folder), mode_t{0700});
    QCOMPARE(permissions(log.filePath()), mode_t{0600});
    QCOMPARE(permissions(log.filePath() + QStringLiteral(".1")), mode_t{0600});
    if (fileBefore != 0)
        QVERIFY(contents(log.filePath() + QStringLiteral(".1")).startsWith(numberedLine(0, 40)));
}

void LogFileTest::refusesWhatIsNotAPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a link to another file") << "link";
    QTest::newRow("a named pipe") << "pipe";
    QTest::newRow("a folder") << "folder";
}

void LogFileTest::refusesWhatIsNotAPlainFile()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    LogFile log(dir.filePath(QStringLiteral("vantrel")));
    QVERIFY(log.prepare());
    const QString other = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QByteArray path = QFile::encodeName(log.filePath());
    if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(other, log.filePath()));
    else if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(log.filePath()));

    // Refused at once: no write through the link, no wait for a reader of the pipe.
    QCOMPARE(log.append({numberedLine(1, 50)}), 0);
    QVERIFY2(log.error().contains(QDir::toNativeSeparators(log.filePath())),
             qPrintable(log.error()));
    QCOMPARE(contents(other), QByteArray("keep me"));
}

void LogFileTest::aHeldLockIsWaitedForOnlySoLong()
{
    QTemporaryDir dir;
    LogFile log(dir.filePath(QStringLiteral("vantrel")), std::chrono::milliseconds(200));
    QVERIFY(log.prepare());
    QCOMPARE(log.append({numberedLine(0, 50)}), 1);

    auto held = std::make_unique<QLockFile>(log.folder() + QStringLiteral("/vantrel.log.lock"));
    QVERIFY(held->tryLock(0));
    QCOMPARE(log.append({numberedLine(1, 50), numberedLine(2, 50)}), 0);
    QVERIFY2(log.error().contains(QStringLiteral("held by process %1").arg(::getpid())),
             qPrintable(log.error()));
    QCOMPARE(contents(log.filePath()), numberedLine(0, 50));

    held.reset();
    QCOMPARE(log.append({numberedLine(1, 50), numberedLine(2, 50)}), 2);
    QCOMPARE(contents(log.filePath()),
             numberedLine(0, 50) + numberedLine(1, 50) + numberedLine(2, 50));
}

void LogFileTest::takesOverTheLockOfAProgramThatEnded()
{
    QTemporaryDir dir;
    LogFile log(dir.filePath(QStringLiteral("vantrel")), std::chrono::milliseconds(5000));
    QVERIFY(log.prepare());
    const auto writer =
        startWriter({QStringLiteral("lock-and-die"), log.folder()}, writerEnvironment(dir.path()));
    QVERIFY(writer->waitForFinished(kWriterWaitMs));
    QCOMPARE(writer->exitCode(), 0);
    QVERIFY(QFile::exists(log.folder() + QStringLiteral("/vantrel.log.lock")));

    QCOMPARE(log.append({numberedLine(7, 50)}), 1);
    QCOMPARE(contents(log.filePath()), numberedLine(7, 50));
}

QTEST_GUILESS_MAIN(LogFileTest)
#include "tst_logfile.moc"
