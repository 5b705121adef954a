#pragma once
#include <QString>

namespace korvel {

// The program's folder with a trailing separator; every data path is AppDir
// plus a relative path. Tests point it at a temporary folder.
QString AppDir();
void SetAppDir(const QString& dir);

// True when path lies inside the data folder once the links among its
// folders are resolved; the last component itself is not followed (writes
// replace a link there, deletions remove the link). Writes and deletions of
// user data stay inside the data folder.
bool IsInsideDataFolder(const QString& path);
// Throws Error naming the path when it is not inside the data folder.
void CheckInsideDataFolder(const QString& path);

// The program file's full path (for the autostart entry).
QString ProgramFilePath();

}  // namespace korvel
