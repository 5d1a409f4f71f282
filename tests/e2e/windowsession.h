#pragma once

// The real window over the real serial line, on the simulated meter: a session, its controls by
// window name, and waiting for what panel 4 states next.

#include "fakeprompts.h"
#include "link/qserialportline.h"
#include "records/journalgate.h"
#include "records/records.h"
#include "simulatedmeter.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QSignalSpy>

#include <memory>

namespace vantrel::test {

// A reply takes the 500 ms pause plus its line time; a poll at "0.5S" comes every 500 ms.
inline constexpr int kExchangeMs = 4000;

struct Session {
    SimulatedMeter meter;
    QSerialPortLine line;
    FakePrompts prompts;
    // The records as the program makes them, in the test's own data folder.
    records::Records journal{records::configuredRecords(QStringLiteral("vantrel"))};
    records::JournalGate gate{journal};
    std::unique_ptr<MainWindow> window;

    explicit Session(const QStringList& meterOptions = {}) : meter(meterOptions)
    {
        qputenv("VANTREL_COM1", meter.linkPath().toLocal8Bit());
        window = std::make_unique<MainWindow>(line, prompts, gate, &journal);
    }
    template <typename T> T* named(const QString& name) const
    {
        return window->findChild<T*>(name);
    }
    void trigger(const char* name) const
    {
        if (auto* a = named<QAction>(QLatin1String(name)))
            a->trigger();
    }
    void click(const char* name) const
    {
        if (auto* b = named<QAbstractButton>(QLatin1String(name)))
            b->click();
    }
    QString outcome() const { return window->status().text(StatusPanels::Outcome); }
    // Opens COM1 and starts a test of the page of `entry` at "0.5S".
    void startTest(const char* entry)
    {
        trigger("CO1");
        trigger(entry);
        trigger("S0");
        click("Command1");
    }
    QString box(TextBox array, int index) const
    {
        const QLineEdit* b = window->box(array, index);
        return b != nullptr ? b->text() : QStringLiteral("<none>");
    }
};

// Waits until panel 4 is next written with `text`; false once `timeoutMs` pass without it.
// Only a new write counts: the same text left by an earlier exchange does not.
inline bool waitForOutcome(Session& s, const QString& text, int timeoutMs = kExchangeMs)
{
    QSignalSpy changed(&s.window->status(), &StatusPanels::changed);
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype seen = 0;
    for (;;) {
        for (; seen < changed.size(); ++seen) {
            if (changed.at(seen).at(0).toInt() == StatusPanels::Outcome &&
                changed.at(seen).at(1).toString() == text)
                return true;
        }
        const auto left = static_cast<int>(deadline.remainingTime());
        if (left <= 0 || !changed.wait(left))
            break;
    }
    qWarning("panel 4 reads \"%s\", not \"%s\"", qPrintable(s.outcome()), qPrintable(text));
    return false;
}

} // namespace vantrel::test
