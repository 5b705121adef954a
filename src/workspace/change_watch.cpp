// The change watch (updatefile): another copy of the program working on the
// same folder changed the catalogue or the open note.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimer>
#include <optional>
#include <utility>

#include "base/messages.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/archived_note.h"
#include "notes/note_files.h"
#include "notes/note_recovery.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {

bool Workspace::catalogueChangedOnDisk() const {
    // By the files themselves, not by times: another copy's save a second
    // after ours is a change all the same.
    return keeper_->filesChanged();
}

void Workspace::CatalogueWatch() {
    // Also while part of another copy's save is still on its way.
    const bool merged = catalogueChangedOnDisk() || keeper_->awaitingWholeSet();
    if (merged) reloadCatalogue();
    takeFolderChanges();
    {
        // The note folders that changed and those that held copies at the
        // last look; every folder when the watch cannot tell.
        const FolderChanges changes = std::exchange(conflictChanges_, FolderChanges::None());
        if (changes.everything) {
            KeepSyncConflictsSoon();
        } else {
            QSet<QString> folders = conflictFolders_;
            for (const QByteArray& name : changes.names) folders.insert(QFile::decodeName(name));
            keepSyncConflicts(&folders);
        }
    }
    // Also when the archive arrives after the merge that kept the node.
    restoreKeptNotes(merged);
    adoptUnnamedNotes();
    fillPlaceRecordsOnce();
    if (session_->ChangedOnDisk()) {
        timers_.autosave.stop();
        timers_.relock.stop();
        try {
            OpenNote(selectedNode());
        } catch (const Error&) {
            // Looked at again at the next tick.
        }
    }
}

void Workspace::reloadCatalogue() {
    // Absolute indexes move when another copy adds or removes nodes; NoteIds
    // do not.
    CatalogueNode* selected = selectedNode();
    const QString selectedId = selected ? selected->noteId : QString();
    const int selectedIndex = tree_.absoluteIndexOf(selected);
    emit catalogueAboutToReload();
    // The other copy's catalogue is merged with ours. Only after a partial
    // load, when there is nothing to merge against, are changes of ours not
    // yet written kept beside the files before theirs takes the tree's place.
    QString keptBeside;
    const bool merging = keeper_->merges();
    // What is being typed here keeps its node, whatever the other copy did.
    if (state_.isEditing()) keeper_->NoteWritten(state_.NoteId);
    const bool reloaded = keeper_->Reload([&] {
        if (merging || !timers_.saveTree.isActive()) return;
        keptBeside = keeper_->KeepUnsavedBeside();
        timers_.saveTree.stop();
    });
    if (!keptBeside.isEmpty())
        UserDialogs().Information(ResString(msg::kUnsavedCatalogueKeptBeside).arg(QDir::toNativeSeparators(keptBeside)));
    // The user kept ours over theirs: ours goes back onto the files.
    if (keeper_->keptOursOverTheirs() && !timers_.saveTree.isActive()) timers_.saveTree.start();
    if (!reloaded) return;
    if (merging) {
        // Ours still to be written go with the next deferred save.
        if (!keeper_->oursAhead())
            timers_.saveTree.stop();
        else if (!timers_.saveTree.isActive())
            timers_.saveTree.start();
        if (!keeper_->mergeNotice().isEmpty()) emit catalogueNotice(keeper_->mergeNotice());
    }
    emit catalogueReloaded();

    CatalogueNode* again = nullptr;
    tree_.forEach([&](CatalogueNode& node) {
        if (!again && !selectedId.isEmpty() && node.noteId == selectedId) again = &node;
    });
    if (!again && selectedIndex >= 0) again = tree_.nodeAt(selectedIndex);
    if (!again) {
        if (selected && !state_.NoteId.isEmpty()) forgetVanishedNote();
        return;
    }
    // The open note stays on view as it is; another node's note is opened.
    // A change to the open note's own file is found by the watch's next step.
    const bool sameNote = !again->noteId.isEmpty() && again->noteId == state_.NoteId;
    {
        QScopedValueRollback<bool> keep(keepOpenNote_, sameNote);
        SelectByIndex(tree_.absoluteIndexOf(again));
    }
    if (sameNote) emit openNodeKept();
}

void Workspace::takeFolderChanges() {
    NoteFolderWatch& watch = folderWatch();
    // Set up on a thread of its own, never on the start-up path; until it
    // is, every tick looks at every folder.
    watch.StartInBackground();
    const FolderChanges changes = watch.Take(watchReader_);
    conflictChanges_.Merge(changes);
    keptChanges_.Merge(changes);
    adoptionChanges_.Merge(changes);
}

