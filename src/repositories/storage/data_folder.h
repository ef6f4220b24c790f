#pragma once

#include <QString>

// The program's data folder holds the panels' user names and passwords and the device key:
// nobody but its owner may read it, whatever the user's umask.
namespace DataFolder {

constexpr unsigned int folderMode = 0700;
constexpr unsigned int fileMode = 0600;

// Makes `path` (with its missing parents) when it does not exist, and gives the folder
// folderMode and every file directly in it fileMode, fixing what an earlier version left
// readable. False, with the reason in `error`, when the folder cannot be made or protected.
bool prepare(const QString &path, QString *error = nullptr);

} // namespace DataFolder
