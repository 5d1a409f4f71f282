/*
 * Serves the simulated meter on a pseudo-terminal: bytes read from the master are parsed into
 * frames, answered by the meter model, altered or dropped by the fault plan, and written back at
 * the pace of a serial line. Everything is driven by a socket notifier and timers, so no step may
 * block. Replies wait in one queue whose front is the one being sent, and reading, timers and
 * hangup all act on that queue and on the same pair of descriptors. After a set number of replies
 * the line can be closed, then either ended for good or reopened on a new device with the link
 * moved to it.
 */
#include "ptyserver.h"

#include "replies.h"

#include "log/categories.h"
#include "log/logsession.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vantrel::sim {

namespace {

// A request's bytes arrive together; a frame start still incomplete after this is a false one.
constexpr int kResyncMs = 50;
// Bytes go out in chunks at most this often (about 8 bytes at the line rate): the pacing stays
// exact on average without waking for every byte.
constexpr std::int64_t kChunkUs = 4000;
// A write the pty refused (its buffer full) is tried again after this.
constexpr int kRetryMs = 5;
// Should the master ever report a hangup, reading waits this long before it is tried again,
// instead of spinning on the notifier.
constexpr int kRearmMs = 200;
// After the last reply the line stays up long enough for the program to take that reply
// (its pause is just over 500 ms): a hangup discards whatever the slave has not read.
constexpr int kHangupDelayMs = 700;
// A program that ended without closing its port leaves the device exclusive; clearing that
// now and then lets the next program open it.
constexpr int kExclusiveClearMs = 1000;

// Bytes 0x0A 0xFF come out as "0A FF".
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Call this before close, unlink or anything else that may set errno, or the message names the
// wrong failure.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// Truncate empties the file at each start, so it holds one run only.
Log::Log(bool toStderr, const QString& file) : m_stderr(toStderr), m_fileName(file)
{
    if (!m_fileName.isEmpty()) {
        m_file.setFileName(m_fileName);
        m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
    }
}

void Log::line(const QString& text)
{
    // The shared log has the events; the frames only when the meter's debug messages are asked
    // for.
    const bool frame =
        text.startsWith(QLatin1String("rx ")) || text.startsWith(QLatin1String("tx "));
    vantrel::log::LogSession::record(vantrel::log::lcMeterSim(), frame ? QtDebugMsg : QtInfoMsg,
                                     text);
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    if (m_stderr) {
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    }
    // Flushed line by line, so the file can be followed while running and keeps its end if the
    // process dies.
    if (m_file.isOpen()) {
        m_file.write(bytes);
        m_file.flush();
    }
}

// Unlike line, this writes to stderr whatever m_stderr says, for messages the user must see. The
// program prefix is kept there and in the file but cut from the shared log.
void Log::report(const QString& text)
{
    const QLatin1String program("vantrel-meter-sim: ");
    vantrel::log::LogSession::record(vantrel::log::lcMeterSim(), QtInfoMsg,
                                     text.startsWith(program) ? text.mid(program.size()) : text);
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
    if (m_file.isOpen()) {
        m_file.write(bytes);
        m_file.flush();
    }
}

PtyServer::PtyServer(const SimOptions& options, Log& log, QObject* parent)
    : QObject(parent), m_options(options), m_log(log), m_faults(options.faults, options.seed)
{
    m_model.setSource(options.source);
    // The seed also feeds the fault plan, so one seed fixes both the meter's errors and the faults
    // drawn from it.
    m_model.setErrors(options.accurate ? MeterErrors{} : meterErrorsFromSeed(options.seed));
    m_model.setStatusOverride(options.status);
    m_model.setEnergyScale(options.energyScale);
    m_clock.start();

    // The exclusive timer is left out of this list because it has to repeat; the others are
    // started again whenever they are needed.
    for (QTimer* t : {&m_sendTimer, &m_resyncTimer, &m_rearmTimer, &m_hangupTimer}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_sendTimer, &QTimer::timeout, this, &PtyServer::pump);
    // Giving up a false frame start may uncover whole frames behind it, so the parser is drained
    // again at once.
    connect(&m_resyncTimer, &QTimer::timeout, this, [this] {
        m_parser.resynchronise();
        processFrames();
    });
    connect(&m_rearmTimer, &QTimer::timeout, this, [this] {
        if (m_readable)
            m_readable->setEnabled(true);
    });
    connect(&m_hangupTimer, &QTimer::timeout, this, &PtyServer::hangUp);
    m_exclusiveTimer.setInterval(kExclusiveClearMs);
    connect(&m_exclusiveTimer, &QTimer::timeout, this, [this] {
        if (m_slave >= 0)
            ::ioctl(m_slave, TIOCNXCL);
    });
}

PtyServer::~PtyServer()
{
    shutdown();
}

// Either both the line and the link are in place on return, or the line is closed again and error
// is set.
bool PtyServer::start(QString* error)
{
    if (!openPty(error))
        return false;
    if (!placeLink(error)) {
        closePty();
        return false;
    }
    m_log.line(QStringLiteral("line %1 open").arg(m_devicePath));
    return true;
}

// Opens both ends and stores them in the members only once nothing more can fail, so each early
// return has just its local descriptors to close. The slave is held open here as well: without it
// the master would report a hangup whenever the client program closes the device. The master is
// non-blocking, which both the read loop and pump depend on.
bool PtyServer::openPty(QString* error)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        *error = QStringLiteral("no pseudo-terminal: %1").arg(errnoText());
        return false;
    }
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        *error = QStringLiteral("pseudo-terminal not usable: %1").arg(errnoText());
        ::close(master);
        return false;
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *error =
            QStringLiteral("cannot open %1: %2").arg(QString::fromLocal8Bit(name), errnoText());
        ::close(master);
        return false;
    }
    termios t{};
    // Raw mode stops the terminal layer from echoing replies back to the master as if they were
    // requests, and from translating bytes or waiting for a newline. The speed set here does not
    // slow a pseudo-terminal; the pacing is done in pump.
    if (::tcgetattr(slave, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B19200);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

    m_master = master;
    m_slave = slave;
    m_devicePath = QString::fromLocal8Bit(name);
    m_readable = std::make_unique<QSocketNotifier>(m_master, QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &PtyServer::onReadable);
    m_exclusiveTimer.start();
    return true;
}

