#pragma once
// The open note: the one owner of its fields in ProgramState (NoteId, the
// paths, the settings lines, the file time, EditorMode) and of its text in
// the document the editor shows. Opening, editing, the autosave, saving,
// flushing before anything else touches the note, forgetting it and
// noticing another copy's change all go through here; widgets only show
// what it holds. Questions go through UserDialogs(), so tests answer them.
//
// Contract: the text is written in the mode it was read in, and only once
// it was edited (EditorMode "EDIT"); a failed save leaves it "EDIT", so the
// next save, switch or exit tries again.
#include <QByteArray>
#include <QObject>
#include <functional>
#include <QScopedValueRollback>
#include <QString>

#include <QHash>

#include "notes/note_conflict.h"
#include "notes/note_text.h"
#include "platform/atomic_file.h"
#include "platform/line_file.h"
#include "protection/note_seal.h"

class QTextDocument;

namespace korvel {

class NoteCipher;
class SettingsStore;
struct SlotPicture;
struct ProgramState;
struct ShellTimers;

class NoteSession : public QObject {
    Q_OBJECT
public:
    NoteSession(ProgramState& state, ShellTimers& timers, SettingsStore& settings, NoteCipher& cipher,
                QTextDocument& document, QObject* parent = nullptr);

    // The global text mode (FRTF) and the one the open note was read in.
    NoteTextMode mode() const;
    NoteTextMode openMode() const { return openMode_; }

    enum class Kind { Missing, Clear, Protected };
    // Makes the NoteId the open note: the note being left is written first
    // when edited, a protection a crash cut short is finished, the settings
    // are read. Missing: no settings file (or no valid NoteId); the document
    // is emptied and nothing is left to save. The text is not read yet.
    Kind Begin(const QString& noteId);
    // Reads the note's text file into the document in the current mode;
    // throws Error when it cannot be read (the document keeps nothing).
    void ReadClearText();
    // Loads opened (unsealed) text without counting it as an edit.
    void ShowText(const QByteArray& bytes);
    // Empties the document without counting it as an edit.
    void ClearText();
    // NoteFileTime := the text file's time now.
    void RecordFileTime();

    // An edit: EditorMode "EDIT", the autosave runs, the relock waits again.
    void MarkEdited();
    bool isEditing() const;
    // An RTF note shown as its source counts a click or key as an edit only
    // once its text changed and the user agreed.
    bool editsOnInput() const { return !rtfSourceShown_ || rtfSourceEditAgreed_; }
    // Writes the text and the settings; throws Error (the note stays "EDIT").
    void Save();
    // Stops the autosave and writes the note when it was edited.
    void FlushIfEditing();
    // Changes the lines of the note's text file on disk (a table put in at
    // its marker), sealed again for a protected note. The document is not
    // touched: the note is read again by whoever shows it.
    void RewriteTextLines(const std::function<void(QStringList&)>& change);
    // Leaves the open note before another takes its place: written when
    // edited, then nothing of it is written any more until the next Begin.
    void Leave();
    // What was typed since the last save is given up: the note's files were
    // replaced from elsewhere (a recovered text) and are read again.
    void DropEdits();
    // The autosave's tick: ends the undo step and writes an edited note.
    void AutosaveTick();
    // The bytes Save writes into the text file (sealed for a protected note).
    QByteArray FileBytes() const;
    // The text in the clear, in the mode the note was read in.
    QByteArray ClearTextBytes() const;
    // Writes the settings lines (appearance commands, pictures, protection).
    void WriteSettingsLines();
    void WriteSettingsLines(const QStringList& lines);
    TextEncoding settingsEncoding() const { return settingsEncoding_; }
    // Writes new settings lines and takes them only once they are on disk.
    void ReplaceSettingsLines(const QStringList& lines);
    // Writes a picture into a slot of the open note (the settings lines
    // that mark the slot follow with ReplaceSettingsLines).
    void WritePicture(const SlotPicture& where, const QByteArray& picture);

    // Another copy of the program may have written the note's files since
    // this copy read them. Every write above first compares them with what
    // was read or written last; when they changed, the keeper set here is
    // given the NoteId to keep the other version as a note of its own
    // before ours is written. It throws Error when it cannot (nothing of
    // ours is written then, and the note stays edited).
    // versions: the files to take in place of those on disk, by name
    // ("start.kvl" -> the other copy's text that a write of ours displaced).
    using ConflictKeeper = std::function<void(const QString& noteId, const QHash<QString, QString>& versions)>;
    void SetConflictKeeper(ConflictKeeper keeper) { keepConflict_ = std::move(keeper); }
    // Tests: runs right before a note file is put in place (another copy's
    // rename landing at that moment).
    void SetBeforeReplaceForTests(std::function<void(const QString& path)> hook) { beforeReplace_ = std::move(hook); }
    // The note's files differ from what this copy last read or wrote.
    bool FilesChangedSinceRead() const;

