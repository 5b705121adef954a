#pragma once
// What the running program holds apart from its windows: the settings and
// the cipher it was given, the program-wide state, the catalogue (tree,
// model, keeper, the selection), the open note, the change watch, the exit
// and session-end writes and the seven timers. Made before the main window,
// which lays out widgets over it; nothing here is a widget.
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QHash>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>

class QItemSelectionModel;
class QTextDocument;

#include "workspace/catalogue_keeper.h"
#include "workspace/note_adoption.h"
#include "catalogue/catalogue_tree.h"
#include "platform/note_folder_watch.h"
#include "workspace/program_state.h"
#include "workspace/shell_timers.h"

class QThread;

namespace korvel {

class CatalogueModel;
class NoteOpener;
class ReminderService;
struct SyncConflictFile;
class NoteSession;
class NoteCipher;
class SettingsStore;
struct TrashEntry;
struct BackupEntry;
struct ImportedNote;
class ImportStaging;
class PlaceRecords;

class Workspace : public QObject {
    Q_OBJECT
public:
    // cipher: nullptr for the program's own.
    Workspace(SettingsStore& settings, NoteCipher* cipher, QObject* parent = nullptr);
    ~Workspace() override;

    SettingsStore& settings() { return settings_; }
    NoteCipher& cipher() { return cipher_; }
    ProgramState& state() { return state_; }
    CatalogueTree& tree() { return tree_; }
    CatalogueModel& model() { return *model_; }
    CatalogueKeeper& catalogue() { return *keeper_; }
    // The note folders' place records, kept in step with each save.
    PlaceRecords& places() { return *places_; }
    ShellTimers& timers() { return timers_; }
    // The open note, over the document the editor shows; made once by
    // AttachDocument (the window's editor, or a test's document).
    NoteSession& session() { return *session_; }
    void AttachDocument(QTextDocument& document);
    // The reminder passes over the notes (remindthreat).
    ReminderService& reminders() { return *reminders_; }
    // The watch of the note folders that the reminder passes and the change
    // watch read their changes from (made anew when the data folder moves).
    NoteFolderWatch& folderWatch();

    // ---- the selection
    // The tree's selection: the view shows it (setSelectionModel). The
    // current node is the selected one, and its note is the one on view.
    QItemSelectionModel& selection() { return *selection_; }
    CatalogueNode* selectedNode() const;
    // Makes the node current (and selected); its note opens.
    void SelectNode(CatalogueNode* node);
    // The same for the node at an absolute index; false when there is none.
    bool SelectByIndex(int absoluteIndex);
    // The same at start: a note that cannot be opened there fails quietly.
    bool SelectQuietly(int absoluteIndex);
    // The note editor, which shows the notes this opens.
    void SetNoteOpener(NoteOpener* opener) { opener_ = opener; }
    // Opens the selected node's note (a change of selection, a click on the
    // selected node from the home panel). During a removal it is opened
    // only once the removal is over.
    void OpenSelected();
    // Opens a node's note; nothing for nullptr.
    void OpenNote(CatalogueNode* node);

    // ---- commands that ask first
    // While a question is open the change watch goes on, and a merge with
    // another copy's tree rebuilds every node: a command keeps its node's
    // NoteId across the question and finds the node again after the answer.
    // The selected node when it has that NoteId, else the first that has;
    // nullptr when none has.
    CatalogueNode* NodeForNoteId(const QString& noteId) const;
    // The same, but Error when none has (the user is told the node went while
    // the question was open; the command does nothing). caption names it.
    CatalogueNode* NodeAfterQuestion(const QString& noteId, const QString& caption) const;
    // For a command on the open note: Error when another note, or none, is
    // open now.
    void CheckOpenNoteAfterQuestion(const QString& noteId, const QString& caption) const;

    // ---- nodes and the catalogue files
    // Deletes the note of noteId after the user agreed: its node is found
    // again (gone: Error, nothing done; with children now: the children
    // error); the open note, when it is this one, is written first (a write
    // that fails ends the deletion); the note folder moves into the archive
    // (see note_archiving.h); then the node leaves the tree and the catalogue
    // is written; only then is the neighbour's note opened, so its password
    // question never holds a deletion open. Returns the archive folder.
    // caption names the note in the messages.
    QString DeleteNote(const QString& noteId, const QString& caption);
    // Removes a node from the tree. The note selected instead is opened only
    // after the removal is over, so a missing note found there cannot start
    // another removal inside this one.
    void RemoveNode(CatalogueNode* node);
    // The same once the current command is over, then writes the catalogue:
    // for a removal decided while a selection change is still under way.
    void RemoveNodeLater(CatalogueNode* node);
    // The same for the node of a note whose files are missing, found by its
    // NoteId when the current command is over; nothing when no node names
    // it any more or its folder came back meanwhile.
    void RemoveMissingNoteLater(const QString& noteId);
    // No note on view any more (its node is gone): nothing is left to save.
    void ForgetOpenNote();
    // Writes the catalogue and remembers the tree file's time; another
    // copy's changes written since are merged in first.
    void SaveCatalogueNow(CatalogueKeeper::SaveMode mode = CatalogueKeeper::SaveMode::Deferred);

