#pragma once

#include <QString>

namespace vantrel::records {
struct CopyStatus;
struct VerifyReport;
} // namespace vantrel::records

// The journal window's status lines, as text: where the copy to the workshop stands, and what
// the last check of the chains found. Times are local, as the status bar's.
namespace vantrel::ui {

QString copyStatusText(const records::CopyStatus& status);
// Empty unless the program connects to the workshop as the owner of its tables.
QString ownerWarningText(const records::CopyStatus& status);
// `report` null: not checked yet. `checkedUtcMs` is when the check ended.
QString verifyStatusText(const records::VerifyReport* report, qint64 checkedUtcMs);

} // namespace vantrel::ui
