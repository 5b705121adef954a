#pragma once
// Notes that could not be written when the session ended (logout, a full
// disk) are kept in the user's data folder, $XDG_DATA_HOME/korvel/recovered/,
// and offered at the next start.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace korvel {

struct RecoveredNote {
    QString textPath;   // the kept bytes, exactly what the note file would hold
    QString noteId;
    QString caption;    // the node's path as the status bar shows it
    QDateTime keptAt;
};

QString RecoveryFolder();
// Keeps the bytes meant for a note's text file; returns the file's path.
// Throws Error when even that cannot be written.
QString KeepUnsavedNote(const QString& noteId, const QString& caption, const QByteArray& bytes);
// The kept notes not yet restored or set aside, oldest first.
QList<RecoveredNote> FindRecoveredNotes();
// Writes the kept text into the note's folder (the current text file is
// kept beside as start.kvl.before-recovery-<time>) and removes the kept
// files. Throws Error; nothing is removed then.
void RestoreRecoveredNote(const RecoveredNote& note);
// Leaves the kept text where it is but stops offering it.
void SetAsideRecoveredNote(const RecoveredNote& note);

}  // namespace korvel
