// Deleting a note, and finding a node again after a question: while a
// question is open the change watch may merge another copy's tree, which
// rebuilds every node, so only NoteIds outlive a question.
#include <QTimer>

#include "base/messages.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/note_archiving.h"
#include "notes/history_folders.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {

CatalogueNode* Workspace::NodeForNoteId(const QString& noteId) const {
    CatalogueNode* selected = selectedNode();
    if (selected && selected->noteId == noteId) return selected;
    CatalogueNode* found = nullptr;
    const_cast<CatalogueTree&>(tree_).forEach([&](CatalogueNode& node) {
        if (!found && node.noteId == noteId) found = &node;
    });
    return found;
}

CatalogueNode* Workspace::NodeAfterQuestion(const QString& noteId, const QString& caption) const {
    CatalogueNode* node = noteId.isEmpty() ? nullptr : NodeForNoteId(noteId);
    if (!node) throw Error(ResString(msg::kNodeGoneMeanwhile).arg(caption));
    return node;
}

void Workspace::CheckOpenNoteAfterQuestion(const QString& noteId, const QString& caption) const {
    if (noteId.isEmpty() || state_.NoteId != noteId) throw Error(ResString(msg::kOpenNoteChangedMeanwhile).arg(caption));
}

QString Workspace::DeleteNote(const QString& noteId, const QString& caption) {
    // Another copy's tree first: the node is looked for as it stands now.
    if (catalogueChangedOnDisk()) reloadCatalogue();
    if (!NodeAfterQuestion(noteId, caption)->children.empty()) throw Error(ResString(msg::kHasSubcategories));
    // The archive takes the files, so the last edits go there first; a note
    // that cannot be written is not deleted.
    const bool open = state_.NoteId == noteId;
    if (open) session_->FlushIfEditing();
    // Found again: keeping another copy's version at that write adds a node.
    // Versions an earlier build kept inside the folder stay with the note's
    // history, not in the archive (a failure leaves them to go with it).
    MoveOldHistory(noteId);
    const QString archive = MoveNoteIntoArchive(*NodeAfterQuestion(noteId, caption), ProgramClock().Now());
    // From here on the note is in the archive; nothing is left to write of it.
    if (open) ForgetOpenNote();
    takeNodeOut(NodeAfterQuestion(noteId, caption));
    try {
        // A merge at this write reselects by NoteId; what it would open waits
        // with the neighbour's note.
        SaveCatalogueNow();
    } catch (...) {
        // The deferred save tries again; the node is gone all the same.
        if (!timers_.saveTree.isActive()) timers_.saveTree.start();
        openAfterRemoval();
        throw;
    }
    openAfterRemoval();
    return archive;
}

}  // namespace korvel
