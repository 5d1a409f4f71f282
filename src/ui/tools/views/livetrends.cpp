/*
 * Passes decoded pages on to the history when they carry the trend page's id, and emits changed()
 * only if the history reports a point added.
 */
#include "livetrends.h"

#include "acquisition/pollcycle.h"

namespace vantrel::ui {

LiveTrends::LiveTrends(const PollCycle& poll, QObject* parent) : LiveTrends(parent)
{
    connect(&poll, &PollCycle::pageDecoded, this, &LiveTrends::add);
}

LiveTrends::LiveTrends(QObject* parent) : QObject(parent) {}

void LiveTrends::add(const DecodedPage& page)
{
    if (page.pageId == kTrendPage && m_history.add(page.atUtcMs, page.boxes))
        emit changed();
}

} // namespace vantrel::ui
