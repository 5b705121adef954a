#pragma once
// Another copy of the program (on a shared or synced folder) may write a
// note's files between our read and our write. What a file held when we
// last read or wrote it is kept as a stamp; before a write the file on disk
// is compared with it, and when it changed the other version is kept as a
// note of its own (a conflict copy) before ours is written. Neither side's
// text is ever written over.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvel {

class NoteCipher;

// What a file held: whether it existed, its size and modification time, and
// the SHA-256 of its bytes (empty for a cheap stamp: size and time only,
// used for pictures, which are never read just to be stamped).
struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    QDateTime modified;
    QByteArray sha256;
};

// The file as it is now; hashed unless cheap. A file that cannot be read is
// stamped as missing.
FileStamp StampFile(const QString& path, bool cheap = false);
// The stamp of bytes this copy just read or wrote.
FileStamp StampBytes(const QByteArray& bytes);
// True when the file on disk is no longer what the stamp describes: it came
// or went, its size differs, or its bytes do (a cheap stamp compares the
// time instead). A file only touched, its bytes the same, has not changed.
bool ChangedSince(const QString& path, const FileStamp& stamp);

// Copies a note's folder as it is on disk now (its files, not its
// subfolders; links are never followed) into the folder of a new NoteId,
// made beside it under a temporary name and renamed into place, so the copy
// appears whole or not at all. versions: files to take from elsewhere, by
// the name they get ("start.kvl" -> a sync tool's conflict copy). A
// protected note stays sealed: its verifier is made again for the new
// NoteId when password opens the old one; otherwise (no password at hand,
// or the other copy changed it) the copy names the note it came from in
// conflict-of.kvl, and its verifier opens under that NoteId (see
// NoteVerifierOpens). Returns the new NoteId; throws Error (nothing is left
// behind).
QString CopyNoteFolderAsConflict(const QString& noteId, const QString& password, NoteCipher& cipher,
                                 const QHash<QString, QString>& versions = {});

// True when the check line of a protected note's settings opens, under
// password, to its NoteId — or, for a conflict copy, to the NoteId of the
// note it was copied from.
bool NoteVerifierOpens(const QString& noteId, const QStringList& settingsLines, const QString& password);

// A conflict copy (or a note restored as new) whose verifier still names
// the note it came from opens here, through conflict-of.kvl, but an older
// copy of the program finds a wrong password there. Once the password is at
// hand: the check line made again for the folder's own NoteId, when the
// password opens the origin's (the compatible form only: the strong check
// line names no NoteId). Returns the new settings lines, or nothing when
// there is nothing to change.
std::optional<QStringList> OwnVerifierLines(const QString& noteId, const QStringList& settingsLines,
                                            const QString& password, NoteCipher& cipher);
// The note's conflict-of.kvl, once its verifier is its own.
void DropConflictOrigin(const QString& noteId);
// True when the note's verifier is one an older copy cannot open (it names
// another note, see conflict-of.kvl).
bool HasBorrowedVerifier(const QString& noteId);

// The newest modification time of the note's files, for the conflict
// copy's caption; invalid when none can be read.
QDateTime NoteFolderTime(const QString& noteId);

}  // namespace korvel
