#pragma once

#include "acquisition/decoders.h"
#include "records/recorder.h"
#include "records/recordings.h"

#include <QList>
#include <QString>

#include <cstdint>

// What the records need to know of the measurement pages: their boxes, captions and names, from
// the page catalogue.
namespace vantrel::ui {

// A page's boxes in the order a reader meets them, each headed by its row and column captions
// ("Voltage(V) Phase A", "Total Active Energy unit", "Phase B Order 5 Current(%)"): the same
// words as the box's accessible name. Empty for a PageId without a page.
QList<records::CsvColumn> readingColumns(std::int16_t pageId);

// The page's name as the window shows it ("Basic Parameters"); empty for a PageId without a page.
QString pageTitle(std::int16_t pageId);

// A decoded page as the recorder stores it: each box by its object name ("Text10(3)").
QList<records::BoxReading> boxReadings(const PageTexts& texts);

} // namespace vantrel::ui
