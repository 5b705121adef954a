#include "platform/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/error.h"

namespace korvel {

void WriteFileAtomically(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    // A file that is read-only must stay unwritable, as it would be for a
    // direct write; QSaveFile would otherwise replace it through the folder.
    QFileInfo existing(path);
    if (existing.exists() && !existing.isWritable())
        throw Error(QStringLiteral("Не удаётся записать файл \"%1\": доступ запрещён.").arg(QDir::toNativeSeparators(path)));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        throw Error(QStringLiteral("Не удаётся записать файл \"%1\": %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

}  // namespace korvel
