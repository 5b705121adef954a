#pragma once
// Puts an import into the data folder as a unit. Every note folder is
// written under one staging folder in base/ (base/.korvel-import-XXXXXX/,
// invisible to the catalogue), with its place record (node.kvl), flushed to
// disk once, then renamed into base/ one by one; the caller then adds the
// nodes and writes the catalogue once. Until Keep() everything this import made can be taken away again,
// and the destructor does: a failure at any step leaves no stray folder.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "catalogue/catalogue_tree.h"
#include "catalogue/place_record.h"
#include "exchange/note_import.h"

namespace korvel {

class ImportStaging {
public:
    // baseDir: the data folder's base/ (with or without its separator).
    // settingsLines: setup.kvl of a new note at that depth under the
    // import's top node (0 for the top node itself); pictures are marked in
    // the slots here.
    using SettingsLines = std::function<QStringList(const QString& noteId, int depth)>;
    ImportStaging(const QString& baseDir, SettingsLines settingsLines);
    ~ImportStaging();
    ImportStaging(const ImportStaging&) = delete;
    ImportStaging& operator=(const ImportStaging&) = delete;

    // Gives every note a NoteId of its own (free in base/ and not in taken)
    // and writes its folder into the staging folder. progress(done, total)
    // as in ImportSettings. Throws Error (nothing is left then).
    void Write(ImportedNote& root, const QSet<QString>& taken,
               const std::function<bool(int, int)>& progress = nullptr);
    // Where the top note goes: the NoteIds of its parent (empty: the top
    // level) and of the sibling before it (empty: first), its row. Written
    // into its place record before the folders move in, so a kill before the
    // catalogue names them brings them back there (the notes under it carry
    // theirs from Write). Throws Error.
    void PlaceTop(const QString& parentId, const QString& previousId, int row);
    // Renames every note folder into base/. Throws Error; the folders moved
    // so far are taken back out.
    void Commit();
    // The catalogue names them now: nothing is removed any more.
    void Keep() { kept_ = true; }
    // Removes every folder this import made, moved into base/ or not.
    void Discard();

private:
    QString base_;
    QString staging_;
    SettingsLines settingsLines_;
    QStringList written_;  // NoteIds in the staging folder
    QStringList moved_;    // NoteIds renamed into base/
    PlaceRecord top_;      // the top note's place record
    bool kept_ = false;
};

// Adds the import's tree as nodes under parent, the top node at row;
// insert is the tree's or the model's insert. Returns the top node.
using InsertNode = std::function<CatalogueNode*(CatalogueNode& parent, int row, const QString& caption, int icon,
                                                const QString& noteId)>;
CatalogueNode* AddImportedNodes(CatalogueNode& parent, int row, const ImportedNote& root, const InsertNode& insert);

}  // namespace korvel
