// What a database that does not answer costs the window's thread: the send point (MeterLink
// over the program's records and journal gate) sends a meter-changing request every 250 ms,
// the journal's table reads a page every second and a recording takes a page every 500 ms,
// while a 1 ms heartbeat timer on the same thread notes every gap between its ticks. The
// longest gap is the longest the window would have been frozen. At the end, how long closing
// the records takes.
//
// vantrel-bench-stall [--seconds N] [--workshop ADDRESS] [--silent-workshop] [--stop-backend]
//                     [--hold-local-lock] [--click-to-frame N] [--no-journal]
//   --workshop ADDRESS  copy to this workshop PostgreSQL database (set up by its owner)
//   --silent-workshop   the workshop is a listener that accepts and never answers
//   --stop-backend      once the copy has connected, stop its server process (SIGSTOP), as a
//                       server whose host still answers TCP; it is continued at the end
//   --hold-local-lock   another process holds the bench file's write lock the whole time
//   --click-to-frame N  instead: N requests one after the other, each timed from SendRequest to
//                       its frame on the line
//   --no-journal        through a NoJournalGate, and no reads or recording: the floor
// The bench file is in a temporary data folder. Prints one line of key=value figures.

#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterlink.h"
#include "records/journalgate.h"
#include "records/journalmodel.h"
#include "records/records.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel;

namespace {

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[at];
}

// A PostgreSQL server that accepts connections and never says a word.
class SilentListener {
public:
    SilentListener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = QThread::create([this] {
            while (!m_stop) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client >= 0)
                    m_clients.push_back(client); // held open, never read
            }
        });
        m_thread->start();
    }
    ~SilentListener()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread != nullptr) {
            m_thread->wait();
            delete m_thread;
        }
        for (const int client : m_clients)
            ::close(client);
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::vector<int> m_clients;
    QThread* m_thread = nullptr;
};

// The backend of the records' own workshop connection, found through a connection of ours.
qint64 workshopBackend(const records::Location& workshop)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
    db.setHostName(workshop.host);
    db.setPort(workshop.port);
    db.setDatabaseName(workshop.databaseName);
    if (!workshop.userName.isEmpty())
        db.setUserName(workshop.userName);
    qint64 pid = 0;
    if (db.open()) {
        QSqlQuery query(db);
        if (query.exec(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name "
                                      "= 'vantrel' AND pid <> pg_backend_pid() LIMIT 1")) &&
            query.next())
            pid = query.value(0).toLongLong();
    }
    db.close();
    db = {};
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return pid;
}

