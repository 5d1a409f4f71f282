#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vantrel::ui {

// What the records windows ask of the desktop, so that tests can answer in their place.
struct RecordsSeams {
    // The file to write, or an empty string when the user cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& suggestedName)>
        askSaveFileName;
    // A problem box: what failed and how to fix it.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showProblem;

    // QFileDialog and QMessageBox.
    static RecordsSeams desktop();
};

} // namespace vantrel::ui
