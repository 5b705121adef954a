/*
 * Ties a note's three picture slots to lines of its settings and to files in the note folder, read
 * and written plain or sealed. Reading and writing both get their path from PathOf, which turns an
 * empty SlotFileName into an Error. Marking a slot is a separate step that changes only the list
 * passed in, so the caller still has to save it.
 */
#include "notes/note_pictures.h"

#include <QFileInfo>

#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "platform/safe_name.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "base/messages.h"

namespace korvel {

namespace {

const QString kSealedSuffix = QStringLiteral(".prt");

void CheckSlotLines(const QStringList& lines, int slot) {
    if (slot < 1 || slot > 3 || lines.size() <= setup::kFirstExtension + slot - 1)
        throw Error(ResString(msg::kPictureSlotIncomplete).arg(slot));
}

QString PathOf(const SlotPicture& where) {
    const QString name = SlotFileName(where.slot, where.extension, where.sealed);
    if (name.isEmpty() || where.noteFolder.isEmpty())
        throw Error(ResString(msg::kBadPictureExtension).arg(where.extension));
    // No separator is added, so a folder without its trailing one would fuse with the file name.
    return where.noteFolder + name;
}

// Runs before the file is touched, and lets the callers dereference cipher for a sealed picture
// without a test of their own.
void CheckCipher(const SlotPicture& where) {
    if (where.sealed && (!where.cipher || where.password.isEmpty()))
        throw Error(ResString(msg::kPictureNeedsPassword));
}

}  // namespace

QString ChosenPictureExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name that only starts with a dot (".hidden") has no extension.
    if (dot <= 0) return QString();
    // "photo.tar.PNG" has its last dot at 9 and gives ".PNG"; "photo." gives a bare ".".
    return name.mid(dot);
}

bool SlotInUse(const QStringList& lines, int slot) {
    const int line = setup::kFirstSlot + slot - 1;
    // The range test comes first because slot 0 would index the line before the first slot's.
    // Settings too short for the slot count as free.
    return slot >= 1 && slot <= 3 && line < lines.size() && lines[line] != QLatin1String("0");
}

QString SlotExtension(const QStringList& lines, int slot) {
    const int line = setup::kFirstExtension + slot - 1;
    return slot >= 1 && slot <= 3 && line < lines.size() ? lines[line] : QString();
}

QString SlotFileName(int slot, const QString& extension, bool sealed) {
    if (slot < 1 || slot > 3 || !IsSafeExtension(extension)) return QString();
    return QStringLiteral("pic%1").arg(slot) + extension + (sealed ? kSealedSuffix : QString());
}

bool StorablePictureExtension(const QString& extension) {
    if (!IsSafeExtension(extension)) return false;
    // The extension line goes into setup.kvl in the ANSI code page: a
    // character it lacks would come back as another, and the file would be
    // looked for under a name it does not have.
    const CodePage& page = CodePage::ansi();
    for (QChar c : extension)
        if (!page.hasExactByte(c.unicode())) return false;
    return true;
}

QByteArray ReadSlotPicture(const SlotPicture& where) {
    const QString path = PathOf(where);
    CheckCipher(where);
    QByteArray file = ReadWholeFile(path);
    if (!where.sealed) return file;
    return OpenNotePicture(where.checkLine, std::move(file), where.password, *where.cipher);
}

void WriteSlotPicture(const SlotPicture& where, const QByteArray& picture) {
    const QString path = PathOf(where);
    CheckCipher(where);
    if (picture.isEmpty()) throw Error(ResString(msg::kNoPictureToSave));
    CheckInsideDataFolder(path);
    // Sealing is done before the write begins, so a failure there leaves the old file as it was.
    WriteFileAtomically(path, where.sealed ? SealNotePicture(where.checkLine, picture, where.password, *where.cipher) : picture);
}

void MarkSlotSaved(QStringList& lines, int slot, const QString& extension) {
    CheckSlotLines(lines, slot);
    lines[setup::kFirstSlot + slot - 1] = QStringLiteral("1");
    lines[setup::kFirstExtension + slot - 1] = extension;
}

// SlotExtension still answers for a freed slot, so SlotInUse has to be asked as well.
void MarkSlotFree(QStringList& lines, int slot) {
    CheckSlotLines(lines, slot);
    lines[setup::kFirstSlot + slot - 1] = QStringLiteral("0");
}

}  // namespace korvel
