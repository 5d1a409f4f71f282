#pragma once

// The main window over a fake serial line, answering every message box, for the window tests.

#include "fakeprompts.h"
#include "fakeserialline.h"
#include "listgate.h"
#include "records/journalgate.h"
#include "records/records.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QByteArray>
#include <QLabel>
#include <QtGlobal>

#include <memory>

namespace vantrel::test {

struct WindowFixture {
    // The records are those a program makes (a journal file in the data folder, on a thread of
    // its own) when `withRecords`; otherwise a gate that keeps its record in memory.
    explicit WindowFixture(bool withRecords = false)
        : records(withRecords ? std::make_unique<vantrel::records::Records>(
                                    vantrel::records::configuredRecords(QStringLiteral("vantrel")))
                              : nullptr),
          journalGate(withRecords ? std::make_unique<vantrel::records::JournalGate>(*records)
                                  : nullptr),
          window(line, prompts,
                 journalGate ? static_cast<SendGate&>(*journalGate) : static_cast<SendGate&>(gate),
                 records.get())
    {
        // Replies the tests deliver are whole already: no reply pause.
        window.poll().setPause([](SerialLine&) {});
        // Every page and calibration window, as they are once the window has been painted.
        window.buildAll();
    }

    std::unique_ptr<vantrel::records::Records> records;
    std::unique_ptr<vantrel::records::JournalGate> journalGate;
    ListGate gate;
    FakeSerialLine line;
    FakePrompts prompts;
    MainWindow window;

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