void Workspace::adoptUnnamedNotes() {
    // A tree read only in part is never written over its files unasked; the
    // notes it lacks are in the copies kept beside, for the user to decide.
    if (!keeper_->mayReplaceFiles()) {
        adoption_.Reset();
        adoptionChanges_ = FolderChanges::Everything();
        return;
    }
    const FolderChanges changes = std::exchange(adoptionChanges_, FolderChanges::None());
    const bool treeChanged = adoptionRevision_ != treeRevision_;
    adoptionRevision_ = treeRevision_;
    const QStringList due = adoption_.Due(tree_, changes, treeChanged);
    if (due.isEmpty()) return;
    const QList<AdoptedNote> adopted = AdoptNotes(*model_, due, settings_);
    if (adopted.isEmpty()) return;  // each waits for its parent's folder
    QStringList inPlace, found;
    for (const AdoptedNote& note : adopted) (note.inPlace ? inPlace : found) << note.caption;
    // One pass of arg: a caption's own "%1" is never taken for a place.
    if (!inPlace.isEmpty())
        emit catalogueNotice(ResString(msg::kNotesReturnedToPlace).arg(QString::number(inPlace.size()), ShortList(inPlace, 5)));
    if (!found.isEmpty())
        emit catalogueNotice(ResString(msg::kNotesAdopted)
                                 .arg(ResString(msg::kFoundNotesCategory), QString::number(found.size()), ShortList(found, 5)));
    // Written now rather than with the deferred save: the other copy sees
    // the nodes at its next tick instead of adopting the same folders under
    // a category of its own. A failed write is tried again by the deferred
    // save.
    try {
        SaveCatalogueNow();
    } catch (...) {
        if (!timers_.saveTree.isActive()) timers_.saveTree.start();
        throw;
    }
}

void Workspace::restoreKeptNotes(bool merged) {
    // Nodes the merge kept although the other copy removed them (changed
    // here meanwhile): their folders come back from the archive it made.
    // Not while the tree is only part of its files.
    if (!keeper_->mayReplaceFiles()) return;
    // Every node after a change of the tree's nodes, or when the folder
    // watch cannot tell; else the nodes whose folder went and those still
    // waiting for their archive.
    const FolderChanges changes = std::exchange(keptChanges_, FolderChanges::None());
    const bool everyNode = changes.everything || keptRevision_ != treeRevision_;
    keptRevision_ = treeRevision_;
    QSet<QString> look = missingFolders_;
    if (!everyNode) {
        for (const QByteArray& name : changes.names) {
            const NoteFiles files = NoteFiles::For(QFile::decodeName(name));
            if (files.isValid() && !QFileInfo::exists(files.folder)) look.insert(QFile::decodeName(name));
        }
        if (look.isEmpty()) return;
    }
    const QSet<QString> missingBefore = std::exchange(missingFolders_, {});
    QStringList restored;
    tree_.forEach([&](const CatalogueNode& node) {
        if (!everyNode && !look.contains(node.noteId)) return;
        const NoteFiles files = NoteFiles::For(node.noteId);
        if (!files.isValid() || QFileInfo::exists(files.folder)) return;
        // A folder gone while the tree on disk still names its node: the
        // other copy removing it writes its tree a moment after moving the
        // folder. Brought back only if it is still missing, and still named,
        // at the next look; right away when the tree just merged kept it.
        if (!merged && !missingBefore.contains(node.noteId)) {
            missingFolders_.insert(node.noteId);
            return;
        }
        try {
            if (RestoreArchivedNoteFolder(node.noteId))
                restored << node.caption;
            else
                missingFolders_.insert(node.noteId);
        } catch (const Error&) {
            // Looked at again at the next merge; the node still names it.
            missingFolders_.insert(node.noteId);
        }
    });
    if (!restored.isEmpty()) emit catalogueNotice(ResString(msg::kKeptNotesRestored).arg(ShortList(restored, 5)));
}

void Workspace::forgetVanishedNote() {
    if (state_.isEditing()) {
        try {
            session_->Save();
        } catch (const Error& e) {
            // The folder may have gone with the node: the text is kept beside
            // the recovered notes and offered at the next start. When even
            // that fails, the error ends the command and the text stays on view.
            const QString kept = KeepUnsavedNote(state_.NoteId, session_->title(), session_->FileBytes());
            ForgetOpenNote();
            UserDialogs().Error(ResString(msg::kVanishedNoteKept).arg(e.message(), QDir::toNativeSeparators(kept)));
            return;
        }
    }
    ForgetOpenNote();
}

}  // namespace korvel
