#pragma once
#include <QString>

namespace korvel {

// The program's folder with a trailing separator; every data path is AppDir
// plus a relative path. Tests point it at a temporary folder.
QString AppDir();
void SetAppDir(const QString& dir);

// The program file's full path (for the autostart entry).
QString ProgramFilePath();

}  // namespace korvel
