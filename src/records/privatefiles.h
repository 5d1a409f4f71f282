#pragma once

#include <QString>
#include <QStringList>

// The records are the user's own: their folder is 0700 and their files 0600, whatever the umask.
namespace vantrel::records {

// Makes `folder` and its parents; the folder itself is made 0700, or narrowed to that when other
// users may enter or read it (a notice then goes to `notices`). False when it cannot be made.
bool makePrivateFolder(const QString& folder, QStringList& notices);

// With `create`, makes a missing file, empty, 0600; with `narrow`, narrows an existing one to
// 0600 when other users may read or write it (with a notice).
void makePrivateFile(const QString& path, bool create, bool narrow, QStringList& notices);

} // namespace vantrel::records
