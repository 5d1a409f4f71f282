#pragma once

#include <QObject>

#include <array>

class QLabel;
class QStatusBar;
class QTimer;

namespace vantrel {

class StatusPanels;

namespace ui {

// StatusBar1's five panels, left to right: the port (1), the date (2), the time (3), the outcome
// of the last exchange (4, taking the rest of the width) and the activity (5). Panels 1, 4 and 5
// show the status panels model; 2 and 3 are kept current by a clock of their own.
class StatusBar : public QObject {
    Q_OBJECT
public:
    StatusBar(QStatusBar* bar, StatusPanels& status);

    QLabel* panel(int number) const;
    QTimer* clock() const { return m_clock; }

    void updateClock();

private:
    void setPanelText(int number, const QString& text);

    std::array<QLabel*, 6> m_panels{}; // indexed by panel number; 0 unused
    QTimer* m_clock = nullptr;
};

} // namespace ui
} // namespace vantrel
