#pragma once
// The three picture slots of a note: which are in use (setup.kvl lines 5 to
// 7), the extension of each slot's picture (lines 8 to 10), and the picture
// files in the note folder: "pic<k><ext>", or "pic<k><ext>.prt" sealed with
// the note's password when the note is protected. A protected picture is
// opened and sealed in memory only; no plain copy of it reaches the disk.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvel {

class NoteCipher;

// The extension of a chosen file as a slot stores it: the dot and what
// follows it in the file name, letter case kept; empty when the name has
// none. Not checked: see StorablePictureExtension.
QString ChosenPictureExtension(const QString& path);

// True when a picture with this extension can be put into a slot: a safe
// name part (IsSafeExtension) whose every character the settings file can
// hold, so that the slot finds its file again.
bool StorablePictureExtension(const QString& extension);

// True when the slot (1 to 3) is marked in use: any value but "0".
bool SlotInUse(const QStringList& settingsLines, int slot);
// The extension line of the slot as it stands (unchecked), empty when missing.
QString SlotExtension(const QStringList& settingsLines, int slot);

// The file name of a slot's picture: "pic<k><ext>", followed by ".prt" when
// sealed. Empty when the slot is out of range or the extension is not safe
// (IsSafeExtension): nothing named by data leaves the note folder.
QString SlotFileName(int slot, const QString& extension, bool sealed);

// Where a slot's picture is read from and written to.
struct SlotPicture {
    QString noteFolder;  // base/<NoteId>/ with its trailing separator
    int slot = 0;        // 1 to 3
    QString extension;   // with its dot
    bool sealed = false; // the note is protected
    QString password;    // the note's password when sealed
    NoteCipher* cipher = nullptr;
    QString checkLine;   // setup.kvl line 1 when sealed: which sealed form
};

// The picture's bytes as they were saved; a sealed picture is opened in
// memory. Throws Error when the file is missing or unreadable, the
// extension is not a plain one, or a sealed picture does not open.
QByteArray ReadSlotPicture(const SlotPicture& where);

// Writes the picture's bytes, unchanged, into the slot's file (replacing
// it); a protected note gets them sealed straight from memory. The old file
// stays whole when the write fails. The settings lines are not touched.
// Throws Error.
void WriteSlotPicture(const SlotPicture& where, const QByteArray& picture);

// The settings lines of a slot that holds a picture now, or is free again
// (its extension line and its file stay). Throw Error when the lines are
// too few to hold the slot.
void MarkSlotSaved(QStringList& settingsLines, int slot, const QString& extension);
void MarkSlotFree(QStringList& settingsLines, int slot);

}  // namespace korvel
