#pragma once

// vantrel-cli run in this process, against simulated meters: a command line and what came of it.

#include "cli/batchrun.h"
#include "cli/commandline.h"
#include "link/sendgate.h"
#include "listgate.h"
#include "simulatedmeter.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QStringList>

#include <map>
#include <memory>

namespace vantrel::test {

// Long enough for a sequence of three exchanges that all time out, on a busy machine.
inline constexpr int kRunMs = 30000;

struct Result {
    int code = -1;
    QByteArray out;
    QByteArray err;
    QStringList outLines() const
    {
        return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// Lends a test's gate to a board, which owns what it is given.
class LentGate final : public SendGate {
public:
    explicit LentGate(ListGate& gate) : m_gate(gate) {}
    GateTicket admit(const GatedRequest& request, Answer answer) override
    {
        return m_gate.admit(request, std::move(answer));
    }
    void withdraw(GateTicket ticket) override { m_gate.withdraw(ticket); }
    void settle(GateTicket ticket, ExchangeOutcome outcome, const QByteArray& reply) override
    {
        m_gate.settle(ticket, outcome, reply);
    }

private:
    ListGate& m_gate;
};

// Runs one command line in this process, each board with its own gate from `gates` (made on
// demand, by port as given).
inline Result run(const QStringList& args, std::map<QString, ListGate>* gates = nullptr)
{
    const cli::ParsedCommandLine parsed =
        cli::parseCommandLine(QStringList{QStringLiteral("vantrel-cli")} + args);
    Result r;
    if (!parsed.invocation) {
        r.code = cli::exitcode::kUsage;
        r.err = parsed.error.toUtf8();
        return r;
    }
    QBuffer out(&r.out);
    QBuffer err(&r.err);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    cli::Environment env;
    env.out = &out;
    env.err = &err;
    if (gates != nullptr) {
        env.makeGate = [gates](const cli::BoardPort& board) {
            return std::make_unique<LentGate>((*gates)[board.port]);
        };
    }
    cli::BatchRun batch(*parsed.invocation, std::move(env));
    QSignalSpy finished(&batch, &cli::BatchRun::finished);
    batch.start();
    if (!finished.wait(kRunMs))
        return r;
    r.code = finished.first().first().toInt();
    return r;
}

inline QStringList withMeter(const QString& line, const SimulatedMeter& meter)
{
    QStringList args = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& a : args)
        a.replace(QLatin1String("@M"), meter.linkPath());
    return args;
}

} // namespace vantrel::test