    // Brings an archived note of deleted/ back to its old place in the tree
    // (see trash.h) and writes the catalogue. Throws Error; nothing is
    // changed then.
    CatalogueNode* RestoreFromTrash(const TrashEntry& entry);
    // One note of a dated backup: asNew (or when the note is no longer in
    // the tree) as a copy under a new NoteId right after the current node;
    // else over the current note's text, which is kept in its history first
    // (clear notes only). Throws Error; nothing is changed then.
    CatalogueNode* RestoreNoteFromBackup(const BackupEntry& backup, const QString& noteId, bool asNew);
    // The whole catalogue of a backup: the current one is kept as a backup
    // of its own first (backups/<ddmmyy>-<hhmmss>/) and every note's text in
    // its history, then the backup's tree is written and its notes' files
    // put in place by renames. Throws Error; until the tree is written
    // nothing is changed.
    void RestoreCatalogueFromBackup(const BackupEntry& backup);
    // An import written beside base/ (see exchange/import_writer.h): its
    // note folders are put into base/, its nodes added as the last child of
    // under (the top level for nullptr) and the catalogue written once; the
    // open note is written first. Throws Error; nothing is changed then.
    CatalogueNode* AddImportedNotes(const ImportedNote& root, ImportStaging& staging, CatalogueNode* under);
    // The NoteIds the tree names (an import gives none of them again).
    QSet<QString> NoteIdsInTree() const;

    // Another copy changed a note's files since this copy read them: its
    // version is copied into a note of its own, a node right after the
    // note's ("<caption> (конфликт <time>)"), the tree is written with the
    // deferred save, and the user is told once. Returns the copy's NoteId;
    // throws Error when the copy cannot be made (nothing is changed then).
    // versions: files to take in place of the note's own, by name (another
    // copy's text that a write of ours displaced).
    QString KeepConflictCopy(const QString& noteId, const QHash<QString, QString>& versions = {});
    // The conflict copies a sync tool left (see sync_conflicts.h): each
    // note file's copy becomes a conflict note after its note, a catalogue
    // copy's nodes that name note folders are added to the tree (nothing
    // removed); the copies then move into deleted/. Runs after the load and
    // at each watch tick; the user is told once per finding.
    void KeepSyncConflicts();
    // The same for a large folder without holding up the window: the
    // catalogue's copies now, the note folders listed on a thread of their
    // own and their copies taken once the listing ends
    // (conflictSearchEnded). Used at start and when the folder watch
    // cannot tell which folders changed.
    void KeepSyncConflictsSoon();
    bool conflictSearchRunning() const { return conflictSearch_ != nullptr; }

    // ---- the change watch (updatefile)
    // Reloads a catalogue another copy changed, keeping the selected node (by
    // NoteId, else the same absolute index); reopens the open note when its
    // file changed on disk.
    void CatalogueWatch();

