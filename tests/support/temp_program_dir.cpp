/*
 * Points the app folder at a new temporary folder for the object's lifetime and puts test files in
 * it, making parent folders as needed.
 */
#include "support/temp_program_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "platform/app_dir.h"

namespace korvel::test {

TempProgramDir::TempProgramDir() {
    if (!dir_.isValid()) throw std::runtime_error("cannot make a temporary program folder");
    SetAppDir(dir_.path());
}

// Sets an empty path, not the earlier one, and does so before dir_ goes and removes the folder.
TempProgramDir::~TempProgramDir() { SetAppDir(QString()); }

QString TempProgramDir::path() const { return dir_.path() + QLatin1Char('/'); }

void TempProgramDir::write(const QString& relative, const QByteArray& bytes) const {
    QString full = file(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw std::runtime_error("cannot write test file");
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray TempProgramDir::read(const QString& relative) const {
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

}  // namespace korvel::test
