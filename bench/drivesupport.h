#pragma once

// What the window drivers of the soak and the whole-program benchmark share: prompts that nobody
// has to answer, the process's memory and CPU figures, the clock since the process started, and a
// probe for the first frame a window paints.

#include "feedback/prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <optional>
#include <sys/resource.h>

#include <unistd.h>

namespace vantrel::bench {

// A driven window has nobody to answer a box: say it on stderr, count it, and go on. A run
// during which a box came up has gone wrong, and says so.
class CountingPrompts final : public Prompts {
public:
    void inform(const QString& text, const QString& title) override { say(title, text); }
    void warn(const QString& title, const QString& text, const QString& detail) override
    {
        say(title, text + QLatin1Char(' ') + detail);
    }
    bool askYesNo(const QString& title, const QString& text) override
    {
        say(title, text);
        return false;
    }
    int shown() const { return m_shown; }

private:
    void say(const QString& title, const QString& text)
    {
        ++m_shown;
        QTextStream(stderr) << "box: " << title << ": " << text << '\n';
    }
    int m_shown = 0;
};

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1.
inline std::int64_t procStatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// What the heap holds in use, in kB, over every malloc arena (the records' threads have their
// own): the arenas' size less their free chunks. Tells data that grows from a heap that only
// fragments, which RSS alone cannot. -1 when glibc's report cannot be read.
inline std::int64_t heapInUseKb()
{
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr)
        return -1;
    const bool ok = malloc_info(0, stream) == 0;
    std::fclose(stream);
    const QByteArray report = ok ? QByteArray(text, static_cast<qsizetype>(size)) : QByteArray();
    std::free(text);
    // The totals follow the last </heap>: <total type="fast"|"rest" size=.../> are free chunks,
    // <system type="current" size=.../> what the arenas hold from the system.
    const qsizetype totals = report.lastIndexOf("</heap>");
    if (totals < 0)
        return -1;
    const auto sizeAfter = [&](const char* tag) -> std::int64_t {
        const qsizetype at = report.indexOf(tag, totals);
        if (at < 0)
            return -1;
        const qsizetype from = report.indexOf("size=\"", at) + 6;
        return report.mid(from, report.indexOf('"', from) - from).toLongLong();
    };
    const std::int64_t fast = sizeAfter("<total type=\"fast\"");
    const std::int64_t rest = sizeAfter("<total type=\"rest\"");
    const std::int64_t system = sizeAfter("<system type=\"current\"");
    const std::int64_t mapped = sizeAfter("<total type=\"mmap\"");
    if (fast < 0 || rest < 0 || system < 0)
        return -1;
    return (system - fast - rest + std::max<std::int64_t>(mapped, 0)) / 1024;
}

// CPU seconds of the whole process, user and system.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// How often the calling thread has gone to sleep and been woken since it began (voluntary context
// switches): the wake-ups an event loop pays for, counted the same on a busy machine as on an
// idle one, unlike its CPU time.
inline std::int64_t threadWakeups()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

inline std::int64_t nowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// Milliseconds since the process started. The launching script passes its wall-clock time in
// VANTREL_BENCH_T0_NS (date +%s%N) just before it starts the program, which is exact to a
// fraction of a millisecond; without it the kernel's start time is used, which only counts in
// clock ticks (10 ms).
class ProcessClock {
public:
    ProcessClock()
    {
        bool ok = false;
        const std::int64_t t0 = qEnvironmentVariable("VANTREL_BENCH_T0_NS").toLongLong(&ok);
        if (ok && t0 > 0) {
            m_originNs = t0;
            m_clock = CLOCK_REALTIME;
            m_fromScript = true;
            return;
        }
        m_originNs = kernelStartNs();
        m_clock = CLOCK_BOOTTIME;
    }
    double elapsedMs() const { return static_cast<double>(nowNs(m_clock) - m_originNs) / 1e6; }
    bool fromScript() const { return m_fromScript; }
    // The same measured against the kernel's start time, as a cross-check of the script's.
    static double sinceKernelStartMs()
    {
        return static_cast<double>(nowNs(CLOCK_BOOTTIME) - kernelStartNs()) / 1e6;
    }

private:
    // Field 22 of /proc/self/stat: start time in clock ticks after boot.
    static std::int64_t kernelStartNs()
    {
        QFile stat(QStringLiteral("/proc/self/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            return nowNs(CLOCK_BOOTTIME);
        const QByteArray text = stat.readAll();
        // The command name (field 2) may hold spaces; the fields after it are counted from ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        const std::int64_t ticks = fields.value(19).toLongLong();
        const long hz = sysconf(_SC_CLK_TCK);
        return ticks * (1'000'000'000 / (hz > 0 ? hz : 100));
    }

    std::int64_t m_originNs = 0;
    clockid_t m_clock = CLOCK_BOOTTIME;
    bool m_fromScript = false;
};

// Records when `window` has finished painting its first frame: the first paint event of the
// window or any of its children starts the frame, and the frame is complete when control is back
// in the event loop (every widget of one frame is painted in one pass).
class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(QWidget& window, const ProcessClock& clock) : m_window(window), m_clock(clock)
    {
        qApp->installEventFilter(this);
    }
    std::optional<double> firstPaintStartMs() const { return m_startMs; }
    std::optional<double> firstPaintDoneMs() const { return m_doneMs; }
    // Called once the first frame is complete.
    void setOnDone(std::function<void()> onDone) { m_onDone = std::move(onDone); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_startMs && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window) {
            m_startMs = m_clock.elapsedMs();
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_doneMs = m_clock.elapsedMs();
                if (m_onDone)
                    m_onDone();
            });
        }
        return false;
    }

private:
    QWidget& m_window;
    const ProcessClock& m_clock;
    std::optional<double> m_startMs;
    std::optional<double> m_doneMs;
    std::function<void()> m_onDone;
};

} // namespace vantrel::bench
