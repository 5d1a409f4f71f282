/*
 * Builds the right-hand side of the client area from a table of controls, then looks the built
 * widgets up by name and keeps pointers to them for the accessors. The logo is a plain label made
 * separately, after the table's controls.
 */
#include "workstatus.h"

#include "forms/forms.h"
#include "forms/textfit.h"
#include "logo.h"
#include "windowtexts.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace vantrel::ui {

namespace {

// The positions of Text5 and Text6 are relative to Frame2, the others to the client area.
constexpr std::array<forms::Control, 5> kWorkStatus{{
    forms::frame("Frame2", text::window::kWorkStatus, {8880, 360, 3135, 2295}),
    forms::display("Text5", "", {240, 600, 2655, 435}).in("Frame2"),
    forms::display("Text6", "", {240, 1440, 2655, 375}).in("Frame2"),
    forms::button("Command1", text::window::kStartTest, {9000, 3000, 975, 855}),
    forms::button("Command2", text::window::kStopTest, {10920, 3000, 975, 855}),
}};
constexpr forms::Twips kImage1{9720, 4920, 1530, 1095};

} // namespace

WorkStatus::WorkStatus(QWidget* clientArea) : QObject(clientArea)
{
    forms::buildAll(clientArea, kWorkStatus);
    // The lookups go by control name, so they must follow buildAll and match the names in
    // kWorkStatus.
    m_frame2 = forms::findControl<QGroupBox>(clientArea, "Frame2");
    m_text5 = forms::findControl<QLineEdit>(clientArea, "Text5");
    m_text6 = forms::findControl<QLineEdit>(clientArea, "Text6");
    m_command1 = forms::findControl<QPushButton>(clientArea, "Command1");
    m_command2 = forms::findControl<QPushButton>(clientArea, "Command2");
    m_text5->setAccessibleName(QLatin1String(text::window::kText5AccessibleName));
    m_text6->setAccessibleName(QLatin1String(text::window::kText6AccessibleName));
    // The boxes are narrower than their longest titles ("Apparent Power Calibration" in 12 point
    // bold).
    forms::keepFitted(m_text5);
    forms::keepFitted(m_text6);

    auto* image1 = new QLabel(clientArea);
    forms::setControlName(image1, QStringLiteral("Image1"));
    // The geometry is set first because the logo is drawn to the label's size.
    image1->setGeometry(forms::toPixels(kImage1));
    image1->setPixmap(drawLogo(image1->size()));
    image1->setAccessibleName(QLatin1String(text::window::kLogoAccessibleName));
}

void WorkStatus::setTestButtonsShown(bool shown)
{
    m_command1->setVisible(shown);
    m_command2->setVisible(shown);
}

} // namespace vantrel::ui
