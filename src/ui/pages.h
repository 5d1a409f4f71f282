#pragma once

#include "acquisition/decoders.h"
#include "acquisition/pagecatalogue.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <vector>

class QGroupBox;
class QLineEdit;
class QWidget;

namespace vantrel::ui {

// The page frames of the client area, built from the page catalogue and the page geometry: each
// one when it is first needed, or all at once. Answers "the box for this decoded text" and shows
// one page at a time.
class Pages : public QObject {
    Q_OBJECT
public:
    explicit Pages(QWidget* pageArea, QObject* parent = nullptr);

    // Builds the page of `pageId` unless it is built; a PageId without a page builds nothing.
    void build(std::int16_t pageId);
    void buildAll();

    // The display box of a decoder's array, or nullptr for an index the window does not have.
    // Builds every page first, so that the answer never depends on what was built.
    QLineEdit* box(TextBox array, int index);
    // Writes a decoded page's texts into their boxes.
    void showPage(const DecodedPage& page);

    // Hides every page frame, then shows the page of `pageId`. Returns its page, or nullptr for a
    // PageId without a page (then nothing is shown).
    const catalogue::Page* show(std::int16_t pageId);
    void hideAll();

signals:
    // The "Clear cumulation" button on the Energy Cumulation page.
    void clearEnergyClicked();

private:
    QLineEdit* builtBox(TextBox array, int index) const;

    QWidget* m_pageArea;
    std::array<QGroupBox*, catalogue::kPages.size()> m_frames{};
    std::array<std::vector<QLineEdit*>, catalogue::kBoxArrays.size()> m_boxes;
};

} // namespace vantrel::ui
