#include "batchrun.h"

#include "acquisition/exchange.h"
#include "acquisition/replytable.h"
#include "clitexts.h"
#include "feedback/echo.h"
#include "link/openfailure.h"
#include "link/qserialportline.h"
#include "link/sendgate.h"
#include "output.h"
#include "plan.h"
#include "ports.h"
#include "subcommand.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QIODevice>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace vantrel::cli {

namespace {

// A request in words for the output: what the record says of it, or what the letter is for.
QString wordsOf(const Request& request)
{
    if (!request.parameters.isEmpty())
        return request.parameters;
    const CommandSpec* row = findCommand(request.letter);
    return row != nullptr ? QLatin1String(row->purpose) : QString();
}

// What the window's panel 4 says of an exchange, or what stands in for it where the window has
// nothing to say (a single byte, a lost line, a refused write, a refused record).
QString outcomeText(const Exchange& e)
{
    switch (e.end) {
    case ExchangeEnd::Answered:
        if (e.judgement.verdict == ReplyVerdict::Ignored)
            return QString::fromUtf8(text::kSingleByte).arg(e.request.letter);
        return e.judgement.outcome;
    case ExchangeEnd::TimedOut:
        return timeoutOutcome(e.request.letter);
    case ExchangeEnd::LineLost:
        return QString::fromUtf8(text::kLineLost).arg(timeoutOutcome(e.request.letter));
    case ExchangeEnd::NotWritten:
        return QString::fromUtf8(text::kWriteRefused).arg(wordsOf(e.request));
    case ExchangeEnd::Refused:
        return QString::fromUtf8(text::kNotSent).arg(e.problem);
    }
    return {};
}

// An explanation of a port that did not open, which names the port and the device, for a
// message that starts with the port already: the port is not named twice, nor the device when it
// is the port itself.
QString withoutPortName(const QString& explanation, const QString& port, const QString& device)
{
    QString rest = explanation;
    const QString named = echo(port) + QLatin1Char(' ');
    if (rest.startsWith(named))
        rest = rest.mid(named.size());
    const QString at = QStringLiteral(" at ") + echo(device) + QLatin1Char(':');
    if (echo(device) == echo(port) && rest.contains(at))
        rest.replace(rest.indexOf(at), at.size(), QStringLiteral(":"));
    return rest;
}

} // namespace

// One board: its line, its exchange, its gate, and where it is in the command.
class BoardRun : public QObject {
public:
    BoardRun(BatchRun& run, BoardPort board, const ReadingFormat* format, const Plan* plan)
        : m_run(run), m_board(std::move(board)), m_format(format), m_plan(plan)
    {
        const Environment& env = run.m_env;
        m_line = std::make_unique<QSerialPortLine>();
        if (env.makeGate)
            m_gate = env.makeGate(m_board);
        m_exchange = std::make_unique<PortExchange>(*m_line);
        m_exchange->setSendGate(m_gate.get());
        connect(m_exchange.get(), &PortExchange::finished, this, &BoardRun::onFinished);
        m_nextPoll.setSingleShot(true);
        m_nextPoll.setTimerType(Qt::PreciseTimer);
        connect(&m_nextPoll, &QTimer::timeout, this, &BoardRun::poll);
    }

    ~BoardRun() override
    {
        // The exchange listens to the line: it goes first.
        m_exchange.reset();
        m_line.reset();
    }

    int exitCode() const { return m_exitCode; }

    // Ctrl-C or SIGTERM: the exchange in flight is finished, no poll follows; of a plan, only
    // the steps due whatever happened (the request that leaves calibration) still go out.
    void interrupt()
    {
        if (m_done || m_stopping)
            return;
        m_stopping = true;
        if (!m_exchange->busy() && m_format != nullptr)
            done(exitcode::kDone);
    }

