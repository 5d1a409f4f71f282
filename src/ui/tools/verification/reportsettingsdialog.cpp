/*
 * Fills a form from the settings file and, on OK, turns the fields back into one settings value
 * that is checked as a whole before it is written. The constructor builds the widgets, loads the
 * file and hands what it read to show(); accept() goes the other way through typed(), and saved()
 * is emitted only after the write reported no error. show() and typed() have to stay mirror
 * images: a field handled in just one of them would lose its value on the next OK. The custom
 * limits rely on one index order shared by kKinds, m_customLimits and the settings' customLimits.
 */
#include "reportsettingsdialog.h"

#include "forms/forms.h"
#include "settings/places.h"
#include "verification/checkpoint.h"
#include "verification/limits.h"
#include "verificationwindowtexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vantrel::ui {

namespace {

// Returns the widget with its own type, so that a member can be created, named and stored within
// the constructor's initializer list.
template <typename W> W* named(W* widget, const QString& name)
{
    forms::setControlName(widget, name);
    return widget;
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The order of the entries in the class box. Each item carries its enum value as data, so the
// order can change without changing what is read back; a class left out here could not be chosen
// or shown.
constexpr verification::AccuracyClass kClasses[] = {
    verification::AccuracyClass::S02, verification::AccuracyClass::S05,
    verification::AccuracyClass::One, verification::AccuracyClass::Two,
    verification::AccuracyClass::Custom};

// Position i gives the caption of custom limit i, so this needs as many entries as m_customLimits
// has (four), and reordering it would put a caption over another kind's limit.
constexpr verification::PointKind kKinds[] = {
    verification::PointKind::Voltage, verification::PointKind::Current,
    verification::PointKind::ApparentPower, verification::PointKind::PhaseLag};

// Texts longer than any rating or name a report prints on one line.
constexpr int kLongestText = 80;

} // namespace

ReportSettingsDialog::ReportSettingsDialog(RecordsSeams seams, QWidget* parent)
    : QDialog(parent), m_seams(std::move(seams)),
      m_class(named(new QComboBox(this), QStringLiteral("ReportClass"))),
      m_meterType(named(new QLineEdit(this), QStringLiteral("ReportMeterType"))),
      m_un(named(new QLineEdit(this), QStringLiteral("ReportUn"))),
      m_ib(named(new QLineEdit(this), QStringLiteral("ReportIb"))),
      m_imax(named(new QLineEdit(this), QStringLiteral("ReportImax"))),
      m_meterConstant(named(new QLineEdit(this), QStringLiteral("ReportMeterConstant"))),
      m_referenceName(named(new QLineEdit(this), QStringLiteral("ReportReferenceName"))),
      m_referenceSerial(named(new QLineEdit(this), QStringLiteral("ReportReferenceSerial"))),
      m_referenceDueOn(named(new QCheckBox(text(verifytext::kReferenceDueOn), this),
                             QStringLiteral("ReportReferenceDueOn"))),
      m_referenceDue(named(new QDateEdit(this), QStringLiteral("ReportReferenceDue"))),
      m_referenceUncertainty(
          named(new QLineEdit(this), QStringLiteral("ReportReferenceUncertainty"))),
      m_voltageLimit(named(new QLineEdit(this), QStringLiteral("ReportVoltageLimit"))),
      m_currentLimit(named(new QLineEdit(this), QStringLiteral("ReportCurrentLimit"))),
      m_decimals(named(new QSpinBox(this), QStringLiteral("ReportDecimals")))
{
    forms::setControlName(this, QStringLiteral("ReportSettings"));
    setWindowTitle(text(verifytext::kReportSettingsTitle));

    // A class without a standard is listed by its words alone; the others read "words (standard)".
    for (verification::AccuracyClass c : kClasses) {
        const QString standard = verification::classStandard(c);
        m_class->addItem(standard.isEmpty()
                             ? verification::classWords(c)
                             : QStringLiteral("%1 (%2)").arg(verification::classWords(c), standard),
                         static_cast<int>(c));
    }
    for (QLineEdit* edit :
         {m_meterType, m_un, m_ib, m_imax, m_meterConstant, m_referenceName, m_referenceSerial,
          m_referenceUncertainty, m_voltageLimit, m_currentLimit})
        edit->setMaxLength(kLongestText);
    m_referenceDue->setCalendarPopup(true);
    m_referenceDue->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // Today is just where the calendar starts when "Given" is first ticked. The field stays
    // disabled until then, and show() replaces the date if the settings hold one.
    m_referenceDue->setDate(QDate::currentDate());
    m_referenceDue->setEnabled(false);
    // Connected before show() runs at the end of the constructor, so that ticking the box for a
    // stored date also enables the date field.
    connect(m_referenceDueOn, &QCheckBox::toggled, m_referenceDue, &QWidget::setEnabled);
    // Six places say more than any reference standard does.
    m_decimals->setRange(0, 6);

    auto* form = new QFormLayout;
    // Gives the field its label as accessible name too, so that both come from one text.
    const auto row = [&](const char* label, QWidget* field) {
        form->addRow(text(label), field);
        field->setAccessibleName(text(label));
    };
    row(verifytext::kClass, m_class);
    row(verifytext::kMeterType, m_meterType);
    row(verifytext::kUn, m_un);
    row(verifytext::kIb, m_ib);
    row(verifytext::kImax, m_imax);
    row(verifytext::kMeterConstant, m_meterConstant);
    row(verifytext::kReferenceName, m_referenceName);
    row(verifytext::kReferenceSerial, m_referenceSerial);
    // This row holds a layout of two widgets, which row() does not take, so the date's accessible
    // name is set by hand.
    auto* due = new QHBoxLayout;
    due->addWidget(m_referenceDueOn);
    due->addWidget(m_referenceDue, 1);
    form->addRow(text(verifytext::kReferenceDue), due);
    m_referenceDue->setAccessibleName(text(verifytext::kReferenceDue));
    row(verifytext::kReferenceUncertainty, m_referenceUncertainty);
    row(verifytext::kVoltageReadingLimit, m_voltageLimit);
    row(verifytext::kCurrentReadingLimit, m_currentLimit);
    // These fields are made here rather than in the initializer list because caption and control
    // name depend on the index: "ReportCustomLimit(0)" to "ReportCustomLimit(3)".
    for (std::size_t i = 0; i < m_customLimits.size(); ++i) {
        const QString caption =
            text(verifytext::kCustomLimit).arg(verification::kindWords(kKinds[i]));
        m_customLimits[i] =
            named(new QLineEdit(this), QStringLiteral("ReportCustomLimit(%1)").arg(i));
        m_customLimits[i]->setMaxLength(kLongestText);
        m_customLimits[i]->setAccessibleName(caption);
        form->addRow(caption, m_customLimits[i]);
    }
    row(verifytext::kDecimals, m_decimals);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    forms::setControlName(buttons, QStringLiteral("ReportSettingsButtons"));
    // OK leads to the override below, which may refuse to close; Cancel closes without touching
    // the file, since nothing is written before accept().
    connect(buttons, &QDialogButtonBox::accepted, this, &ReportSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportSettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // What the file holds; a value it holds that cannot be used is shown as it is, so that it
    // can be corrected here, and OK refuses it until it is.
    verification::ReportSettings settings;
    const std::unique_ptr<QSettings> file = places::openSettings();
    verification::loadReportSettings(*file, settings);
    show(settings);
}

// Hides QWidget::show() for callers that hold a ReportSettingsDialog: such a caller opens the
// dialog with open() or exec(), or names QWidget::show() in full.
void ReportSettingsDialog::show(const verification::ReportSettings& s)
{
    m_class->setCurrentIndex(m_class->findData(static_cast<int>(s.accuracyClass)));
    m_meterType->setText(s.meterType);
    m_un->setText(s.un);
    m_ib->setText(s.ib);
    m_imax->setText(s.imax);
    m_meterConstant->setText(s.meterConstant);
    m_referenceName->setText(s.referenceName);
    m_referenceSerial->setText(s.referenceSerial);
    // The settings have no separate flag for "given": a valid date ticks the box, an invalid one
    // unticks it, and typed() turns an unticked box back into an invalid date.
    m_referenceDueOn->setChecked(s.referenceCalibrationDue.isValid());
    if (s.referenceCalibrationDue.isValid())
        m_referenceDue->setDate(s.referenceCalibrationDue);
    m_referenceUncertainty->setText(s.referenceUncertainty);
    m_voltageLimit->setText(s.voltageReadingLimit);
    m_currentLimit->setText(s.currentReadingLimit);
    for (std::size_t i = 0; i < m_customLimits.size(); ++i)
        m_customLimits[i]->setText(s.customLimits[i]);
    // The spin box holds the value to its range of 0 to 6, so 9 would appear, and be read back, as
    // 6.
    m_decimals->setValue(s.decimals);
}

// Numbers stay text here and are judged later by reportSettingsProblems(); only spaces at the ends
// are dropped, so " 230 " becomes "230" and a field of spaces becomes empty.
verification::ReportSettings ReportSettingsDialog::typed() const
{
    verification::ReportSettings s;
    s.accuracyClass = static_cast<verification::AccuracyClass>(m_class->currentData().toInt());
    s.meterType = m_meterType->text().trimmed();
    s.un = m_un->text().trimmed();
    s.ib = m_ib->text().trimmed();
    s.imax = m_imax->text().trimmed();
    s.meterConstant = m_meterConstant->text().trimmed();
    s.referenceName = m_referenceName->text().trimmed();
    s.referenceSerial = m_referenceSerial->text().trimmed();
    s.referenceCalibrationDue = m_referenceDueOn->isChecked() ? m_referenceDue->date() : QDate();
    s.referenceUncertainty = m_referenceUncertainty->text().trimmed();
    s.voltageReadingLimit = m_voltageLimit->text().trimmed();
    s.currentReadingLimit = m_currentLimit->text().trimmed();
    for (std::size_t i = 0; i < m_customLimits.size(); ++i)
        s.customLimits[i] = m_customLimits[i]->text().trimmed();
    s.decimals = m_decimals->value();
    return s;
}

// Both early returns skip QDialog::accept(), which keeps the dialog open with what was typed,
// whether or not a seam is set to show the problem.
void ReportSettingsDialog::accept()
{
    const verification::ReportSettings settings = typed();
    const QStringList problems = verification::reportSettingsProblems(settings);
    if (!problems.isEmpty()) {
        if (m_seams.showProblem)
            m_seams.showProblem(
                this, text(verifytext::kReportSettingsTitle),
                text(verifytext::kSettingsCannotBeUsed).arg(problems.join(QStringLiteral("\n\n"))));
        return;
    }
    const std::unique_ptr<QSettings> file = places::openSettings();
    verification::saveReportSettings(*file, settings);
    // QSettings may put off writing, so a file that cannot be written shows in status() only after
    // this sync.
    file->sync();
    if (file->status() != QSettings::NoError) {
        if (m_seams.showProblem)
            m_seams.showProblem(this, text(verifytext::kReportSettingsTitle),
                                text(verifytext::kSettingsNotSaved).arg(file->fileName()));
        return;
    }
    // Emitted once the values are in the file, so that a receiver that loads the settings again
    // gets the new ones.
    emit saved();
    QDialog::accept();
}

} // namespace vantrel::ui
