#pragma once

#include "acquisition/decoders.h"
#include "trenddata.h"

#include <QObject>

#include <functional>

namespace vantrel {

class PollCycle;

namespace ui {

// The numeric boxes of the basic-parameters page over the last hour at "0.5S", from the
// program's start, whether or not Trends is open: opening Trends shows what was polled before.
// A poll costs it the parse of the page's numbers and one point a box (see bench/trends_hour).
class LiveTrends : public QObject {
    Q_OBJECT
public:
    // Fed by every page the poll cycle decodes.
    explicit LiveTrends(const PollCycle& poll, QObject* parent = nullptr);
    // Fed by add() alone.
    explicit LiveTrends(QObject* parent = nullptr);

    // A decoded page at the time the clock gives; pages other than the basic parameters, and
    // texts that are not numbers, are passed over.
    void add(const vantrel::PageTexts& texts);
    const TrendHistory& history() const { return m_history; }

    // Milliseconds since the epoch; the system clock unless a test gives another.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

signals:
    // A point was added.
    void changed();

private:
    std::function<qint64()> m_clock;
    TrendHistory m_history;
};

} // namespace ui
} // namespace vantrel