    void start()
    {
        const ResolvedPort resolved = resolvePort(m_board.port);
        m_exchange->setPortEntry(resolved.entry);
        if (!resolved.refusal.isEmpty()) {
            // A fault of configuration, like a usage error: nothing else is opened instead.
            m_run.writeErr(resolved.refusal);
            done(exitcode::kUsage);
            return;
        }
        if (!m_line->openDevice(resolved.device)) {
            // The window's explanation, naming the port as it was given.
            const OpenFailure failure = m_line->openFailure();
            const QList<SerialPortDescription> present =
                failure.cause == OpenFailure::Cause::Missing ? m_run.presentPorts()
                                                             : QList<SerialPortDescription>{};
            tell(withoutPortName(explainOpenFailure(m_board.port, failure, present), m_board.port,
                                 failure.devicePath));
            done(exitcode::kPortNotOpened);
            return;
        }
        if (m_format != nullptr) {
            m_pollsLeft = m_run.m_invocation.count;
            m_pollLetter = pollLetterFor(m_run.m_invocation.pageId);
            poll();
        } else {
            step(0);
        }
    }

private:
    void tell(const QString& message)
    {
        m_run.writeErr(echo(m_board.port) + QStringLiteral(": ") + message);
    }
    void raise(int code) { m_exitCode = std::max(m_exitCode, code); }

    // ---- read: one poll every interval, retried after a time-out as the window retries it --

    void poll()
    {
        m_retriesLeft = m_run.m_invocation.retries;
        m_pollClock.start();
        sendPoll();
    }

    void sendPoll()
    {
        if (const std::optional<Exchange> unsent =
                m_exchange->send(requests::plain(m_pollLetter))) {
            tell(outcomeText(*unsent));
            done(exitcode::kBoardFailed); // the port is gone: no further poll can go out
        }
    }

    void polled(const Exchange& e)
    {
        if (e.end == ExchangeEnd::TimedOut && m_retriesLeft > 0 &&
            pollRetriesAfterTimeout(e.request.letter)) {
            --m_retriesLeft;
            sendPoll();
            return;
        }
        if (e.good() && m_run.m_env.onPoll) {
            m_run.m_env.onPoll(m_board, {m_run.m_invocation.pageId, m_pollLetter, e.readAtUtcMs,
                                         e.judgement.texts});
        } else if (e.good()) {
            m_run.writeOut(
                m_format->poll(m_board.port, m_board.identity, e.readAtUtcMs, e.judgement.texts));
        } else {
            tell(outcomeText(e));
            raise(exitcode::kBoardFailed);
        }
        const bool counted = m_run.m_invocation.count > 0;
        if (e.end == ExchangeEnd::LineLost || m_stopping || (counted && --m_pollsLeft <= 0)) {
            done(exitcode::kDone);
            return;
        }
        const qint64 due = m_run.m_invocation.intervalMs - m_pollClock.elapsed();
        m_nextPoll.start(static_cast<int>(std::max<qint64>(0, due)));
    }

    // ---- link, calibrate, reset, clear-energy: the plan's steps in order ------------------

    void step(std::size_t index)
    {
        const std::vector<Step>& steps = m_plan->steps;
        for (; index < steps.size(); ++index) {
            const Step& s = steps[index];
            const bool due =
                (!m_failed && !m_stopping) ||
                (s.dueOnceSent >= 0 && m_sent.contains(static_cast<std::size_t>(s.dueOnceSent)));
            if (!due)
                continue;
            m_step = index;
            const std::optional<Exchange> unsent =
                m_exchange->send(s.request, {QString::fromUtf8(text::kSource), s.typedText});
            if (!unsent)
                return; // onFinished() goes on
            tell(outcomeText(*unsent));
            raise(unsent->end == ExchangeEnd::Refused ? exitcode::kNotRecorded
                                                      : exitcode::kBoardFailed);
            m_failed = true;
        }
        done(exitcode::kDone);
    }

    void stepped(const Exchange& e)
    {
        if (e.end != ExchangeEnd::Refused && e.end != ExchangeEnd::NotWritten)
            m_sent.append(m_step);
        if (e.good()) {
            m_run.writeOut(m_run.m_steps->step(
                m_board.port, m_board.identity,
                e.readAtUtcMs != 0 ? e.readAtUtcMs : QDateTime::currentMSecsSinceEpoch(),
                e.judgement.outcome, wordsOf(e.request)));
        } else {
            tell(outcomeText(e) + QStringLiteral(" (") + wordsOf(e.request) + QLatin1Char(')'));
            raise(e.end == ExchangeEnd::Refused ? exitcode::kNotRecorded : exitcode::kBoardFailed);
            m_failed = true;
        }
        if (e.end == ExchangeEnd::LineLost) {
            done(exitcode::kDone);
            return;
        }
        step(m_step + 1);
    }

