#pragma once

#include "acquisition/pollcycle.h"
#include "calibration/windows/calibration.h"
#include "calibration/windows/calibrationhost.h"
#include "fakeprompts.h"
#include "fakeserialline.h"
#include "feedback/statuspanels.h"
#include "link/meterlink.h"
#include "listgate.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWidget>

#include <functional>

namespace vantrel::test {

// Everything the calibration windows do that the user or the main window notices, in order:
// the host's calls, the message boxes, and the frames written.
using Journal = QStringList;

inline QString hexFrame(const QByteArray& frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper());
}

// FakePrompts, which answers and records, with each box also noted in the journal.
class JournalPrompts final : public Prompts {
public:
    explicit JournalPrompts(Journal& journal) : m_journal(journal) {}

    void inform(const QString& text, const QString& title) override
    {
        m_journal.append(QStringLiteral("inform [%1] %2").arg(title, text));
        fake.inform(text, title);
    }
    void warn(const QString& title, const QString& text, const QString& detail) override
    {
        m_journal.append(QStringLiteral("warn [%1] %2").arg(title, text));
        fake.warn(title, text, detail);
    }
    bool askYesNo(const QString& title, const QString& text) override
    {
        m_journal.append(QStringLiteral("ask [%1] %2").arg(title, text));
        return fake.askYesNo(title, text);
    }

    FakePrompts fake;

private:
    Journal& m_journal;
};

// The main window's side, as far as the calibration windows see it: it shows one Frame4 element
// at a time and notes each call.
class FakeHost final : public CalibrationHost {
public:
    explicit FakeHost(Journal& journal) : m_journal(journal) {}

    void showCalibrationFrame(int index, const QString& text5) override
    {
        m_journal.append(QStringLiteral("show Frame4(%1) %2").arg(index).arg(text5));
        for (int i = 0; i < 4; ++i)
            calibration->frame(i)->setVisible(i == index);
    }
    void setWorkModeEntriesEnabled(bool enabled) override
    {
        workModeEntriesEnabled = enabled;
        m_journal.append(enabled ? QStringLiteral("work mode entries enabled")
                                 : QStringLiteral("work mode entries disabled"));
    }
    void RestorePage() override
    {
        m_journal.append(QStringLiteral("RestorePage"));
        for (int i = 0; i < 4; ++i)
            calibration->frame(i)->setVisible(false);
        workModeEntriesEnabled = true;
    }

    Calibration* calibration = nullptr;
    bool workModeEntriesEnabled = true;

private:
    Journal& m_journal;
};

// Notes each written frame in the journal together with the state of both timers at the moment
// of the write. Connected before the poll cycle, so it sees the timers before the reply
// time-out is armed for the new request.
struct WriteProbe {
    struct Timers {
        bool timer1;
        bool timer2;
    };

    WriteProbe(MeterLink& link, FakeSerialLine& line, Journal& journal,
               std::function<PollCycle&()> poll)
    {
        QObject::connect(&link, &MeterLink::requestWritten, &link, [&line, &journal, this, poll] {
            journal.append(QStringLiteral("sent ") + hexFrame(line.written().last()));
            timersAtWrite.append({poll().Timer1().isActive(), poll().Timer2().isActive()});
        });
    }

    QList<Timers> timersAtWrite;
};

struct CalibrationFixture {
    explicit CalibrationFixture(bool portOpen = true)
    {
        host.calibration = &calibration;
        pageArea.resize(900, 600);
        pageArea.show();
        if (portOpen)
            link.choosePort(1);
        journal.clear();
    }

    // The control named `name` in the page area.
    template <typename T = QWidget> T* widget(const QString& name) const
    {
        return pageArea.findChild<T*>(name);
    }

    // Types `text` into an emptied entry, key by key.
    void type(const QString& entryName, const QString& text) const
    {
        auto* entry = widget<QLineEdit>(entryName);
        QVERIFY2(entry != nullptr, qPrintable(entryName));
        entry->clear();
        QTest::keyClicks(entry, text);
    }

    // Clicks a button, or an option button where its indicator and caption take the click.
    void click(const QString& name) const
    {
        auto* button = widget<QAbstractButton>(name);
        QVERIFY2(button != nullptr, qPrintable(name));
        QVERIFY2(button->isVisible(), qPrintable(name + " is not visible"));
        QPoint at = button->rect().center();
        if (auto* option = qobject_cast<QRadioButton*>(button)) {
            QStyleOptionButton style;
            style.initFrom(option);
            style.text = option->text();
            at = option->style()
                     ->subElementRect(QStyle::SE_RadioButtonClickRect, &style, option)
                     .center();
        }
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at);
    }

    // One step of a user's session: a menu entry or the energy page's button by its name,
    // "Text4=3200" to type, "Yes"/"No" for the answer to the next question, or a control to click.
    void step(const QString& s)
    {
        if (s == QLatin1String("PULSE_CONST"))
            calibration.openSetup();
        else if (s == QLatin1String("SETX_CAL"))
            calibration.openCurrentVoltage();
        else if (s == QLatin1String("PWR_CAL"))
            calibration.openApparentPower();
        else if (s == QLatin1String("SETX_SENSOR"))
            calibration.openPhaseLag();
        else if (s == QLatin1String("INIT_CAL"))
            calibration.resetAllCalibration();
        else if (s == QLatin1String("Clear_Energy"))
            calibration.clearEnergy();
        else if (s == QLatin1String("Yes") || s == QLatin1String("No"))
            prompts.fake.setAnswerYes(s == QLatin1String("Yes"));
        else if (s.contains(QLatin1Char('=')))
            type(s.section(QLatin1Char('='), 0, 0), s.section(QLatin1Char('='), 1));
        else
            click(s);
    }

    void run(const QStringList& steps)
    {
        for (const QString& s : steps)
            step(s);
    }

    QStringList written() const
    {
        QStringList frames;
        for (const QByteArray& f : line.written())
            frames.append(hexFrame(f));
        return frames;
    }

    Journal journal;
    FakeSerialLine line;
    JournalPrompts prompts{journal};
    StatusPanels status;
    // Records every meter-changing request and answers at once, unless a test holds it.
    ListGate gate;
    MeterLink link{line, prompts, status, gate};
    // Reads the poll cycle only when a frame is written, long after it is built.
    WriteProbe probe{link, line, journal, [this]() -> PollCycle& { return poll; }};
    PollCycle poll{link, status};
    QWidget pageArea;
    FakeHost host{journal};
    Calibration calibration{&pageArea, link, poll, status, prompts, host};
};

} // namespace vantrel::test
