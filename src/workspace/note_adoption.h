#pragma once
// No note is left unreachable: a note folder under base/ that no node names
// (another copy made it and its tree has not come yet, or a tree was lost)
// gets a node of its own: where its place record (node.kvl) says, else
// under the top-level category "Найденные заметки".
// Only once the folder stayed unnamed for two change-watch ticks in a row
// and nothing in it changed for a minute, so another copy's tree still on
// its way (its deferred save) names it first.
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/note_folder_watch.h"
#include "workspace/adoption_placement.h"

namespace korvel {

class CatalogueModel;
class CatalogueTree;
class SettingsStore;

// Untouched this long before a folder is adopted.
constexpr qint64 kAdoptionAgeSeconds = 60;
// Adopted captions are cut to this many characters.
constexpr int kAdoptedCaptionLength = 100;

class NoteAdoption {
public:
    // One change-watch tick: the NoteIds of the note folders no node of tree
    // names now and at the tick before, whose folder and files are at least
    // kAdoptionAgeSeconds old by the program clock, in name order.
    QStringList Due(const CatalogueTree& tree);
    // The same when a watch of the note folders tells what changed since
    // the last tick: only those folders are looked at again, unless the
    // tree's nodes changed (or the watch tells everything).
    QStringList Due(const CatalogueTree& tree, const FolderChanges& changes, bool treeChanged);
    // The ticks seen so far no longer count (no adoption into this tree).
    void Reset() {
        unnamed_.clear();
        known_ = false;
    }

private:
    QSet<QString> unnamed_;     // at the last tick
    QSet<QString> unnamedNow_;  // kept up to date from the changes
    bool known_ = false;
};

// Real folders base/<NoteId> (a link is never followed) that hold a
// setup.kvl, a half-made folder has none, and that no node of tree names.
QStringList UnnamedNoteFolders(const CatalogueTree& tree);
// The same for one folder name of base/, given the NoteIds the tree names.
bool IsUnnamedNoteFolder(const QString& name, const QSet<QString>& named);

// An adopted note's caption: the first non-empty line of its text (the
// plain text of an RTF note), else its NoteId. A protected note is never
// opened: its NoteId.
QString AdoptedCaption(const QString& noteId);

// Adds a node for each note: where its place record says (see
// adoption_placement.h), else (icon 0) under the first top-level category
// "Найденные заметки", made with its own note folder as a new category is
// when there is none and a note goes there. A note whose parent is a folder
// not yet due waits for a later tick. Returns the notes given a node.
// Throws Error when the category's folder cannot be made (nothing is added
// then).
QList<AdoptedNote> AdoptNotes(CatalogueModel& model, const QStringList& noteIds, SettingsStore& settings);

// The NoteIds of adopted nodes: the children of the top-level categories
// named "Найденные заметки" (in the program's language or the built-in
// one). Read from the tree, so they are still known after a restart; a node
// the user moved out of the category is no longer one.
QSet<QString> AdoptedNoteIds(const CatalogueTree& tree);

}  // namespace korvel
