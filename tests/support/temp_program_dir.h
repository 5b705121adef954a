#pragma once
// A temporary program folder for one test: AppDir points at it while the
// object lives.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "support/qt_print.h"

namespace korvel::test {

class TempProgramDir {
public:
    TempProgramDir();
    ~TempProgramDir();
    QString path() const;  // with a trailing separator
    QString file(const QString& relative) const { return path() + relative; }
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir dir_;
};

}  // namespace korvel::test