// May be called repeatedly, since closed descriptors become -1. The notifier goes first because it
// must not outlive the descriptor it watches. Unsent replies and half-read frames are dropped, so
// nothing from the old line reaches the next one. The hangup timer is not touched; shutdown stops
// it.
void PtyServer::closePty()
{
    m_readable.reset();
    m_sendTimer.stop();
    m_resyncTimer.stop();
    m_rearmTimer.stop();
    m_exclusiveTimer.stop();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = -1;
    m_slave = -1;
    m_queue.clear();
    m_parser = FrameParser();
}

bool PtyServer::placeLink(QString* error)
{
    const QString& path = m_options.linkPath;
    if (path.isEmpty())
        return true;
    const QFileInfo existing(path);
    // exists follows the link and is false for one whose target has gone, such as a device left
    // from an earlier run, hence the separate isSymLink. An existing link is replaced; a regular
    // file or directory is refused.
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isSymLink()) {
            *error = QStringLiteral("--link %1: a file that is not a link is in the way").arg(path);
            return false;
        }
    }
    // Made beside the path and renamed over it, so the link is never missing or half made.
    const QByteArray target = m_devicePath.toLocal8Bit();
    const QByteArray final = path.toLocal8Bit();
    // The process id keeps two simulators from using the same temporary name. It must be in the
    // same directory as the link, as rename cannot cross file systems.
    const QByteArray temporary = final + ".new-" + QByteArray::number(::getpid());
    ::unlink(temporary.constData());
    if (::symlink(target.constData(), temporary.constData()) != 0 ||
        ::rename(temporary.constData(), final.constData()) != 0) {
        *error = QStringLiteral("--link %1: %2").arg(path, errnoText());
        ::unlink(temporary.constData());
        return false;
    }
    // Remembers which device the link was made for, so that removeLink can recognise it.
    m_linkTarget = m_devicePath;
    return true;
}

