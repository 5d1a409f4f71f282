#pragma once

#include "acquisition/decoders.h"
#include "trenddata.h"

#include <QObject>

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

    // A decoded page at the time its reply was read; pages other than the basic parameters, and
    // texts that are not numbers, are passed over.
    void add(const vantrel::DecodedPage& page);
    const TrendHistory& history() const { return m_history; }

signals:
    // A point was added.
    void changed();

private:
    TrendHistory m_history;
};

} // namespace ui
} // namespace vantrel
