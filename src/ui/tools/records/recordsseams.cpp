/*
 * Binds the struct's two callbacks to Qt's modal file and message dialogs, each of which blocks
 * until the user has answered.
 */
#include "recordsseams.h"

#include "recordswindowtexts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace vantrel::ui {

RecordsSeams RecordsSeams::desktop()
{
    RecordsSeams seams;
    seams.askSaveFileName = [](QWidget* parent, const QString& caption,
                               const QString& suggestedName) {
        // Joining the name to the home directory makes the dialog open there with it filled in.
        return QFileDialog::getSaveFileName(parent, caption, QDir::home().filePath(suggestedName),
                                            QString::fromUtf8(recordstext::kCsvFiles));
    };
    seams.showProblem = [](QWidget* parent, const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text);
    };
    return seams;
}

} // namespace vantrel::ui
