#pragma once

#include <QObject>
#include <QString>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vantrel::ui {

// The right-hand side of the client area: the "Work Status" frame (Frame2) with the page shown
// (Text5) and the refresh speed (Text6), "Start Test" (Command1), "Stop Test" (Command2) and the
// logo (Image1).
class WorkStatus : public QObject {
    Q_OBJECT
public:
    explicit WorkStatus(QWidget* clientArea);

    QGroupBox* frame() const { return m_frame2; }
    QLineEdit* text5() const { return m_text5; }
    QLineEdit* text6() const { return m_text6; }
    QPushButton* startTest() const { return m_command1; }
    QPushButton* stopTest() const { return m_command2; }

    // Start Test and Stop Test are hidden while a calibration window is shown.
    void setTestButtonsShown(bool shown);

private:
    QGroupBox* m_frame2 = nullptr;
    QLineEdit* m_text5 = nullptr;
    QLineEdit* m_text6 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
};

} // namespace vantrel::ui
