// A protected note folder from arbitrary bytes: setup.kvl (verifier and
// slot lines), the sealed start.kvl, a sealed picture and, now and then, a
// half-finished switch record. Opening it as korvel-cli does must never
// crash or hang, and nothing the record names may leave the note folder.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

#include "notes/note_reader.h"
#include "platform/app_dir.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "settings/settings_keys.h"

namespace {

const QString kNote = QString(32, 'f');
QTemporaryDir* folder = nullptr;

void Put(const QString& name, const QByteArray& bytes) {
    QFile file(korvel::AppDir() + QStringLiteral("base/") + kNote + QLatin1Char('/') + name);
    if (bytes.isNull()) {
        file.remove();
        return;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz-protected-XXXXXX"));
    korvel::SetAppDir(folder->path());
    QDir().mkpath(folder->path() + QStringLiteral("/base/") + kNote);
    korvel::ProgramNoteCipher().Initialise(korvel::settings::kCodecPasswordDefault);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    // The parts are separated by 0xFF bytes: setup.kvl, start.kvl, pic1.jpg.prt, protect.commit.
    QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)).split('\xff');
    while (parts.size() < 4) parts.append(QByteArray());
    Put(QStringLiteral("setup.kvl"), parts[0]);
    Put(QStringLiteral("start.kvl"), parts[1]);
    Put(QStringLiteral("pic1.jpg.prt"), parts[2]);
    Put(QStringLiteral("protect.commit"), (mode & 1) ? parts[3] : QByteArray());

    const QString password = (mode & 2) ? QStringLiteral("secret12") : QString::fromUtf8("пароль");
    try {
        QTextDocument document;
        const korvel::NoteReadResult result = korvel::ReadNoteDocument(kNote, password, &document);
        if (result == korvel::NoteReadResult::Ok) korvel::ReadNotePictures(kNote, password);
    } catch (const korvel::Error&) {
    }
    // Whatever the switch record named, nothing left the note's folder.
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (QDir(folder->path()).entryList(all) != QStringList{QStringLiteral("base")} ||
        QDir(folder->path() + QStringLiteral("/base")).entryList(all) != QStringList{kNote})
        abort();
    return 0;
}
