#pragma once
// The protected form of a note folder on disk: protecting a note (its
// pictures sealed into .prt files, its text sealed into one line, "lock" and
// the verifier in setup.kvl), removing the protection, and opening the
// sealed text. Every step is a whole-file write, and the text and settings
// files switch form together (one set, see CommitFileSet), so a crash at any
// point leaves a note that opens in one form or the other, never a mix.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/line_file.h"
#include "protection/note_seal.h"

namespace korvel {

class NoteCipher;

// setup.kvl as read, with its encoding kept for writing back.
struct NoteSettingsFile {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Finishes a protection or its removal that a crash cut short, and removes
// plain pictures left beside their sealed files in a protected note. Runs
// before a note is read.
void FinishPendingProtection(const QString& noteId);

// Protects an unprotected note whose files are written in the clear:
// pictures of the slots in use are sealed first (a picture that cannot be
// read stops the command before anything is sealed), then start.kvl and
// setup.kvl switch to the protected form together, then the plain pictures
// go. Returns the new settings lines. A note already protected is left as it
// is (never sealed twice). Throws Error; a failure before the switch leaves
// the note clear, without the sealed files this call made. form chooses the
// compatible sealed form or the strong one.
QStringList ProtectNoteFolder(const QString& noteId, const NoteSettingsFile& settings, const QString& password,
                              NoteCipher& cipher, SealForm form = SealForm::Compatible);

// Re-seals a protected note in the strong form: clearText (as the editor
// writes it) and every sealed picture, opened in memory, are sealed under a
// fresh strong key, and start.kvl, setup.kvl and the .prt files switch as one
// set, so a crash leaves the note whole in one form or the other and nothing
// plain reaches the disk. Returns the new settings lines; a note already in
// the strong form is left as it is. Throws Error (the password must open the
// note: a wrong one changes nothing).
QStringList StrengthenNoteProtection(const QString& noteId, const NoteSettingsFile& settings,
                                     const QByteArray& clearText, const QString& password, NoteCipher& cipher);

// Removes the protection: the pictures are opened beside their .prt files
// (which stay), then start.kvl (clearText, as the editor writes it) and
// setup.kvl ("unlock", the NoteId) switch together. Returns the new settings
// lines. The password must have passed the verifier. Throws Error; a
// failure before the switch leaves the note protected, with no picture in
// the clear.
QStringList RemoveNoteProtection(const QString& noteId, const NoteSettingsFile& settings, const QByteArray& clearText,
                                 const QString& password, NoteCipher& cipher);

// The clear bytes of a protected note's text (as the editor wrote them),
// from its sealed start.kvl, in the form its setup.kvl names. The password
// must have passed the verifier; a strong text that does not open throws
// StrongSealError.
QByteArray OpenSealedNoteText(const QString& noteId, const QString& password, NoteCipher& cipher);

// Tests stop a command after any write to show that each state on disk opens.
void SetProtectionStepHookForTests(std::function<void()> afterEachWrite);

}  // namespace korvel
