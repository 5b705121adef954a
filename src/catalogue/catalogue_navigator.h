#pragma once
// What another feature may ask of the catalogue: bring a note's node into
// view and open its note (the coming events, the search results).
#include <QString>

namespace korvel {

class CatalogueNavigator {
public:
    virtual ~CatalogueNavigator() = default;
    // Selects the node that owns the NoteId (its note opens); false when no
    // node owns it.
    virtual bool SelectByNoteId(const QString& noteId) = 0;
    // The NoteId of the selected node; empty when none is selected.
    virtual QString SelectedNoteId() const = 0;
    // The selected node's absolute index; -1 when none is selected.
    virtual int SelectedIndex() const = 0;
    // Selects the node at an absolute index and gives the tree the keyboard;
    // false when there is none.
    virtual bool SelectByIndex(int index) = 0;
};

}  // namespace korvel
