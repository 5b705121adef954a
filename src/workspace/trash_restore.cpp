// Restores from the trash through the tree's model, so the view follows.
#include "catalogue/catalogue_model.h"
#include "catalogue/trash.h"
#include "notes/history_folders.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {
class ModelTarget : public RestoreTarget {
public:
    explicit ModelTarget(Workspace& workspace) : workspace_(workspace) {}
    CatalogueTree& tree() override { return workspace_.tree(); }
    CatalogueNode* insert(CatalogueNode& parent, int row, const QString& caption, int icon,
                          const QString& noteId) override {
        return workspace_.model().insertNode(parent, row, caption, icon, noteId);
    }
    void remove(const QString& noteId) override {
        // Found again: a merge with another copy's tree may have rebuilt it.
        CatalogueNode* found = nullptr;
        workspace_.tree().forEach([&](CatalogueNode& node) {
            if (!found && node.noteId == noteId) found = &node;
        });
        if (found) workspace_.RemoveNode(found);
    }
    void save() override {
        workspace_.NotesMovedIn();
        workspace_.SaveCatalogueNow();
    }

private:
    Workspace& workspace_;
};
}  // namespace

CatalogueNode* Workspace::RestoreFromTrash(const TrashEntry& entry) {
    // Another copy's changes first, so the old parent is looked for in the
    // tree as it is now.
    if (catalogueChangedOnDisk()) reloadCatalogue();
    ModelTarget target(*this);
    CatalogueNode* node = RestoreTrashEntry(entry, target);
    // An entry made before versions left the note folders brings them back
    // inside it; they join the note's history (what cannot move now, the
    // next start moves).
    MoveOldHistory(entry.noteId);
    return node;
}

}  // namespace korvel
