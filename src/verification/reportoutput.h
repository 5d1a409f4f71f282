#pragma once

#include "report.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The calibration report written out: CSV (one row per point), JSON (everything) and PDF.
namespace vantrel::verification {

QByteArray reportCsv(const Report& report);
QByteArray reportJson(const Report& report);

// A4 portrait, as many pages as the rows need (the table's header repeated on each), fonts
// embedded, text that pdftotext extracts in reading order. false with `problem` when the file
// cannot be written.
bool writeReportPdf(const Report& report, const QString& path, QString& problem);
// The same PDF in memory, for a caller that writes it elsewhere (the window, on a worker
// thread); nullopt when it cannot be drawn.
std::optional<QByteArray> reportPdf(const Report& report);
// Writes `bytes` to `path` whole or not at all; false with `problem` naming the path and why.
bool writeReportFile(const QByteArray& bytes, const QString& path, QString& problem);

// How many pages the report takes on a page of `pageSize` (device units of `painter`'s device).
int reportPageCount(const Report& report, QPainter& painter, const QRectF& page);
// Draws page `pageIndex` (from 0) of the report into `page` of `painter`'s device: for a preview,
// and what writeReportPdf draws on each page.
void paintReport(const Report& report, QPainter& painter, const QRectF& page, int pageIndex = 0);

} // namespace vantrel::verification
