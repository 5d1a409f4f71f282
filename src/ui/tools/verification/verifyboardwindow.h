#pragma once

#include "records/checkrecord.h"
#include "ui/tools/records/recordsseams.h"
#include "verification/basicreadings.h"
#include "verification/check.h"
#include "verification/reportsettings.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace vantrel {
class PollCycle;
struct DecodedPage;
namespace records {
class Records;
}
} // namespace vantrel

namespace vantrel::ui {

// "Tools → Verify Board...": one check of the board on the bench, as found or as left, at one
// point and load. For voltage and current the reference meter's reading is typed and the meter's
// is the mean of its last basic-parameters polls (typed when there are none); for apparent power
// and phase lag the reference standard's error is typed. The error, the limit in force and the
// verdict show before "Record", which writes the check into the journal on the records' thread.
// Under it, the board's checks so far, newest first.
class VerifyBoardWindow : public QWidget {
    Q_OBJECT
public:
    // `devicePath` names the port the meter is read through, for the journal.
    VerifyBoardWindow(records::Records& records, PollCycle& poll, RecordsSeams seams,
                      std::function<QString()> devicePath, QWidget* parent = nullptr);

    // Shown in the window's controls, for tests.
    QComboBox* stage() const { return m_stage; }
    QComboBox* load() const { return m_load; }
    QComboBox* kind() const { return m_kind; }
    QComboBox* phase() const { return m_phase; }
    QComboBox* region() const { return m_region; }
    QLineEdit* reference() const { return m_reference; }
    QSpinBox* polls() const { return m_polls; }
    QLineEdit* meterReading() const { return m_meterReading; }
    QLabel* meterStatus() const { return m_meterStatus; }
    QLineEdit* error() const { return m_error; }
    QLabel* result() const { return m_result; }
    QPushButton* recordButton() const { return m_record; }
    QTableWidget* checks() const { return m_checks; }
    QLabel* status() const { return m_status; }

    // The check as it stands, or nullopt with the problem shown in place of the result.
    std::optional<records::CheckRecord> currentCheck(QString& problem) const;

public slots:
    // Reads the board identity and the report settings again and lists the board's checks.
    void refresh();
    // Records the check shown; a problem is shown in a box and nothing is recorded.
    void record();
    // Works the error, the limit and the verdict out again.
    void preview();
    // One decoded page of the poll cycle.
    void takePage(const vantrel::DecodedPage& page);

signals:
    // A check was recorded (true) or refused or not written (false).
    void recorded(bool done);
    // The board's checks were read and listed.
    void checksListed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void chooseBoard();
    void kindChanged();
    void showMeterReading();
    void listChecks(const QList<records::CheckRecord>& checks, const QList<qint64>& times);
    verification::CheckInput input() const;
    void showProblem(const QString& text);

    records::Records& m_records;
    RecordsSeams m_seams;
    std::function<QString()> m_devicePath;
    verification::BasicReadings m_readings;
    verification::ReportSettings m_settings;
    QStringList m_settingsProblems;
    QString m_board;
    bool m_meterFromPolls = false; // the meter's reading box holds a mean, not what was typed
    int m_meterPollsShown = 0;
    bool m_recording = false;

    QLineEdit* m_boardText;
    QPushButton* m_giveBoard;
    QComboBox* m_stage;
    QComboBox* m_load;
    QComboBox* m_kind;
    QComboBox* m_phase;
    QComboBox* m_region;
    QLabel* m_referenceLabel;
    QLineEdit* m_reference;
    QLabel* m_pollsLabel;
    QSpinBox* m_polls;
    QLabel* m_meterLabel;
    QLineEdit* m_meterReading;
    QLabel* m_meterStatus;
    QLabel* m_errorLabel;
    QLineEdit* m_error;
    QLabel* m_result;
    QPushButton* m_record;
    QTableWidget* m_checks;
    QLabel* m_status;
    QTimer* m_age; // a reading grows too old even when no page comes
};

} // namespace vantrel::ui
