/*
 * Asks for the board's identity in a single field filled from the stored one. OK stores the text
 * and announces it, while Cancel leaves the stored identity as it was.
 */
#include "boardidentitydialog.h"

#include "forms/forms.h"
#include "records/boardidentity.h"
#include "recordswindowtexts.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vantrel::ui {

BoardIdentityDialog::BoardIdentityDialog(QWidget* parent)
    : QDialog(parent), m_identity(new QLineEdit(this))
{
    forms::setControlName(this, QStringLiteral("BoardIdentity"));
    setWindowTitle(QString::fromUtf8(recordstext::kBoardIdentityTitle));

    auto* label = new QLabel(QString::fromUtf8(recordstext::kBoardIdentityLabel), this);
    forms::setControlName(label, QStringLiteral("BoardIdentityLabel"));
    label->setBuddy(m_identity);

    forms::setControlName(m_identity, QStringLiteral("BoardIdentityText"));
    // The limit is set before the text, so it also cuts a stored identity that is longer.
    m_identity->setMaxLength(records::kLongestBoardIdentity);
    m_identity->setText(records::storedBoardIdentity());
    m_identity->setAccessibleName(label->text());

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    forms::setControlName(buttons, QStringLiteral("BoardIdentityButtons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &BoardIdentityDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BoardIdentityDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_identity);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void BoardIdentityDialog::accept()
{
    const QString identity = m_identity->text();
    // Stored before it is announced, so a receiver that reads the settings finds the new identity.
    // The base class comes last because it closes the dialog. An empty or unchanged text takes the
    // same path.
    records::storeBoardIdentity(identity);
    emit boardIdentityChanged(identity);
    QDialog::accept();
}

} // namespace vantrel::ui
