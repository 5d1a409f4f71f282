#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

class QEvent;
class QWidget;

namespace vantrel::ui {

// Marks a window whose input is never held: a tool window or a dialog that only reads or
// records. What lies inside it is free too.
void setFreeOfInputHold(QWidget* window);
bool isFreeOfInputHold(const QWidget* widget);

// Holds the user's input to one window while the reply pause runs, and gives it back in order
// once the pause ends, so that what is seen and sent comes out as it did when the pause held the
// whole thread.
//
// An application-wide event filter: while holding it takes clones of mouse, wheel and key input,
// shortcuts, context menus and the window-system close addressed to the window, its menus and
// popups, its calibration windows and its dialogs (a receiver is the window's when its parent
// chain reaches the window before a window marked free; a QAction by the widgets it sits in).
// Everything else passes: paint, layout, accessibility and window-system events, and all input
// to the windows marked free. Released, the clones are sent in order through the application, so
// they propagate as input does; one whose receiver has gone, is hidden, or is now blocked by a
// modal dialog is dropped, as the window system would drop it.
class InputHold : public QObject {
    Q_OBJECT
public:
    // Installs itself on the application; `window` outlives it or is tracked.
    explicit InputHold(QWidget* window, QObject* parent = nullptr);
    ~InputHold() override;

    void hold();
    // Stops holding and delivers what was held. A hold begun by what is delivered keeps the rest.
    void release();
    bool holding() const { return m_holding; }
    qsizetype heldCount() const { return qsizetype(m_held.size()); }

    // Whether input addressed to `receiver` belongs to the window (and is held while holding).
    bool belongsToWindow(const QObject* receiver) const;
    // Whether events of this type are user input that the hold takes.
    static bool isHeldKind(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        QPointer<QObject> receiver;
        std::unique_ptr<QEvent> event;
    };
    void deliverHeld();
    void deliver(Held& held);
    // The widget whose state decides whether input to `receiver` can still be delivered.
    const QWidget* actsFor(const QObject* receiver) const;

    QPointer<QWidget> m_window;
    bool m_holding = false;
    bool m_delivering = false;
    quint64 m_delivery = 0; // counts deliveries, so a stale hand-over does nothing
    std::deque<Held> m_held;
};

} // namespace vantrel::ui
