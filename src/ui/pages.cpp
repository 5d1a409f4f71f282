#include "pages.h"

#include "forms/forms.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <string_view>

namespace vantrel::ui {

namespace {

// Captions sit level with their boxes; column headings stand centred over their column; the
// order numbers of the harmonic pages are centred in their narrow column.
Qt::Alignment labelAlignment(std::string_view name)
{
    if (name.ends_with("Heading"))
        return Qt::AlignHCenter | Qt::AlignBottom;
    if (name == "Text7Caption")
        return Qt::AlignCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

std::size_t arraySlot(TextBox array)
{
    return static_cast<std::size_t>(array);
}

} // namespace

Pages::Pages(QWidget* pageArea, QObject* parent) : QObject(parent), m_pageArea(pageArea)
{
    for (const pageboxes::BoxArray& a : pageboxes::kBoxArrays)
        m_boxes[arraySlot(a.box)].assign(static_cast<std::size_t>(a.size), nullptr);
}

void Pages::build(std::int16_t pageId)
{
    const PageRow* row = findPage(pageId);
    if (row == nullptr)
        return;
    const auto slot = static_cast<std::size_t>(row - kPages.data());
    if (m_frames[slot] != nullptr)
        return;

    forms::buildAll(m_pageArea, row->controls);
    const forms::Control& frameRow = row->controls.front();
    auto* frame = forms::findControl<QGroupBox>(m_pageArea, frameRow.name, frameRow.index);
    m_frames[slot] = frame;
    frame->hide(); // shown by show()
    for (const forms::Control& c : row->controls) {
        if (c.kind == forms::Kind::Label)
            forms::findControl<QLabel>(frame, c.name, c.index)
                ->setAlignment(labelAlignment(c.name));
        else if (c.kind == forms::Kind::Button && std::string_view(c.name) == "Clear_Energy")
            connect(forms::findControl<QPushButton>(frame, c.name), &QPushButton::clicked, this,
                    &Pages::clearEnergyClicked);
    }
    // What assistive technology reads of each box: its row and column captions.
    for (const pageboxes::Box& b : pageboxes::boxesOf(pageId)) {
        auto* edit = frame->findChild<QLineEdit*>(b.objectName);
        Q_ASSERT_X(edit, "Pages::build", "the page boxes name a box the table did not build");
        if (edit == nullptr)
            continue;
        edit->setAccessibleName(b.caption);
        m_boxes[arraySlot(b.array)][static_cast<std::size_t>(b.index)] = edit;
    }
}

void Pages::buildAll()
{
    for (const PageRow& row : kPages)
        build(row.pageId);
}

QLineEdit* Pages::builtBox(TextBox array, int index) const
{
    const std::vector<QLineEdit*>& boxes = m_boxes[arraySlot(array)];
    if (index < 0 || static_cast<std::size_t>(index) >= boxes.size())
        return nullptr;
    return boxes[static_cast<std::size_t>(index)];
}

QLineEdit* Pages::box(TextBox array, int index)
{
    buildAll();
    return builtBox(array, index);
}

void Pages::showTexts(const PageTexts& texts)
{
    for (const BoxText& t : texts) {
        QLineEdit* target = builtBox(t.box, t.index);
        if (target == nullptr) {
            // A reply for a page never shown: build it rather than lose the texts.
            target = box(t.box, t.index);
        }
        if (target != nullptr)
            target->setText(t.text);
    }
}

void Pages::hideAll()
{
    for (QGroupBox* frame : m_frames) {
        if (frame != nullptr)
            frame->hide();
    }
}

const PageRow* Pages::show(std::int16_t pageId)
{
    hideAll();
    const PageRow* row = findPage(pageId);
    if (row == nullptr)
        return nullptr;
    build(pageId);
    m_frames[static_cast<std::size_t>(row - kPages.data())]->show();
    return row;
}

} // namespace vantrel::ui
