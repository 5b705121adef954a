#pragma once
#include <QByteArray>
#include <QString>

namespace korvel {

// Writes the whole file through a temporary file in the same folder and a
// rename, so a crash or a full disk never leaves a half-written file. On
// failure throws Error with the file system's message; the old file stays.
void WriteFileAtomically(const QString& path, const QByteArray& data);

}  // namespace korvel
