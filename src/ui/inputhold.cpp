#include "inputhold.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMenu>
#include <QWidget>

namespace vantrel::ui {

namespace {

constexpr char kFreeProperty[] = "vantrelFreeOfInputHold";

// The widget an event to `receiver` would act on, for the walk up the parent chain.
const QWidget* anchorOf(const QObject* receiver)
{
    if (receiver == nullptr)
        return nullptr;
    if (receiver->isWidgetType())
        return static_cast<const QWidget*>(receiver);
    return nullptr;
}

// Whether a modal window that does not contain `widget` keeps input from it now.
bool blockedByModal(const QWidget* widget)
{
    const QWidget* window = widget->window();
    const auto inside = [window](const QWidget* modal) {
        for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
            if (w == modal)
                return true;
        }
        return false;
    };
    for (const QWidget* modal : QApplication::topLevelWidgets()) {
        if (!modal->isVisible() || modal->windowModality() == Qt::NonModal || inside(modal))
            continue;
        if (modal->windowModality() == Qt::ApplicationModal)
            return true;
        // Window-modal: it blocks the windows it was opened over.
        for (const QWidget* p = modal->parentWidget(); p != nullptr; p = p->parentWidget()) {
            if (p->window() == window)
                return true;
        }
    }
    return false;
}

} // namespace

void setFreeOfInputHold(QWidget* window)
{
    window->setProperty(kFreeProperty, true);
}

bool isFreeOfInputHold(const QWidget* widget)
{
    return widget->property(kFreeProperty).toBool();
}

InputHold::InputHold(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
{
    qApp->installEventFilter(this);
}

InputHold::~InputHold()
{
    if (qApp != nullptr)
        qApp->removeEventFilter(this);
}

bool InputHold::isHeldKind(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
        return true;
    case QEvent::Close:
        // The title bar's close; a close the program asks for itself goes through.
        return event->spontaneous();
    default:
        return false;
    }
}

bool InputHold::belongsToWindow(const QObject* receiver) const
{
    if (m_window.isNull() || receiver == nullptr)
        return false;
    if (const auto* action = qobject_cast<const QAction*>(receiver)) {
        for (const QObject* in : action->associatedObjects()) {
            if (belongsToWindow(in))
                return true;
        }
        return action->parent() != nullptr && belongsToWindow(action->parent());
    }
    const QWidget* widget = anchorOf(receiver);
    if (widget == nullptr) {
        // A QShortcut and the like act for their parent; a QWindow's input reaches its widgets,
        // where it is decided.
        const QObject* parent = receiver->parent();
        return parent != nullptr && !receiver->isWindowType() && belongsToWindow(parent);
    }
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (isFreeOfInputHold(w))
            return false;
        if (w == m_window)
            return true;
    }
    return false;
}

const QWidget* InputHold::actsFor(const QObject* receiver) const
{
    if (receiver->isWidgetType())
        return static_cast<const QWidget*>(receiver);
    // A QShortcut acts for its parent; an action for the widget that holds it, past the menus
    // (popups, hidden until opened, whose actions take keys all the same), else the window.
    for (const QObject* o = receiver->parent(); o != nullptr; o = o->parent()) {
        if (o->isWidgetType() && qobject_cast<const QMenu*>(o) == nullptr)
            return static_cast<const QWidget*>(o);
    }
    return m_window.data();
}

bool InputHold::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_holding || !isHeldKind(event) || !belongsToWindow(watched))
        return false;
    m_held.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    // A close the window system asked for stays undone (the window stays open) until delivered.
    if (event->type() == QEvent::Close)
        event->ignore();
    else
        event->accept();
    return true;
}

void InputHold::hold()
{
    m_holding = true;
}

void InputHold::release()
{
    m_holding = false;
    deliverHeld();
}

void InputHold::deliverHeld()
{
    // One delivery loop at a time: what an event's handler releases is taken by this loop.
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_holding && !m_held.empty()) {
        Held next = std::move(m_held.front());
        m_held.pop_front();
        // A handler that opens a modal dialog waits in the dialog's event loop. What is still
        // held is then handed over from there, where the dialog keeps it from the window, as
        // the window system's queue would be; only a handler that returns lets this loop go on.
        const quint64 delivery = ++m_delivery;
        QMetaObject::invokeMethod(
            this,
            [this, delivery] {
                if (delivery != m_delivery)
                    return;
                m_delivering = false;
                deliverHeld();
            },
            Qt::QueuedConnection);
        deliver(next);
        ++m_delivery;
        m_delivering = true;
    }
    m_delivering = false;
}

void InputHold::deliver(Held& held)
{
    QObject* receiver = held.receiver.data();
    if (receiver == nullptr)
        return;
    // An action or a shortcut is judged by the widget it acts for: one behind a modal dialog
    // opened meanwhile no longer takes a key, as the window system's shortcut map would have it.
    if (const QWidget* widget = actsFor(receiver)) {
        if (!widget->isVisible() || blockedByModal(widget))
            return;
    }
    if (held.event->type() == QEvent::Close && receiver->isWidgetType()) {
        // As the window system's close: the window hides when its handler accepts.
        static_cast<QWidget*>(receiver)->close();
        return;
    }
    QCoreApplication::sendEvent(receiver, held.event.get());
}

} // namespace vantrel::ui
