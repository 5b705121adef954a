#pragma once
// node.kvl: where a note's node stands in the catalogue, kept in the note's
// own folder. The catalogue files stay the truth; this small record is what
// is left when they are lost (a sync tool dropped a save, a kill came
// between moving note folders in and writing the tree), so a note folder no
// node names comes back with its caption, icon and place instead of under
// "Найденные заметки" by its NoteId. Programs that do not know the file
// ignore it.
//
// A line file in UTF-8 with its mark, "key=value" per line; unknown keys
// are skipped, so a later version may add some:
//   note=<its own NoteId>    a record copied into another folder is not its own
//   parent=<NoteId>          empty: the top level
//   after=<NoteId>           the sibling right before it; empty: the first
//   position=<n>             its row among the siblings when written
//   icon=<n>
//   caption=<text>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "catalogue/catalogue_tree.h"

namespace korvel {

inline const QString kPlaceRecordName = QStringLiteral("node.kvl");
// A caption of the longest line test.tre holds, in UTF-8, with room to spare.
constexpr qint64 kPlaceRecordLimit = 256 * 1024;

struct PlaceRecord {
    QString noteId;
    QString caption;
    QString parentId;    // empty: the top level
    QString previousId;  // the sibling before it; empty: the first
    // Its row when the record was written. Only a hint (for when the
    // sibling before it is gone): rows shift with every insertion above, and
    // rewriting every later sibling's record for that would cost a write per
    // sibling, so a change of row alone is no change of the record.
    int position = 0;
    int icon = 0;
    bool operator==(const PlaceRecord&) const = default;
};

// The record of a node as the tree holds it now (its NoteId, caption, icon,
// the NoteIds of its parent and of the sibling before it, its row).
PlaceRecord PlaceOf(const CatalogueNode& node);

QByteArray EncodePlaceRecord(const PlaceRecord& record);
// A record read from the folder of folderNoteId: nothing when it is not a
// record, names another note (copied from another folder), or names this
// note as its own parent or neighbour. A malformed parent or neighbour reads
// as none, a malformed icon or position as 0.
std::optional<PlaceRecord> ParsePlaceRecord(const QByteArray& bytes, const QString& folderNoteId);

// base/<NoteId>/ is a real note folder: a folder, not a link, holding a
// setup.kvl that is a regular file.
bool IsRealNoteFolder(const QString& baseDir, const QString& noteId);
// The record in base/<NoteId>/ (baseDir with its trailing separator), read
// without following a link (of the folder or of the file) and within
// kPlaceRecordLimit; nothing when there is none or it is not a valid record
// of this note.
std::optional<PlaceRecord> ReadPlaceRecord(const QString& baseDir, const QString& noteId);
// The record's bytes as they stand (empty when there is none or it cannot
// be read): what a write compares with before writing.
QByteArray ReadPlaceRecordBytes(const QString& baseDir, const QString& noteId);
// Writes the record into base/<record.noteId>/ atomically, only when that is
// a real note folder (false, and nothing written, otherwise) and only when
// the file does not hold these bytes already (false then too). Throws Error
// when the write fails.
bool WritePlaceRecord(const QString& baseDir, const PlaceRecord& record);
// The same into a note folder being made (a staged import or restore, not
// in base/ yet). Throws Error.
void WritePlaceRecordInto(const QString& folder, const PlaceRecord& record);

// The records as the catalogue was last written, to tell which changed at
// the next save without looking at any file: one lookup per node. Works on
// the records of a whole tree (All), so the comparison can run off the
// window's thread.
class PlaceBaseline {
public:
    bool known() const { return known_; }
    // Every record of the tree, in tree order: one walk, the texts shared
    // with the tree (nothing copied).
    static QList<PlaceRecord> All(const CatalogueTree& tree);
    // These records become the baseline; nothing counts as changed.
    void Reset(const QList<PlaceRecord>& records);
    // The records that are new or whose caption, icon, parent or sibling
    // before them changed since the baseline, in their order; they become
    // the baseline. A NoteId given twice counts once (the first).
    QList<PlaceRecord> Update(const QList<PlaceRecord>& records);
    void Reset(const CatalogueTree& tree) { Reset(All(tree)); }
    QList<PlaceRecord> Update(const CatalogueTree& tree) { return Update(All(tree)); }
    // The note's record counts as changed at the next Update (its write failed).
    void Forget(const QString& noteId) { entries_.remove(noteId); }

private:
    struct Entry {
        QString caption, parentId, previousId;
        int icon = 0;
        quint32 seen = 0;  // the walk that last met it
    };
    QHash<QString, Entry> entries_;
    quint32 walk_ = 0;
    bool known_ = false;
};

}  // namespace korvel