// Removes the link only while it still points to the device recorded by placeLink. If another
// process has since pointed it elsewhere, it stays.
void PtyServer::removeLink()
{
    if (m_linkTarget.isEmpty())
        return;
    const QFileInfo link(m_options.linkPath);
    if (link.isSymLink() && link.symLinkTarget() == QFileInfo(m_linkTarget).absoluteFilePath())
        ::unlink(m_options.linkPath.toLocal8Bit().constData());
    m_linkTarget.clear();
}

// Safe to repeat, as the destructor calls it again after an explicit call. The hangup timer is
// stopped first, or a pending hangup could later reopen the line.
void PtyServer::shutdown()
{
    m_hangupTimer.stop();
    closePty();
    removeLink();
}

void PtyServer::logState()
{
    for (const QString& line : m_model.describe())
        m_log.line(QStringLiteral("state ") + line);
    for (const QString& line : m_model.describeErrors())
        m_log.line(line);
}

void PtyServer::onReadable()
{
    char buffer[4096];
    // Reads until the master has nothing left (EAGAIN) and only then parses, so a request split
    // over several reads is seen whole.
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n > 0) {
            m_parser.feed(QByteArrayView(buffer, static_cast<qsizetype>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // End of file or EIO: no slave is open. Ours is, so this should not happen; if it does,
        // look again later rather than spin on a notifier that stays readable.
        m_log.line(QStringLiteral("line no reader (%1), listening again in %2 ms")
                       .arg(n == 0 ? QStringLiteral("end of file") : errnoText())
                       .arg(kRearmMs));
        m_readable->setEnabled(false);
        m_rearmTimer.start(kRearmMs);
        break;
    }
    processFrames();
}

void PtyServer::processFrames()
{
    // next may skip bytes on its way to a frame. Logging them before that frame keeps the log in
    // the order of arrival.
    const auto logJunk = [this] {
        const QByteArray junk = m_parser.takeDiscarded();
        if (!junk.isEmpty())
            m_log.line(QStringLiteral("rx junk ") + hex(junk));
    };
    while (const auto frame = m_parser.next()) {
        logJunk();
        m_log.line(QStringLiteral("rx ") + hex(*frame));
        // Requests are counted even while the line is silenced and gets no answer.
        m_faults.countRequest();
        if (m_silenced) {
            m_log.line(QStringLiteral("tx none [hanging up]"));
            continue;
        }
        // The model acts on the request before any fault is chosen, so a dropped reply still
        // leaves its calibration or setting change in force, as when a real reply is lost on the
        // wire.
        const Answer a = answer(m_model, *frame);
        if (!a.note.isEmpty())
            m_log.line(QStringLiteral("note ") + a.note);
        if (a.changedState)
            logState();
        Transmission t = m_faults.plan(a.frame);
        if (t.dropped()) {
            m_log.line(QStringLiteral("tx none [%1]").arg(t.faultText()));
            continue;
        }
        enqueue(std::move(t));
    }
    logJunk();
    // Each pass that ends in a partial frame restarts the full wait, so it runs from the latest
    // bytes, not from the start of the frame.
    if (m_parser.hasPartialFrame())
        m_resyncTimer.start(kResyncMs);
    else
        m_resyncTimer.stop();
}

// Needs at least one due time, which is why dropped transmissions are turned away earlier.
// Example: at 10000 us with a delay of 2000 and the line busy until 15000, the reply starts at
// 15000; if its last byte is due 8000 later, the line is free at 23000.
void PtyServer::enqueue(Transmission t)
{
    // One reply after the other, as on a real line: a late reply holds back those behind it.
    const std::int64_t start = std::max(nowUs() + t.delayUs, m_lineFreeUs);
    m_lineFreeUs = start + t.dueUs.back();
    m_queue.push_back({std::move(t), start, 0});
    if (!m_sendTimer.isActive())
        pump();
}

// Writes whatever is due by now, then sleeps until more is. Progress is worked out from the clock,
// not from the number of wakeups, so a late timer is made up for by a larger chunk.
void PtyServer::pump()
{
    const std::int64_t now = nowUs();
    while (!m_queue.empty()) {
        Pending& p = m_queue.front();
        const auto& due = p.t.dueUs;
        // Due times are ascending offsets from the reply's start, one for each byte. With 500,
        // 1000, 1500 and 1100 us elapsed, two bytes are due. Before the start the elapsed time is
        // negative and the count is 0.
        const auto dueCount = static_cast<qsizetype>(
            std::upper_bound(due.begin(), due.end(), now - p.startUs) - due.begin());
        if (dueCount > p.sent) {
            const ssize_t n = ::write(m_master, p.t.bytes.constData() + p.sent,
                                      static_cast<size_t>(dueCount - p.sent));
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                m_log.line(QStringLiteral("line write failed: %1; reply dropped").arg(errnoText()));
                m_queue.pop_front();
                continue;
            }
            if (n > 0)
                p.sent += n;
            // The pty took only part of the bytes, or none. The rest stays queued, and sent marks
            // where to go on.
            if (p.sent < dueCount) {
                m_sendTimer.start(kRetryMs);
                return;
            }
        }
        if (p.sent == p.t.bytes.size()) {
            // Moved out and popped before completed runs, because completed may clear the whole
            // queue and would destroy the entry it is working on.
            const Pending done = std::move(p);
            m_queue.pop_front();
            completed(done);
            continue;
        }
        // The first byte may be waited for as briefly as 1 ms so that the reply starts on time;
        // later waits last at least one chunk. Rounding up to whole milliseconds avoids waking
        // just before a byte is due: 5200 us becomes 6 ms.
        const std::int64_t wait = p.startUs + due[static_cast<std::size_t>(p.sent)] - now;
        const std::int64_t atLeast = p.sent == 0 ? 1000 : kChunkUs;
        m_sendTimer.start(static_cast<int>((std::max(wait, atLeast) + 999) / 1000));
        return;
    }
}

