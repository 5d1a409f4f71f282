#pragma once

#include <QString>

// The identity of the board on the bench (serial number or label), as the user typed it. Kept in
// the settings file until changed; stored as text and never interpreted.
namespace vantrel::records {

inline constexpr char kBoardIdentityKey[] = "board/identity";

// The most characters an identity has: long enough for any serial number or label, short enough
// to show in a column. The window's entry stops there.
inline constexpr int kLongestBoardIdentity = 200;

// Why an identity cannot be recorded ("it is longer than 200 characters", "it holds control
// characters"), or an empty string. The window and the command line take the same identities.
QString boardIdentityProblem(const QString& identity);

QString storedBoardIdentity();
void storeBoardIdentity(const QString& identity);

} // namespace vantrel::records
