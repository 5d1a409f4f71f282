#pragma once

#include "acquisition/decoders.h"
#include "commandline.h"
#include "link/portlist.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

namespace vantrel {

class PortLister;
class SendGate;

namespace cli {

class BoardRun;
class ReadingFormat;
class StepFormat;
struct Plan;

// The exit codes; with several boards the highest one wins.
namespace exitcode {
inline constexpr int kDone = 0;
inline constexpr int kBoardFailed = 1; // a board answered with an error or did not answer
inline constexpr int kUsage = 2;       // usage, a refused value or a missing --yes
inline constexpr int kPortNotOpened = 3;
inline constexpr int kNotRecorded = 4; // the journal could not be written
inline constexpr int kCheckFailed = 5; // a verification check failed its limit
} // namespace exitcode

// What a run takes from the program around it.
struct Environment {
    QIODevice* out = nullptr; // data
    QIODevice* err = nullptr; // messages
    // The send gate of one board's port; nullptr: its requests pass unrecorded.
    std::function<std::unique_ptr<SendGate>(const BoardPort& board)> makeGate;
    // The serial ports present, for `ports` and to name when a device does not exist; by default
    // the system's.
    const PortLister* lister = nullptr;
    // Polls: each page a board answered well, in place of its line on `out` (`check` takes the
    // mean of them).
    std::function<void(const BoardPort& board, const DecodedPage& page)> onPoll;
};

// One command on every board at once. Each board has its own line, exchange and gate; all of
// them wait on timers and port notifications of the one event loop, never on a blocking wait.
class BatchRun : public QObject {
    Q_OBJECT
public:
    BatchRun(Invocation invocation, Environment environment, QObject* parent = nullptr);
    ~BatchRun() override;

    // Runs the command; finished() follows once every board is done, from the event loop (so
    // it also comes after a start that had nothing to do).
    void start();
    bool isFinished() const { return m_finished; }
    // Stops the run as `signal` (SIGINT, SIGTERM) asks: every board finishes the exchange in
    // flight and sends nothing more but the steps due whatever happened; the exit code is then
    // 128 + the signal's number.
    void interrupt(int signal);
    int exitCode() const { return m_exitCode; }

signals:
    void finished(int exitCode);

private:
    const PortLister& lister() const;
    const QList<SerialPortDescription>& presentPorts();
    void boardDone();
    void finish();
    void writeOut(const QByteArray& bytes);
    void writeErr(const QString& line);

    friend class BoardRun;
    Invocation m_invocation;
    Environment m_env;
    std::unique_ptr<ReadingFormat> m_format; // read
    std::unique_ptr<Plan> m_plan;            // every other command on boards
    std::unique_ptr<StepFormat> m_steps;     // their output
    std::vector<std::unique_ptr<BoardRun>> m_boards;
    std::optional<QList<SerialPortDescription>> m_present; // listed at the first need
    int m_running = 0;
    int m_exitCode = exitcode::kDone;
    bool m_finished = false;
    int m_interruptedBy = 0;
};

} // namespace cli
} // namespace vantrel
