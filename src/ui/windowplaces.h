#pragma once

#include <QByteArray>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace vantrel::ui {

// Where a tool window asks to open (its frame, in screen coordinates): to the right of the main
// window's frame, or below it when the screen is too narrow, then to its left or above it; never
// over it while the screen has room beside it. `cascade` moves the n-th window already open
// along that side, so that two do not cover each other exactly. When no side has room for the
// whole window, the side with the most room gets it, shrunk to that room down to `minimum`.
QRect placeBeside(const QRect& mainFrame, const QSize& frame, const QSize& minimum,
                  const QRect& screen, int cascade = 0);

// The tool windows' places and sizes and which were open, kept from one run to the next in a
// file of their own: window state is no setting a user edits, and the settings file is shared
// with vantrel-cli. Groups by the window's object name.
class WindowPlaces {
public:
    explicit WindowPlaces(const QString& filePath);

    // $XDG_STATE_HOME/vantrel/windows.ini (default ~/.local/state/vantrel/windows.ini); empty,
    // with `problem` saying why, when that folder cannot be named.
    static QString defaultFilePath(QString* problem = nullptr);

    QString filePath() const { return m_settings.fileName(); }
    // As QWidget::saveGeometry() gave it; empty when none is kept.
    QByteArray geometry(const QString& window) const;
    bool wasOpen(const QString& window) const;
    void keep(const QString& window, const QByteArray& geometry, bool open);
    // Writes what was kept; false when the file cannot be written.
    bool save();

private:
    mutable QSettings m_settings;
};

} // namespace vantrel::ui
