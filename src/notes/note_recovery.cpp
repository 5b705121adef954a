/*
 * Keeps note bytes that could not be saved as a pair of files in a private folder, a text file and
 * an .about file with its origin, and later lists, restores or retires them. The .kvl ending marks
 * a kept note as on offer, so restoring deletes the pair and setting aside just renames the text.
 * The pair is written .about first, and a restore removes it last.
 */
#include "notes/note_recovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "catalogue/note_id.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "platform/private_folder.h"
#include "base/messages.h"

namespace korvel {

namespace {
const QString kText = QStringLiteral(".kvl");
const QString kAbout = QStringLiteral(".about");
const QString kStampFormat = QStringLiteral("yyyyMMdd-HHmmss");

// Expects a path ending in .kvl: "x-note.kvl" becomes "x-note.about".
QString AboutPath(const QString& textPath) { return textPath.left(textPath.size() - kText.size()) + kAbout; }

// Kept notes are clear text: the folder and its files are the user's
// alone, also when an older run or a wider umask left them open.
void NarrowRecoveryFolder() {
    const QString folder = RecoveryFolder();
    if (!QFileInfo(folder).isDir()) return;
    NarrowToOwner(folder);
    // Links are passed over because one may lead outside this folder.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (!entry.isSymLink()) NarrowToOwner(entry.absoluteFilePath());
}
}  // namespace

QString RecoveryFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/korvel/recovered/");
}

QString KeepUnsavedNote(const QString& noteId, const QString& caption, const QByteArray& bytes) {
    const QString folder = RecoveryFolder();
    // Narrowing may fail only in a folder not ours; the note is kept even so.
    MakePrivateFolder(folder);
    const QDateTime now = QDateTime::currentDateTime();
    // An invalid NoteId must not shape a file name, so "note" stands in for it; the .about file
    // still records the id as given.
    const QString base = folder + now.toString(kStampFormat) + QLatin1Char('-') + (IsValidNoteId(noteId) ? noteId : QStringLiteral("note"));
    // The data folder is named too: one user may keep several.
    WriteLineFile(base + kAbout, {noteId, caption, now.toString(Qt::ISODate), AppDir()}, TextEncoding::Utf8);
    // Written after the .about file: a crash in between leaves an .about alone, which the search
    // for *.kvl does not list.
    WriteFileAtomically(base + kText, bytes);
    NarrowRecoveryFolder();
    return base + kText;
}

QList<RecoveredNote> FindRecoveredNotes() {
    QList<RecoveredNote> notes;
    NarrowRecoveryFolder();
    // Names begin with the time stamp, so sorting by name puts the oldest first.
    const QFileInfoList entries = QDir(RecoveryFolder()).entryInfoList({QStringLiteral("*") + kText}, QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink()) continue;
        // An unreadable .about file drops its own note from the list and the others are still
        // found.
        try {
            const QStringList about = ReadLineFile(AboutPath(entry.absoluteFilePath())).lines;
            // Only notes of this data folder are offered here.
            if (about.size() < 4 || about[3] != AppDir()) continue;
            notes.append({entry.absoluteFilePath(), about[0], about[1], QDateTime::fromString(about[2], Qt::ISODate)});
        } catch (const Error&) {
        }
    }
    return notes;
}

void RestoreRecoveredNote(const RecoveredNote& note) {
    const NoteFiles files = NoteFiles::For(note.noteId);
    if (!files.isValid() || !QFileInfo(files.settings).isFile())
        throw Error(ResString(msg::kRecoveredNoteGone)
                        .arg(note.caption, QDir::toNativeSeparators(note.textPath)));
    CheckInsideDataFolder(files.text);
    // Read before the note folder is touched, so an unreadable kept file changes nothing.
    const QByteArray bytes = ReadWholeFile(note.textPath);
    if (QFileInfo(files.text).isFile()) {
        WriteOptions options;
        options.modified = QFileInfo(files.text).lastModified();
        WriteFileAtomically(files.text + QStringLiteral(".before-recovery-") + QDateTime::currentDateTime().toString(kStampFormat),
                            ReadWholeFile(files.text), options);
    }
    WriteFileAtomically(files.text, bytes);
    // Reached once the write above has succeeded; a throw earlier keeps both files for another
    // try.
    QFile::remove(note.textPath);
    QFile::remove(AboutPath(note.textPath));
}

void SetAsideRecoveredNote(const RecoveredNote& note) {
    QFile::rename(note.textPath, note.textPath + QStringLiteral(".kept"));
}

}  // namespace korvel
