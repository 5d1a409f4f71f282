#include "pages.h"

#include "forms/forms.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstring>
#include <span>
#include <string_view>

namespace vantrel::ui {

namespace {

template <typename W> W* find(QWidget* root, const char* name, int index)
{
    W* widget = root->findChild<W*>(forms::controlName(name, index));
    Q_ASSERT_X(widget, "buildPages", "a table names a control that was not built");
    return widget;
}

void nameBox(QWidget* root, const char* box, int index, const QString& accessibleName)
{
    if (auto* edit = find<QLineEdit>(root, box, index))
        edit->setAccessibleName(accessibleName);
}

// Captions sit level with their boxes; column headings stand centred over their column; the
// order numbers of the harmonic pages are centred in their narrow column.
void alignLabels(QWidget* root, std::span<const forms::Control> table)
{
    for (const forms::Control& c : table) {
        if (c.kind != forms::Kind::Label)
            continue;
        const std::string_view name(c.name);
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        if (name.ends_with("Heading"))
            alignment = Qt::AlignHCenter | Qt::AlignBottom;
        else if (name == "Text7Caption")
            alignment = Qt::AlignCenter;
        if (auto* label = find<QLabel>(root, c.name, c.index))
            label->setAlignment(alignment);
    }
}

template <std::size_t R>
void nameGrid(QWidget* root, const Names& names, const std::array<GridRow, R>& rows)
{
    for (const GridRow& row : rows) {
        for (std::size_t c = 0; c < 3; ++c) {
            nameBox(root, names.box, row.cells[c],
                    QStringLiteral("%1 %2").arg(QString::fromUtf8(row.caption),
                                                QString::fromUtf8(kPhaseHeadings[c])));
        }
    }
}

template <std::size_t R>
void namePairs(QWidget* root, const Names& names, const std::array<CaptionedBox, R>& rows)
{
    for (const CaptionedBox& row : rows)
        nameBox(root, names.box, row.box, QString::fromUtf8(row.caption));
}

void nameEnergyBoxes(QWidget* root)
{
    for (int i = 0; i < static_cast<int>(kEnergyRows.size()); ++i) {
        const QString caption = QString::fromUtf8(kEnergyRows[static_cast<std::size_t>(i)]);
        nameBox(root, "Text44", i, caption);
        nameBox(root, "Text45", i, caption + QStringLiteral(" unit"));
    }
}

// "Phase A Order 5 Voltage(%)": the page, the row (harmonic order) and the column.
void nameHarmonicBoxes(QWidget* root)
{
    for (int phase = 0; phase < 3; ++phase) {
        const QString page = QString::fromUtf8(kPhaseHeadings[static_cast<std::size_t>(phase)]);
        for (int order = kFirstOrder; order <= kLastOrder; ++order) {
            const int i = harmonicBox(phase, order);
            const QString row = QStringLiteral("%1 Order %2").arg(page).arg(order);
            nameBox(root, "Text7", i, QStringLiteral("%1 Voltage(%)").arg(row));
            nameBox(root, "Text8", i, QStringLiteral("%1 Current(%)").arg(row));
        }
    }
}

template <std::size_t N>
void buildTable(QWidget* pageArea, const std::array<forms::Control, N>& table)
{
    forms::buildAll(pageArea, table);
    alignLabels(pageArea, table);
}

} // namespace

void buildPages(QWidget* pageArea)
{
    buildTable(pageArea, kBasicParametersPage);
    buildTable(pageArea, kDistortionPage);
    buildTable(pageArea, kEnergyPage);
    buildTable(pageArea, kHarmonicPowerPage);
    buildTable(pageArea, kHarmonicsPages);

    if (auto* energy =
            find<QWidget>(pageArea, kClearEnergyButton.parent, kClearEnergyButton.parentIndex)) {
        forms::build(energy, kClearEnergyButton)->show();
    }

    namePairs(pageArea, kBasicNames, kBasicTotals);
    namePairs(pageArea, kBasicNames, kBasicLineValues);
    nameGrid(pageArea, kBasicNames, kBasicGrid);
    nameGrid(pageArea, kDistortionNames, kDistortionGrid);
    nameGrid(pageArea, kHarmonicPowerNames, kHarmonicPowerGrid);
    nameEnergyBoxes(pageArea);
    nameHarmonicBoxes(pageArea);
}

} // namespace vantrel::ui
