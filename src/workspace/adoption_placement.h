#pragma once
// Where an adopted note folder's node goes. A folder whose place record
// (node.kvl, catalogue/place_record.h) is valid comes back as the record
// says: its caption and icon, under its parent when the tree has it or when
// the parent is adopted in the same step (placed first), right after the
// recorded sibling before it when that is under the same parent (first when
// the record says first, else at the recorded row). A parent that is a note
// folder no node names yet but not due for adoption is waited for: the
// child is adopted with it, at a later tick. A parent gone for good (no
// node, no note folder), or records that make a loop, put the node under
// "Найденные заметки" with the record's caption and icon. A folder without
// a valid record goes there as before, captioned by its text.
#include <QString>
#include <QStringList>
#include <functional>

namespace korvel {

class CatalogueModel;
struct CatalogueNode;

struct AdoptedNote {
    QString noteId;
    QString caption;
    bool inPlace = false;  // where its record says (not under "Найденные заметки")
};

// Adds the nodes for noteIds (folders found due for adoption, in that
// order). foundNotes gives the "Найденные заметки" category, making it the
// first time it is asked for; when it throws, the nodes added so far are
// taken out again and the error goes on. waiting receives the NoteIds left
// for a later tick.
QList<AdoptedNote> PlaceAdoptedNotes(CatalogueModel& model, const QStringList& noteIds,
                                     const std::function<CatalogueNode&()>& foundNotes, QStringList* waiting = nullptr);

}  // namespace korvel
