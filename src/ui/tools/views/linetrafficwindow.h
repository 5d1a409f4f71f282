#pragma once

#include "trafficmodel.h"

#include <QTimer>
#include <QWidget>

#include <vector>

class QPushButton;
class QTableView;

namespace vantrel {

class LineTap;

namespace ui {

// "Line Traffic": every request and every read on the line, newest last, from the tap between the
// meter link and the real line. Opens with the rows the tap has kept.
class LineTrafficWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window even with a parent; the tap must outlive it.
    explicit LineTrafficWindow(LineTap& tap, QWidget* parent = nullptr);

    TrafficModel& model() { return m_model; }
    QTableView* table() const { return m_table; }

    bool isPaused() const;
    // Paused, the table stands still; resumed, it takes in what the tap kept meanwhile.
    void setPaused(bool paused);
    // Empties the table and the tap's rows.
    void clear();
    // The selected rows to the clipboard, tab-separated, one line each.
    void copySelection();
    // Rows come in at most this long after the tap made them, several at once.
    static constexpr int kShowDelayMs = 150;
    // The handler of that delay: the rows waiting go into the table now.
    void showPending();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take(const TrafficRow& row);
    void takeAll(const std::vector<TrafficRow>& rows);
    void fitBytesColumn(int width);
    void fitRows(int first, int last);
    int rowHeightFor(int lines) const;

    LineTap& m_tap;
    TrafficModel m_model;
    QTableView* m_table = nullptr;
    QPushButton* m_pause = nullptr;
    QTimer m_showTimer;
    std::vector<TrafficRow> m_pending;
    bool m_followNewest = true; // until the reader scrolls away from the newest row
    int m_oneLineHeight = 0;    // a row whose bytes take one line
    double m_lineSpacing = 0;
    int m_vMargin = 0;
};

} // namespace ui
} // namespace vantrel
