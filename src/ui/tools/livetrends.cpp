/*
 * Stamps each decoded page with the clock's time and passes it to the history, announcing a change
 * only when the history's add returns true.
 */
#include "livetrends.h"

#include "acquisition/pollcycle.h"

#include <QDateTime>

namespace vantrel::ui {

LiveTrends::LiveTrends(const PollCycle& poll, QObject* parent) : LiveTrends(parent)
{
    connect(&poll, &PollCycle::pageDecoded, this, &LiveTrends::add);
}

LiveTrends::LiveTrends(QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

void LiveTrends::add(const PageTexts& texts)
{
    if (m_history.add(m_clock(), texts))
        emit changed();
}

} // namespace vantrel::ui
