#pragma once

#include "acquisition/decoders.h"
#include "livetrends.h"
#include "trenddata.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace vantrel {

class PollCycle;
class Prompts;

namespace ui {

class TrendChart;

// "Trends": up to six numeric boxes of the basic-parameters page over time, live while polling
// (the last hour at "0.5S", kept by LiveTrends from the program's start) or over a recorded
// session.
class TrendsWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window even with a parent, drawing `live` (which outlives it) as it grows.
    // `prompts` tells the user when a picture cannot be saved.
    TrendsWindow(LiveTrends& live, Prompts& prompts, QWidget* parent = nullptr);
    // With live trends of its own, fed by every page the poll cycle decodes from now on.
    TrendsWindow(const PollCycle& poll, Prompts& prompts, QWidget* parent = nullptr);
    // With live trends of its own, not fed by anything: showPage() is called by whoever has the
    // pages.
    explicit TrendsWindow(Prompts& prompts, QWidget* parent = nullptr);

    // A decoded page at the time its reply was read: a basic-parameters page adds a point to
    // every box, any other page is passed over. Kept while a recorded session is shown.
    void showPage(const vantrel::DecodedPage& page);
    // Shows a recorded session (its polls in any order) instead of the live points.
    void showRecorded(const QString& title, std::vector<TimedTexts> polls);
    // Back to the live points.
    void showLive();
    // Offers "Recorded Session...", which calls `choose` (the records know the sessions; this
    // window only draws one). Without it the button is not shown.
    void setRecordedSessionChooser(std::function<void()> choose);
    bool isLive() const { return m_showingLive; }

    // The boxes followed, by Text10 index; at most kMaxTrends, in trendBoxes() order.
    std::vector<int> chosenBoxes() const;
    void chooseBoxes(const std::vector<int>& indices);

    const TrendHistory& liveHistory() const { return m_live->history(); }
    TrendChart* chart() const { return m_chart; }
    QListWidget* boxList() const { return m_boxes; }

    // "Save Picture...": asks for a file name, writes the chart as PNG there.
    void savePicture();
    // Asks the user where to save the picture; empty when they cancel. Default: a file dialog.
    void setFileNameChooser(std::function<QString(QWidget*)> chooser)
    {
        m_chooseFileName = std::move(chooser);
    }

private:
    void onBoxChanged();
    void applyChoice();

    void liveChanged();

    Prompts& m_prompts;
    std::function<QString(QWidget*)> m_chooseFileName;
    std::unique_ptr<LiveTrends> m_ownLive; // when none was given
    LiveTrends* m_live;
    TrendHistory m_recorded{1};
    bool m_showingLive = true;
    QListWidget* m_boxes = nullptr;
    TrendChart* m_chart = nullptr;
    QLabel* m_source = nullptr;
    QPushButton* m_liveButton = nullptr;
    QPushButton* m_recordedButton = nullptr;
    std::function<void()> m_chooseRecorded;
};

} // namespace ui
} // namespace vantrel
