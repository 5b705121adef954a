#include "workspace/adoption_placement.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "catalogue/catalogue_model.h"
#include "catalogue/place_record.h"
#include "platform/app_dir.h"
#include "workspace/note_adoption.h"

namespace korvel {

namespace {

class Placement {
public:
    Placement(CatalogueModel& model, const QStringList& noteIds, const std::function<CatalogueNode&()>& foundNotes)
        : model_(model), foundNotes_(foundNotes) {
        const QString base = AppDir() + QStringLiteral("base/");
        for (const QString& id : noteIds) {
            due_.insert(id);
            if (std::optional<PlaceRecord> record = ReadPlaceRecord(base, id)) records_.insert(id, *record);
        }
        model.tree().forEach([&](CatalogueNode& node) {
            if (!node.noteId.isEmpty() && !byId_.contains(node.noteId)) byId_.insert(node.noteId, &node);
        });
        named_ = QSet<QString>(byId_.keyBegin(), byId_.keyEnd());
    }

    // The node for a NoteId of this step (placed now when it is not yet);
    // nullptr while it waits or is being placed (a loop of records).
    CatalogueNode* place(const QString& id) {
        if (CatalogueNode* node = byId_.value(id)) return node;
        if (!due_.contains(id) || state_.contains(id)) return nullptr;
        state_.insert(id, State::Placing);
        const auto record = records_.constFind(id);
        if (record == records_.cend()) return intoFoundNotes(id, AdoptedCaption(id), 0);
        const PlaceRecord& r = *record;
        CatalogueNode* parent = &model_.tree().root();
        if (!r.parentId.isEmpty()) {
            parent = place(r.parentId);
            if (!parent) {
                // Its parent comes later (a folder not due yet, or one of this
                // step waiting for its own): so does it.
                if (state_.value(r.parentId) == State::Waiting ||
                    (!due_.contains(r.parentId) && IsUnnamedNoteFolder(r.parentId, named_))) {
                    state_.insert(id, State::Waiting);
                    waiting_ << id;
                    return nullptr;
                }
                // Gone for good, or a loop of records.
                return intoFoundNotes(id, r.caption, r.icon);
            }
        }
        // The sibling before it first, when it comes back under the same parent.
        if (!r.previousId.isEmpty()) {
            const auto previous = records_.constFind(r.previousId);
            if (previous != records_.cend() && previous->parentId == r.parentId) place(r.previousId);
        }
        const int children = int(parent->children.size());
        int row = std::min(r.position, children);
        if (r.previousId.isEmpty()) {
            row = 0;
        } else if (const CatalogueNode* before = byId_.value(r.previousId); before && before->parent == parent) {
            row = before->row + 1;
        }
        return add(*parent, row, id, r.caption, r.icon, true);
    }

    void undo() {
        // Children were added after their parents: the last first.
        for (auto it = added_.crbegin(); it != added_.crend(); ++it) model_.removeNode(*it);
        added_.clear();
        result_.clear();
    }

    QList<AdoptedNote> result_;
    QStringList waiting_;

private:
    enum class State { Placing, Waiting };

    CatalogueNode* intoFoundNotes(const QString& id, const QString& caption, int icon) {
        CatalogueNode& category = foundNotes_();
        // Making the category may have added a node: it is named now.
        if (!category.noteId.isEmpty() && !byId_.contains(category.noteId)) {
            byId_.insert(category.noteId, &category);
            named_.insert(category.noteId);
        }
        return add(category, int(category.children.size()), id, caption, icon, false);
    }

    CatalogueNode* add(CatalogueNode& parent, int row, const QString& id, const QString& caption, int icon, bool inPlace) {
        CatalogueNode* node = model_.insertNode(parent, row, caption, icon, id);
        added_ << node;
        byId_.insert(id, node);
        named_.insert(id);
        result_ << AdoptedNote{id, caption, inPlace};
        return node;
    }

    CatalogueModel& model_;
    const std::function<CatalogueNode&()>& foundNotes_;
    QSet<QString> due_;
    QHash<QString, PlaceRecord> records_;
    QHash<QString, CatalogueNode*> byId_;
    QSet<QString> named_;
    QHash<QString, State> state_;
    QList<CatalogueNode*> added_;
};

}  // namespace

QList<AdoptedNote> PlaceAdoptedNotes(CatalogueModel& model, const QStringList& noteIds,
                                     const std::function<CatalogueNode&()>& foundNotes, QStringList* waiting) {
    if (noteIds.isEmpty()) return {};
    Placement placement(model, noteIds, foundNotes);
    try {
        for (const QString& id : noteIds) placement.place(id);
    } catch (...) {
        placement.undo();
        throw;
    }
    if (waiting) *waiting = placement.waiting_;
    return placement.result_;
}

}  // namespace korvel
