#pragma once

// The main window over a fake serial line, answering every message box, for the window tests.

#include "fakeprompts.h"
#include "fakeserialline.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QByteArray>
#include <QLabel>
#include <QtGlobal>

namespace vantrel::test {

struct WindowFixture {
    FakeSerialLine line;
    FakePrompts prompts;
    MainWindow window{line, prompts};

    WindowFixture()
    {
        // Replies the tests deliver are whole already: no reply pause.
        window.poll().setPause([](SerialLine&) {});
        // Every page and calibration window, as they are once the window has been painted.
        window.buildAll();
    }

    // The child of the window with this object name; a missing one ends the test run loudly.
    template <typename T> T* named(const QString& name) const
    {
        T* found = window.findChild<T*>(name);
        if (found == nullptr)
            qFatal("no %s named %s", T::staticMetaObject.className(), qPrintable(name));
        return found;
    }

    QAction* action(const char* name) const { return named<QAction>(QLatin1String(name)); }
    void trigger(const char* name) const { action(name)->trigger(); }
    QString panel(int number) const
    {
        return named<QLabel>(QStringLiteral("Panel%1").arg(number))->text();
    }
    // Whether the widget would be seen were the window on screen.
    bool shown(const QString& name) const { return named<QWidget>(name)->isVisibleTo(&window); }
};

inline QByteArray hex(const char* spaced)
{
    return QByteArray::fromHex(QByteArray(spaced).replace(' ', ""));
}

} // namespace vantrel::test
