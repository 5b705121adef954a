// An import's notes enter the tree through the model, so the view follows,
// with one catalogue write.
#include "catalogue/catalogue_model.h"
#include "exchange/import_writer.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {

QSet<QString> Workspace::NoteIdsInTree() const {
    QSet<QString> ids;
    tree_.forEach([&](const CatalogueNode& node) { ids.insert(node.noteId); });
    return ids;
}

// Adds the imported subtree as the last child of the chosen node and returns its top node, or null
// if no node carries the root's id.
CatalogueNode* Workspace::AddImportedNotes(const ImportedNote& root, ImportStaging& staging, CatalogueNode* under) {
    session_->FlushIfEditing();
    // Another copy's changes first, so they are not lost by our write.
    const QString underId = under ? under->noteId : QString();
    if (catalogueChangedOnDisk()) reloadCatalogue();
    CatalogueNode* parent = &tree_.root();
    // Searched by NoteId because the reload may have replaced the tree, leaving the caller's
    // pointer stale. With no id, or when the node is gone, the notes go under the root.
    if (!underId.isEmpty()) {
        tree_.forEach([&](CatalogueNode& node) {
            if (parent == &tree_.root() && node.noteId == underId) parent = &node;
        });
    }
    // Appends: with three children the row is 3 and the neighbour passed is the third child; with
    // none, row 0 and an empty id.
    const int row = int(parent->children.size());
    staging.PlaceTop(parent->noteId, row > 0 ? parent->children.back()->noteId : QString(), row);
    staging.Commit();
    NotesMovedIn();
    const auto find = [this](const QString& noteId) {
        CatalogueNode* found = nullptr;
        tree_.forEach([&](CatalogueNode& node) {
            if (!found && node.noteId == noteId) found = &node;
        });
        return found;
    };
    // The write is inside the try, so a failed save also undoes the inserted nodes.
    try {
        AddImportedNodes(*parent, row, root,
                         [this](CatalogueNode& p, int row, const QString& caption, int icon, const QString& noteId) {
                             return model_->insertNode(p, row, caption, icon, noteId);
                         });
        SaveCatalogueNow();
    } catch (...) {
        // The failure may come before the top node was inserted, so it is removed only if found.
        if (CatalogueNode* added = find(root.noteId)) RemoveNode(added);
        staging.Discard();
        throw;
    }
    staging.Keep();
    return find(root.noteId);
}

}  // namespace korvel
