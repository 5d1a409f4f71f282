#pragma once

#include <QDialog>

class QLineEdit;

namespace vantrel::ui {

// "Tools → Board Identity...": the identity of the board on the bench, kept in the settings file
// until changed. Every journal entry and recording made afterwards carries it.
class BoardIdentityDialog : public QDialog {
    Q_OBJECT
public:
    explicit BoardIdentityDialog(QWidget* parent = nullptr);

    QLineEdit* identityEdit() const { return m_identity; }

    // OK: stores the text as typed and announces it.
    void accept() override;

signals:
    void boardIdentityChanged(const QString& identity);

private:
    QLineEdit* m_identity;
};

} // namespace vantrel::ui