int holdLock(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db.setDatabaseName(path);
    if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")))
        return 1;
    std::puts("locked");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char* name) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    if (!option("--lock-child").isEmpty())
        return holdLock(option("--lock-child"));

    const int seconds = option("--seconds").isEmpty() ? 20 : option("--seconds").toInt();
    const int clicks = option("--click-to-frame").toInt();
    const bool noJournal = args.contains(QStringLiteral("--no-journal"));

    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    records::RecordsSetup setup = records::configuredRecords(QStringLiteral("vantrel"));
    setup.workshop.reset();
    std::unique_ptr<SilentListener> silent;
    if (args.contains(QStringLiteral("--silent-workshop"))) {
        silent = std::make_unique<SilentListener>();
        setup.workshop = records::Location::fromAddress(
            QStringLiteral("postgresql://vantrel@127.0.0.1:%1/vantrel").arg(silent->port()),
            QStringLiteral("the bench"));
    } else if (!option("--workshop").isEmpty()) {
        setup.workshop =
            records::Location::fromAddress(option("--workshop"), QStringLiteral("the bench"));
    }

    records::Records journal(setup);
    records::JournalGate journalGate(journal, QStringLiteral("bench board"));
    NoJournalGate none;
    test::FakeSerialLine line;
    test::FakePrompts prompts;
    StatusPanels status;
    MeterLink link(line, prompts, status, noJournal ? static_cast<SendGate&>(none) : journalGate);
    link.choosePort(1);
    journal.start();

    QTextStream out(stdout);
    QElapsedTimer clock;
    clock.start();

    if (clicks > 0) {
        // One request after the other: the click, the record, the frame.
        std::vector<double> latencies;
        qint64 clickedNs = 0;
        int sent = 0;
        const auto click = [&] {
            clickedNs = clock.nsecsElapsed();
            link.SendRequest(requests::workingMode(static_cast<std::int16_t>(sent % 2)),
                             {QStringLiteral("Calibration Setup"), {}});
        };
        QObject::connect(&link, &MeterLink::requestWritten, &app, [&] {
            latencies.push_back(static_cast<double>(clock.nsecsElapsed() - clickedNs) / 1e6);
            link.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0069009be0"));
            if (++sent == clicks) {
                QCoreApplication::quit();
                return;
            }
            QTimer::singleShot(5, &app, click);
        });
        QTimer::singleShot(200, &app, click);
        QCoreApplication::exec();
        out << "gate=" << (noJournal ? "none" : "journal") << " requests=" << latencies.size()
            << " click_to_frame_median_ms=" << percentile(latencies, 0.5)
            << " p99_ms=" << percentile(latencies, 0.99) << " max_ms=" << percentile(latencies, 1.0)
            << '\n';
        return prompts.shown().isEmpty() ? 0 : 1;
    }

    std::unique_ptr<QProcess> lockHolder;
    if (args.contains(QStringLiteral("--hold-local-lock"))) {
        // The file exists once the session is on record.
        while (!QFile::exists(setup.local.sqlitePath))
            QThread::msleep(10);
        lockHolder = std::make_unique<QProcess>();
        lockHolder->start(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--lock-child"), setup.local.sqlitePath});
        lockHolder->waitForReadyRead(10000);
    }

    // The heartbeat: every gap between its ticks is time the thread could not run.
    std::vector<double> gaps;
    qint64 lastTick = clock.nsecsElapsed();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, &app, [&] {
        const qint64 now = clock.nsecsElapsed();
        gaps.push_back(static_cast<double>(now - lastTick) / 1e6);
        lastTick = now;
    });

    // What the window does with its records while the user works.
    int requests = 0;
    QTimer sender;
    sender.setInterval(250);
    QObject::connect(&sender, &QTimer::timeout, &app, [&] {
        link.SendRequest(requests::workingMode(static_cast<std::int16_t>(requests++ % 2)),
                         {QStringLiteral("Calibration Setup"), {}});
    });
    QObject::connect(&link, &MeterLink::requestWritten, &app, [&] {
        QTimer::singleShot(20, &app, [&] {
            link.settle(ExchangeOutcome::Ok, QByteArray::fromHex("ff0069009be0"));
        });
    });
    records::JournalModel model(journal);
    QTimer reader;
    reader.setInterval(1000);
    QObject::connect(&reader, &QTimer::timeout, &app, [&] { model.reload(); });
    journal.startRecording(
        {QStringLiteral("bench board"), QStringLiteral("COM1"), line.devicePath()}, &app,
        [](const QString&) {});
    QList<records::BoxReading> page;
    for (int i = 0; i < 29; ++i)
        page.append({QStringLiteral("Text10(%1)").arg(i), QStringLiteral("220.00")});
    QTimer recorder;
    recorder.setInterval(500);
    QObject::connect(&recorder, &QTimer::timeout, &app, [&] {
        journal.recordPage(QDateTime::currentMSecsSinceEpoch(), 1,
                           QStringLiteral("Basic Parameters"), page);
    });

    bool stopped = false;
    qint64 stoppedPid = 0;
    const auto begin = [&] {
        gaps.clear();
        lastTick = clock.nsecsElapsed();
        heartbeat.start();
        sender.start();
        // Without the journal: the same thread and requests, no records at all (the floor that
        // the machine's own scheduling gives).
        if (!noJournal) {
            reader.start();
            recorder.start();
        }
        QTimer::singleShot(seconds * 1000, &app, [] { QCoreApplication::quit(); });
    };
    if (args.contains(QStringLiteral("--stop-backend")) && setup.workshop) {
        // Once the copy has connected, its server process stops answering.
        QObject::connect(&journal, &records::Records::copyStatusChanged, &app,
                         [&](const records::CopyStatus& s) {
                             if (stopped || !s.reachable)
                                 return;
                             stoppedPid = workshopBackend(*setup.workshop);
                             if (stoppedPid > 0)
                                 ::kill(static_cast<pid_t>(stoppedPid), SIGSTOP);
                             stopped = true;
                             begin();
                         });
    } else {
        QTimer::singleShot(200, &app, begin);
    }
    QCoreApplication::exec();
    for (QTimer* timer : {&heartbeat, &sender, &reader, &recorder})
        timer->stop();

    const records::CopyStatus copy = journal.copyStatus();
    QElapsedTimer closing;
    closing.start();
    const bool whole = journal.shutdown();
    const double closeMs = static_cast<double>(closing.nsecsElapsed()) / 1e6;
    if (stoppedPid > 0)
        ::kill(static_cast<pid_t>(stoppedPid), SIGCONT);
    if (lockHolder) {
        lockHolder->closeWriteChannel();
        lockHolder->waitForFinished(5000);
    }

    int refused = 0;
    for (const auto& shown : prompts.shown())
        refused += shown.title == QLatin1String("Not Sent") ? 1 : 0;
    out << "requests=" << requests << " written=" << line.written().size() << " refused=" << refused
        << " heartbeats=" << gaps.size() << " longest_stall_ms=" << percentile(gaps, 1.0)
        << " p999_gap_ms=" << percentile(gaps, 0.999) << " pending_copy=" << copy.pendingEntries
        << " workshop_reachable=" << copy.reachable << " close_ms=" << closeMs
        << " close_whole=" << whole << '\n';
    out.flush();
    // A thread left to a hung disk or server ends with the process.
    std::fflush(nullptr);
    std::_Exit(0);
}
