#pragma once

#include "link/sendgate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel::test {

// A send gate that keeps its record in memory: every admitted request, then its outcome. Told to
// refuse, it records nothing and says why, as a journal that cannot be written does.
class ListGate final : public SendGate {
public:
    struct Entry {
        GatedRequest request;
        std::optional<ExchangeOutcome> outcome;
        QByteArray reply;
    };

    bool admit(const GatedRequest& request, QString& problem) override
    {
        if (onAdmit)
            onAdmit(request);
        if (!refusal.isEmpty()) {
            problem = refusal;
            return false;
        }
        entries.append({request, std::nullopt, {}});
        return true;
    }
    void settle(ExchangeOutcome outcome, const QByteArray& reply) override
    {
        if (entries.isEmpty() || entries.last().outcome)
            return;
        entries.last().outcome = outcome;
        entries.last().reply = reply;
    }

    QString refusal;                                  // not empty: refuse with this problem
    std::function<void(const GatedRequest&)> onAdmit; // called before the decision
    QList<Entry> entries;
};

} // namespace vantrel::test
