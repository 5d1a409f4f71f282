#pragma once

#include <QObject>
#include <QString>

#include <array>

namespace vantrel {

// The texts of the status bar's panels 1, 4 and 5 (1: port chosen, 4: outcome of the last
// exchange, 5: current activity). Panels 2 and 3, date and time, belong to the status bar itself.
class StatusPanels : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    enum Panel { Port = 1, Date = 2, Time = 3, Outcome = 4, Activity = 5 };

    QString text(int panel) const;
    void set(int panel, const QString& text);
    // The outcome of an exchange and the activity that goes with it, panel 4 before panel 5.
    void report(const QString& outcome, const QString& activity)
    {
        set(Outcome, outcome);
        set(Activity, activity);
    }

signals:
    void changed(int panel, const QString& text);

private:
    std::array<QString, 6> m_texts; // indexed by panel number; 0 unused
};

} // namespace vantrel