    // Protection of the open note. Protect writes the note, seals it in its
    // folder under the password and takes its words out of the search cache;
    // Unprotect writes it in the clear again; UsePassword records a verified
    // password for the note on view (and for the next notes of this run).
    void Protect(const QString& password, SealForm form = SealForm::Compatible);
    void Unprotect();
    // Re-seals the open protected note in the strong form with the password
    // in use (the text as on view), as one crash-safe set.
    void Strengthen();
    void UsePassword(const QString& password);

    // Puts a version of the open note's history back (its text in the
    // clear): what is on disk now is kept as a version first, then the
    // version's text is shown and written (sealed for a protected note).
    // Throws Error; the note is as it was then.
    void RestoreVersion(const QByteArray& clearBytes);

    // After the text mode option changed: true when the open note must be
    // read again (it was first written in its old mode when edited).
    bool FollowTextMode(bool onView);
    // No note any more: the fields are cleared and the document emptied.
    void Forget();
    // Another copy wrote the open note's text or settings file since we
    // last read or wrote it (their bytes differ, whatever the file times).
    bool ChangedOnDisk() const;
    // True when this note is the open one and its text could not be read
    // (the home panel is on view, yet the note can be deleted).
    bool unreadable(const QString& noteId) const;
    // The open note's place in the tree as the status bar shows it
    // ("A / B / C"); it names the text kept when it cannot be written.
    void SetTitle(const QString& title) { title_ = title; }
    const QString& title() const { return title_; }

    // True while the document is being filled, not edited.
    bool loading() const { return loading_; }
    // Changes made while one lives are not edits of the note (the formats
    // the editor applies right after a load).
    class Quiet {
    public:
        explicit Quiet(NoteSession& session) : rollback_(session.loading_, true) {}

    private:
        QScopedValueRollback<bool> rollback_;
    };

signals:
    // The open note's files were written (the search index follows).
    void saved(const QString& noteId);
    // The document was filled again from the file (a declined edit).
    void textReloaded();

private:
    // What the note's files held when read or written by this copy.
    void stampNoteFiles();
    void stampWritten(const QString& path, const QByteArray& bytes);
    // Before a write: another copy's version is kept first when it differs.
    void keepOtherVersion();
    FileStamp textStamp_;
    FileStamp settingsStamp_;
    QHash<QString, FileStamp> otherFileStamps_;  // pictures, cheap stamps
    bool stamped_ = false;
    ConflictKeeper keepConflict_;
    std::function<void(const QString&)> beforeReplace_;
    // Puts a note file in place. The file it replaced is handed back when it
    // is not what this copy last read or wrote (another copy's write landed
    // after our look, before our rename); else it is dropped.
    DisplacedFile replaceNoteFile(const QString& path, const QByteArray& bytes, const FileStamp& expected);
    // Keeps what our writes displaced: a version in the history and a
    // conflict note, so another copy's write is never lost unseen.
    void keepDisplaced(DisplacedFile& text, DisplacedFile& settings);
    // A verifier that names another note (a conflict copy made without the
    // password) is made the note's own once the password is at hand, so an
    // older copy of the program opens the note too.
    void adoptOwnVerifier();

    QString title_;
    bool unreadable_ = false;
    void showLoaded(const QByteArray& bytes, NoteTextMode mode);
    void onContentsChanged();
    void askToEditRtfSource();

    ProgramState& state_;
    ShellTimers& timers_;
    SettingsStore& settings_;
    NoteCipher& cipher_;
    QTextDocument& document_;
    bool loading_ = false;
    TextEncoding plainEncoding_ = TextEncoding::Ansi;
    TextEncoding settingsEncoding_ = TextEncoding::Ansi;
    NoteTextMode openMode_ = NoteTextMode::Rich;
    bool rtfSourceShown_ = false;  // an RTF note on view as text (plain mode)
    bool rtfSourceEditAgreed_ = false;
    bool rtfSourceAskPending_ = false;
};

}  // namespace korvel
