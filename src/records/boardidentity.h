#pragma once

#include <QString>

// The identity of the board on the bench (serial number or label), as the user typed it. Kept in
// the settings file until changed; stored as text and never interpreted.
namespace vantrel::records {

inline constexpr char kBoardIdentityKey[] = "board/identity";

QString storedBoardIdentity();
void storeBoardIdentity(const QString& identity);

} // namespace vantrel::records
