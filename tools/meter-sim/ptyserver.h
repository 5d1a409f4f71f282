#pragma once

#include "faults.h"
#include "frameparser.h"
#include "metermodel.h"
#include "simoptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>

namespace vantrel::sim {

// Where the log goes: stderr unless quiet, and a file if one is named. Every line is flushed at
// once, so a test or soak that reads it sees each frame as it happens.
class Log {
public:
    Log(bool toStderr, const QString& file);
    bool isOpen() const { return m_fileName.isEmpty() || m_file.isOpen(); }
    QString fileError() const { return m_file.errorString(); }
    void line(const QString& text);
    // A report that goes to stderr even when the log is quiet (and to the file).
    void report(const QString& text);

private:
    bool m_stderr;
    QString m_fileName;
    QFile m_file;
};

// The meter's end of the line: a pseudo-terminal whose slave side the program opens as its
// serial port. Requests are cut out of what arrives, answered by the model, given their faults
// and written back paced at the line rate.
class PtyServer : public QObject {
    Q_OBJECT
public:
    PtyServer(const SimOptions& options, Log& log, QObject* parent = nullptr);
    ~PtyServer() override;

    // Opens the pseudo-terminal and places the link; false with a reason when either fails.
    bool start(QString* error);
    QString devicePath() const { return m_devicePath; }
    // Closes the line and removes the link (only if it still points at this meter's device).
    void shutdown();

    const FaultCounts& counts() const { return m_faults.counts(); }
    void logState();

signals:
    // A new device after a hangup (--after-hangup new-pty).
    void devicePathChanged(const QString& path);
    // The line was hung up and the meter is to end (--after-hangup exit).
    void finished();

private:
    struct Pending {
        Transmission t;
        std::int64_t startUs = 0;
        qsizetype sent = 0;
    };

    bool openPty(QString* error);
    void closePty();
    bool placeLink(QString* error);
    void removeLink();
    void onReadable();
    void processFrames();
    void enqueue(Transmission t);
    void pump();
    void completed(const Pending& p);
    void hangUp();
    std::int64_t nowUs() const { return m_clock.nsecsElapsed() / 1000; }

    SimOptions m_options;
    Log& m_log;
    MeterModel m_model;
    FaultInjector m_faults;
    FrameParser m_parser;

    int m_master = -1;
    int m_slave = -1; // held open so the master never sees a hangup when the program closes
    QString m_devicePath;
    QString m_linkTarget; // what the link points at, empty when none is placed
    std::unique_ptr<QSocketNotifier> m_readable;

    QElapsedTimer m_clock;
    QTimer m_sendTimer;
    QTimer m_resyncTimer;
    QTimer m_rearmTimer;
    QTimer m_hangupTimer;
    QTimer m_exclusiveTimer;
    std::deque<Pending> m_queue;
    std::int64_t m_lineFreeUs = 0;
    int m_repliesSent = 0;
    bool m_silenced = false;   // the hangup is decided: nothing more is answered
    bool m_hangupDone = false; // the line is hung up only once
};

} // namespace vantrel::sim
