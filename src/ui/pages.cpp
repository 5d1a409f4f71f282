/*
 * Builds page frames on demand and finds their boxes again for decoded texts. build creates a
 * page's controls and records its frame by catalogue place and its boxes by array and index; show,
 * buildAll and, through it, box all rely on it. A null frame entry means the page is not built
 * yet. showPage writes through the box table, so it also fills pages that are hidden.
 */
#include "pages.h"

#include "forms/forms.h"
#include "pagegeometry.h"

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
    // Sized in full with null entries, so that build can store a box by its index in whatever
    // order the pages are built.
    for (const catalogue::BoxArray& a : catalogue::kBoxArrays)
        m_boxes[arraySlot(a.box)].assign(static_cast<std::size_t>(a.size), nullptr);
}

void Pages::build(std::int16_t pageId)
{
    const catalogue::Page* page = catalogue::findPage(pageId);
    if (page == nullptr)
        return;
    const std::size_t slot = catalogue::placeOf(*page);
    // A second build would create the same controls again and overwrite the recorded pointers.
    if (m_frames[slot] != nullptr)
        return;

    const std::vector<forms::Control> controls = pageControls(pageId);
    forms::buildAll(m_pageArea, controls);
    const forms::Control& frameRow = controls.front();
    // Both name and index are needed, since several page frames share one name.
    auto* frame = forms::findControl<QGroupBox>(m_pageArea, frameRow.name, frameRow.index);
    m_frames[slot] = frame;
    frame->hide(); // shown by show()
    for (const forms::Control& c : controls) {
        if (c.kind == forms::Kind::Label)
            forms::findControl<QLabel>(frame, c.name, c.index)
                ->setAlignment(labelAlignment(c.name));
        else if (c.kind == forms::Kind::Button && std::string_view(c.name) == "Clear_Energy")
            connect(forms::findControl<QPushButton>(frame, c.name), &QPushButton::clicked, this,
                    &Pages::clearEnergyClicked);
    }
    // What assistive technology reads of each box: its row and column captions.
    for (const catalogue::Box& b : catalogue::boxesOf(pageId)) {
        auto* edit = frame->findChild<QLineEdit*>(b.objectName);
        Q_ASSERT_X(edit, "Pages::build", "the catalogue names a box the geometry did not build");
        // Where the assertion is compiled out, the entry stays null and showPage skips texts for
        // that box.
        if (edit == nullptr)
            continue;
        edit->setAccessibleName(b.caption);
        m_boxes[arraySlot(b.array)][static_cast<std::size_t>(b.index)] = edit;
    }
}

void Pages::buildAll()
{
    for (const catalogue::Page& page : catalogue::kPages)
        build(page.pageId);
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
    // Array and index do not tell which page holds the box, so all pages are built.
    buildAll();
    return builtBox(array, index);
}

void Pages::showPage(const DecodedPage& page)
{
    for (const BoxText& t : page.boxes) {
        QLineEdit* target = builtBox(t.box, t.index);
        if (target == nullptr) {
            // A reply for a page never shown: build it rather than lose the texts.
            target = box(t.box, t.index);
        }
        // Still null after every page was built means the window has no such box; its text is
        // dropped.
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

const catalogue::Page* Pages::show(std::int16_t pageId)
{
    hideAll();
    const catalogue::Page* page = catalogue::findPage(pageId);
    if (page == nullptr)
        return nullptr;
    // Has to come before the frame is looked up, whose entry is null until then. A new frame comes
    // out of build hidden, an old one was hidden above.
    build(pageId);
    m_frames[catalogue::placeOf(*page)]->show();
    return page;
}

} // namespace vantrel::ui
