/*
 * Works out where a tool window opens next to the main window, and keeps window geometry and open
 * flags in an INI file from one run to the next. placeBeside tries the sides in a fixed order,
 * measuring each with roomOn, and placedOn turns the chosen side into a rectangle. WindowPlaces
 * goes through a single QSettings object: keep changes its values, and save prepares the folder,
 * writes them out and reports the result.
 */
#include "windowplaces.h"

#include "log/logfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace vantrel::ui {

namespace {

constexpr int kGap = 8;      // between the main window's frame and a tool window's
constexpr int kCascade = 32; // from one tool window to the next on the same side

enum Side { Right, Below, Left, Above };

// The room beside `main` on `side`, within the screen.
int roomOn(Side side, const QRect& main, const QRect& screen)
{
    switch (side) {
    case Right:
        // QRect::right() is the last pixel inside, so the difference counts the free pixels:
        // screen right 1919 and main right 1199 leave 720, less the gap 712. Negative when the
        // main window reaches past that edge.
        return screen.right() - main.right() - kGap;
    case Below:
        return screen.bottom() - main.bottom() - kGap;
    case Left:
        return main.left() - screen.left() - kGap;
    case Above:
        return main.top() - screen.top() - kGap;
    }
    return 0;
}

QRect placedOn(Side side, const QRect& main, QSize size, const QRect& screen, int cascade)
{
    // Must come before the clamps below: a size larger than the screen would put their upper bound
    // under the lower one, which std::clamp does not allow.
    size = size.boundedTo(screen.size());
    const int along = cascade * kCascade;
    QPoint at;
    switch (side) {
    case Right:
        // The + 1 steps from the last pixel inside the main frame to the first one outside it.
        at = {main.right() + 1 + kGap, main.top() + along};
        break;
    case Below:
        at = {main.left() + along, main.bottom() + 1 + kGap};
        break;
    case Left:
        at = {main.left() - kGap - size.width(), main.top() + along};
        break;
    case Above:
        at = {main.left() + along, main.top() - kGap - size.height()};
        break;
    }
    // Along the side, kept on the screen.
    if (side == Right || side == Left)
        at.setY(std::clamp(at.y(), screen.top(), screen.bottom() + 1 - size.height()));
    else
        at.setX(std::clamp(at.x(), screen.left(), screen.right() + 1 - size.width()));
    return {at, size};
}

} // namespace

QRect placeBeside(const QRect& mainFrame, const QSize& frame, const QSize& minimum,
                  const QRect& screen, int cascade)
{
    constexpr std::array kSides{Right, Below, Left, Above};
    for (Side side : kSides) {
        const int need = side == Right || side == Left ? frame.width() : frame.height();
        if (roomOn(side, mainFrame, screen) >= need)
            return placedOn(side, mainFrame, frame, screen, cascade);
    }
    // No side holds it whole: the widest room, the window shrunk to it.
    Side best = Right;
    // A side too small for the minimum scores -1 and so can't be chosen. The strict comparison
    // leaves a tie with the side listed first.
    int bestShare = -1;
    for (Side side : kSides) {
        const bool across = side == Right || side == Left;
        const int room = roomOn(side, mainFrame, screen);
        const int least = across ? minimum.width() : minimum.height();
        const int share = room >= least ? room : -1;
        if (share > bestShare) {
            best = side;
            bestShare = share;
        }
    }
    if (bestShare < 0) {
        // Not even its least size fits beside: to the right, as far as the screen allows.
        QRect placed = placedOn(Right, mainFrame, frame, screen, cascade);
        // placedOn clamps only along the side, so the left edge may still be off the screen here;
        // this pulls it back, over the main window if need be.
        placed.moveLeft(
            std::clamp(placed.left(), screen.left(), screen.right() + 1 - placed.width()));
        return placed;
    }
    // Only the dimension pointing away from the main window shrinks; placedOn limits the other to
    // the screen.
    QSize shrunk = frame;
    if (best == Right || best == Left)
        shrunk.setWidth(bestShare);
    else
        shrunk.setHeight(bestShare);
    return placedOn(best, mainFrame, shrunk, screen, cascade);
}

WindowPlaces::WindowPlaces(const QString& filePath) : m_settings(filePath, QSettings::IniFormat) {}

QString WindowPlaces::defaultFilePath(QString* problem)
{
    const log::LogFolder folder = log::logFolderFromEnvironment();
    if (folder.path.isEmpty()) {
        if (problem != nullptr)
            *problem =
                QStringLiteral("The tool windows' places are not kept: %1").arg(folder.problem);
        return {};
    }
    return folder.path + QStringLiteral("/windows.ini");
}

QByteArray WindowPlaces::geometry(const QString& window) const
{
    return m_settings.value(window + QStringLiteral("/geometry")).toByteArray();
}

bool WindowPlaces::wasOpen(const QString& window) const
{
    return m_settings.value(window + QStringLiteral("/open"), false).toBool();
}

void WindowPlaces::keep(const QString& window, const QByteArray& geometry, bool open)
{
    m_settings.setValue(window + QStringLiteral("/geometry"), geometry);
    m_settings.setValue(window + QStringLiteral("/open"), open);
}

bool WindowPlaces::save()
{
    // The folder is the log's: private to the user, as the log makes it.
    const QString folder = QFileInfo(m_settings.fileName()).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // sync() has to run before status(), so that an error in writing shows in the result.
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

} // namespace vantrel::ui