void PtyServer::completed(const Pending& p)
{
    const QString faults = p.t.faultText();
    m_log.line(QStringLiteral("tx ") + hex(p.t.bytes) +
               (faults.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(faults)));
    m_faults.countSent(p.t);
    ++m_repliesSent;
    // With hangupAfter at 3, the third finished reply silences the meter, discards the replies
    // still queued and starts the hangup delay. Zero or less turns this off, and m_hangupDone
    // limits it to one hangup per run.
    if (m_options.hangupAfter > 0 && !m_hangupDone && m_repliesSent >= m_options.hangupAfter) {
        m_silenced = true;
        for (std::size_t i = 0; i < m_queue.size(); ++i)
            m_log.line(QStringLiteral("tx none [hanging up]"));
        m_queue.clear();
        m_hangupTimer.start(kHangupDelayMs);
    }
}

// Closing both descriptors is what the client sees as the hangup. The flag is set first so that
// replies on a reopened line cannot trigger another.
void PtyServer::hangUp()
{
    m_hangupDone = true;
    m_faults.countHangup();
    m_log.line(QStringLiteral("line hung up"));
    closePty();
    if (m_options.afterHangup == AfterHangup::Exit) {
        emit finished();
        return;
    }
    QString error;
    if (!openPty(&error)) {
        m_log.report(QStringLiteral("vantrel-meter-sim: %1").arg(error));
        emit finished();
        return;
    }
    m_silenced = false;
    // The old value may include replies that were discarded; kept, it would hold back the first
    // reply on the new line.
    m_lineFreeUs = 0;
    // A failed link is reported but does not end the run, since the new device can still be opened
    // by its own path.
    if (!placeLink(&error))
        m_log.report(QStringLiteral("vantrel-meter-sim: %1").arg(error));
    m_log.line(QStringLiteral("line %1 open").arg(m_devicePath));
    emit devicePathChanged(m_devicePath);
}

} // namespace vantrel::sim