    void onFinished(const Exchange& e)
    {
        if (m_format != nullptr)
            polled(e);
        else
            stepped(e);
    }

    void done(int code)
    {
        if (m_done)
            return;
        m_done = true;
        raise(code);
        m_nextPoll.stop();
        m_line->close();
        m_run.boardDone();
    }

    BatchRun& m_run;
    BoardPort m_board;
    const ReadingFormat* m_format; // read; nullptr for a plan
    const Plan* m_plan;
    std::unique_ptr<SerialLine> m_line;
    std::unique_ptr<SendGate> m_gate;
    std::unique_ptr<PortExchange> m_exchange;
    int m_exitCode = exitcode::kDone;

    CommandLetter m_pollLetter = 0;
    int m_pollsLeft = 0;
    int m_retriesLeft = 0;
    QElapsedTimer m_pollClock;
    QTimer m_nextPoll;

    std::size_t m_step = 0;
    QList<std::size_t> m_sent;
    bool m_failed = false;
    bool m_stopping = false;
    bool m_done = false;
};

BatchRun::BatchRun(Invocation invocation, Environment environment, QObject* parent)
    : QObject(parent), m_invocation(std::move(invocation)), m_env(std::move(environment))
{
}

BatchRun::~BatchRun() = default;

void BatchRun::start()
{
    const Subcommand& command = *m_invocation.command;
    if (command.target != Target::Boards) {
        m_exitCode = command.run != nullptr ? command.run(m_invocation, m_env) : exitcode::kDone;
        finish();
        return;
    }
    if (command.polls) {
        m_format =
            std::make_unique<ReadingFormat>(m_invocation.format, m_invocation.pageId,
                                            m_invocation.pageName, m_invocation.boards.size() > 1);
        writeOut(m_format->header());
    } else {
        m_plan = std::make_unique<Plan>(planFor(m_invocation));
        if (!m_plan->refusal.isEmpty()) {
            writeErr(m_plan->refusal);
            m_exitCode = exitcode::kUsage;
            finish();
            return;
        }
        m_steps = std::make_unique<StepFormat>(m_invocation.format);
        writeOut(m_steps->header());
    }
    for (const BoardPort& board : m_invocation.boards)
        m_boards.push_back(std::make_unique<BoardRun>(*this, board, m_format.get(), m_plan.get()));
    m_running = static_cast<int>(m_boards.size());
    for (const auto& board : m_boards)
        board->start();
}

const PortLister& BatchRun::lister() const
{
    static const SystemPortLister system;
    return m_env.lister != nullptr ? *m_env.lister : system;
}

const QList<SerialPortDescription>& BatchRun::presentPorts()
{
    // Once per run: every port that does not open names the same ports, and listing them takes
    // a while.
    if (!m_present)
        m_present = lister().ports();
    return *m_present;
}

void BatchRun::interrupt(int signal)
{
    if (m_interruptedBy != 0 || m_finished)
        return;
    m_interruptedBy = signal;
    for (const auto& board : m_boards)
        board->interrupt();
}

void BatchRun::boardDone()
{
    if (--m_running == 0)
        finish();
}

void BatchRun::finish()
{
    for (const auto& board : m_boards)
        m_exitCode = std::max(m_exitCode, board->exitCode());
    // The shell's way of saying that the run was stopped by the signal.
    if (m_interruptedBy != 0)
        m_exitCode = 128 + m_interruptedBy;
    // From the event loop: a caller that starts the run before entering it still hears of it.
    QTimer::singleShot(0, this, [this] {
        m_finished = true;
        emit finished(m_exitCode);
    });
}

void BatchRun::writeOut(const QByteArray& bytes)
{
    if (m_env.out != nullptr && !bytes.isEmpty())
        m_env.out->write(bytes);
}

void BatchRun::writeErr(const QString& line)
{
    if (m_env.err != nullptr)
        writeMessage(*m_env.err, line);
}

} // namespace vantrel::cli