    // ---- the end
    // The exit's writes: reminder passes stop, the note being edited is
    // written, then the catalogue as one set; the selection is remembered
    // for the next start. False when a write failed (its error was shown):
    // the program must not end, and reminders go on.
    bool WriteAllForExit();
    // The session is ending and nobody can answer: everything is written
    // once; what cannot be written goes to the recovery folder.
    void WriteAllUnattended();
    // Offers the notes that could not be written at the last session end;
    // a restored note that is on view is read again.
    void OfferRecoveredNotes(bool noteOnView);
    // Tests: runs right after each write of the exit (another copy's save
    // landing at that moment).
    void SetAfterExitSaveForTests(std::function<void()> hook) { afterExitSaveForTests_ = std::move(hook); }
    // Tests: runs when an import or a restore has moved its note folders
    // into base/ and the catalogue is not written yet (what a kill at that
    // moment would leave).
    void SetNotesMovedInForTests(std::function<void()> hook) { notesMovedInForTests_ = std::move(hook); }
    // The hook above, where those steps meet.
    void NotesMovedIn() {
        if (notesMovedInForTests_) notesMovedInForTests_();
    }
    // Tests: how long after the first load the watch's tick fills in the
    // missing place records.
    void SetPlaceFillDelayForTests(qint64 ms) { placeFillDelayMs_ = ms; }

signals:
    // The open note left the editor (ForgetOpenNote).
    void noteForgotten();
    // Around a reload of another copy's catalogue: the view keeps what it
    // shows of the tree (the expanded branches).
    void catalogueAboutToReload();
    void catalogueReloaded();
    // After a reload the open note's node is still selected; its path in
    // the tree may have changed.
    void openNodeKept();
    // What the user should know of a merge with another copy's catalogue
    // (for the status bar).
    void catalogueNotice(const QString& text);
    // A listing of every note folder for conflict copies ended and what it
    // found was taken.
    void conflictSearchEnded();

private:
    void onCurrentChanged();
    // Highlights the current node: a mouse press makes a node current before
    // it selects it, and a removal leaves the new current node unselected.
    void highlightCurrent();
    // Before a node goes: the current node, when it is that node or inside
    // it, moves to a neighbour (whose note opens once the removal is over).
    void moveCurrentOffNode(CatalogueNode* node);
    // A removal's two halves: the node leaves the tree with the selection's
    // note opening held back; then the held-back note opens (or, when no
    // node is selected, the open note is forgotten).
    void takeNodeOut(CatalogueNode* node);
    void openAfterRemoval();
    void reloadCatalogue();
    // A node for a conflict copy right after the note's first node (the top
    // level when none names it); returns the note's and the copy's captions.
    std::pair<QString, QString> addConflictNode(const QString& noteId, const QString& copyId, const QDateTime& when);
    // The watch's adoption step: note folders no node names get nodes under
    // "Найденные заметки" (see note_adoption.h), and the tree is written.
    void adoptUnnamedNotes();
    // The watch's step after the start is over: the place records older
    // copies never wrote are filled in, once per run, on an idle thread.
    void fillPlaceRecordsOnce();
    // The change watch's tick asks the folder watch what changed, for each
    // of its steps (a step that cannot run yet keeps them).
    void takeFolderChanges();
    // The sync tool's copies in the data folder beside the catalogue and in
    // the given note folders (every folder for nullptr).
    void keepSyncConflicts(const QSet<QString>* folders);
    // The same for the copies found there, place records' copies aside.
    void keepConflictCopies(const QList<SyncConflictFile>& found, const QSet<QString>* folders);
    // test.tre's time differs from the one we last read or wrote.
    bool catalogueChangedOnDisk() const;
    // Another copy removed the open note's node: what was typed is written
    // (or kept with the recovered notes) and the note leaves the editor.
    void forgetVanishedNote();
    // After a merge: the folders of kept nodes the other copy removed are
    // copied back from the archive it made.
    // merged: another copy's tree was merged at this tick.
    void restoreKeptNotes(bool merged);
    // The catalogue files on disk come from two saves a sync tool raced,
    // the other versions in its conflict copies: the whole sets among them
    // are united into the tree, which is written over the mixed files.
    bool takeWholeSetsFromCopies(const QList<SyncConflictFile>& found);
    // Stores the selected node's index for the next start (not the first node).
    void rememberSelection();
    // After the last write of a run: another copy's save at the same moment
    // is merged and written again (a few rounds at most).
    void settleWithOtherCopies(CatalogueKeeper::SaveMode mode);
    std::function<void()> afterExitSaveForTests_;
    std::function<void()> notesMovedInForTests_;

    SettingsStore& settings_;
    NoteCipher& cipher_;
    ProgramState state_;
    CatalogueTree tree_;
    std::unique_ptr<CatalogueModel> model_;
    std::unique_ptr<CatalogueKeeper> keeper_;
    std::unique_ptr<PlaceRecords> places_;
    ShellTimers timers_;
    std::unique_ptr<NoteSession> session_;
    QItemSelectionModel* selection_;
    ReminderService* reminders_;
    NoteOpener* opener_ = nullptr;
    // A selection change during a removal opens its note after it.
    bool removing_ = false;
    bool openPending_ = false;
    // Reselecting the open note's node after a reload: no reopening.
    bool keepOpenNote_ = false;
    // Selecting at start: errors are not shown.
    bool quietSelection_ = false;
    // A change-watch tick is under way (its questions run the timers on).
    bool watchTicking_ = false;
    NoteAdoption adoption_;
    std::shared_ptr<NoteFolderWatch> folderWatch_;
    int watchReader_ = -1;
    // Counts changes of the tree's set of nodes (the steps below look at
    // every node again after one).
    quint64 treeRevision_ = 0;
    FolderChanges conflictChanges_;
    QSet<QString> conflictFolders_;  // note folders holding copies at the last look
    // The listing of every note folder on its own thread (100,000 folders
    // cost seconds): one at a time, another asked for meanwhile runs after it.
    void startConflictSearch();
    void stopConflictSearch();
    QThread* conflictSearch_ = nullptr;
    std::shared_ptr<std::atomic<bool>> conflictSearchStop_;
    bool conflictSearchAgain_ = false;
    quint64 conflictSearchGeneration_ = 0;
    FolderChanges keptChanges_;
    quint64 keptRevision_ = 0;
    QSet<QString> missingFolders_;  // nodes whose folder is missing and not restored yet
    FolderChanges adoptionChanges_;
    quint64 adoptionRevision_ = 0;
    QElapsedTimer sinceLoad_;  // from the first load
    // The fill of missing place records waits until the start is over.
    qint64 placeFillDelayMs_ = 15000;
    bool placesFilled_ = false;
};

}  // namespace korvel
