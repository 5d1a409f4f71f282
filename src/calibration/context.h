#pragma once

#include "forms/forms.h"
#include "link/meterfloat.h"
#include "numberentry.h"

#include <QByteArray>
#include <QHash>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;
class QRadioButton;

namespace vantrel {

class CalibrationHost;
class MeterLink;
class PollCycle;

namespace calibration {

// The window-level calibration variables, 16-bit signed as the window keeps them. All start at
// 0; the windows set them when they open and from their options.
struct Variables {
    std::int16_t CalPhase = 0;
    std::int16_t CalRegion = 0;
    std::int16_t CalChannel = 0;
    std::int16_t WorkingMode = 0;
};

// What every calibration window works with, and the steps they share.
class Context {
public:
    Context(MeterLink& link, PollCycle& poll, CalibrationHost& host);

    MeterLink& link;
    PollCycle& poll;
    CalibrationHost& host;
    Variables vars;

    // The open-port test of every calibration sender.
    bool portOpenCheck();
    // A reset: the Yes/No question, the port test, the 'f' request, then panel 4 emptied and
    // panel 5 "Link".
    void askAndReset(const char* question, const QByteArray& payload);
    // The number typed into `entry`. When it cannot be sent the user is told which entry is
    // wrong and what it takes; the entry keeps its text and gets the focus for correction.
    std::optional<MeterFloat> meterFloatFrom(QLineEdit* entry, const char* entryName);
    std::optional<std::uint16_t> pulseConstantFrom(QLineEdit* entry, const char* entryName);

private:
    void reportEntry(QLineEdit* entry, EntryProblem problem, const char* entryName,
                     EntryAccepts accepts);
};

// Payload byte of a window-level value.
inline char payloadByte(int value)
{
    return static_cast<char>(static_cast<std::uint8_t>(value));
}

// The effect of each option button. The user's selection and a selection from code run the same
// effect; selecting from code a button that is already selected runs it too (Qt signals nothing
// then), which the openers rely on to reset the window.
class OptionEffects {
public:
    // The effects run only while `owner` lives: the buttons belong to the page area and may
    // outlive the window objects.
    explicit OptionEffects(QObject* owner) : m_owner(owner) {}

    void on(QRadioButton* option, std::function<void()> effect);
    void select(QRadioButton* option);

private:
    QObject* m_owner;
    QHash<QRadioButton*, std::function<void()>> m_effects;
};

// A control of `root` by its window name; it must exist (the layout tables built it).
template <typename T> T* control(const QWidget* root, const char* name, int index = -1)
{
    T* widget = root->findChild<T*>(forms::controlName(name, index));
    Q_ASSERT_X(widget != nullptr, "calibration::control", name);
    return widget;
}

} // namespace calibration
} // namespace vantrel
