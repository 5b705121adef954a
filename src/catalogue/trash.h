#pragma once
// The trash: the entries of deleted/ read back. Each entry is a note folder
// copied there when its node was deleted ("<NoteId>_<caption>/"); ours carry
// origin.kvl, where the node stood, so it can go back to its place. Entries
// the original program made have none and go back to the top level.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "catalogue/catalogue_tree.h"

namespace korvel {

// Where an archived note's node stood when it was deleted.
struct ArchiveOrigin {
    QString parentId;         // the parent's NoteId; empty at the top level
    int position = 0;         // among its siblings
    QString caption;
    int icon = 0;
    QDateTime deleted;
    QStringList captionPath;  // the captions from the top level down to the parent
};

inline const QString kOriginFileName = QStringLiteral("origin.kvl");

// origin.kvl: "key=value" lines in UTF-8 (a "path=" line per caption).
// Write throws Error; Read gives nothing for a missing or unreadable file.
void WriteArchiveOrigin(const QString& archiveFolder, const ArchiveOrigin& origin);
std::optional<ArchiveOrigin> ReadArchiveOrigin(const QString& archiveFolder);
// The file's bytes read (it may come from another machine through a sync
// tool): unknown keys are skipped, a malformed parent is none, negative
// numbers are 0.
std::optional<ArchiveOrigin> ParseArchiveOrigin(QByteArray bytes);

// A deletion moves the note folder into deleted/ with origin.kvl: see
// note_archiving.h (the note's history stays in history/<NoteId>/, where a
// restore finds it).

struct TrashEntry {
    QString name;    // the folder's name in deleted/
    QString folder;  // its path, with a trailing separator
    QString noteId;
    QString caption;  // from origin.kvl, else the folder name after the NoteId
    std::optional<ArchiveOrigin> origin;
    QDateTime deleted;  // from origin.kvl, else the folder's time
    qint64 size = 0;    // bytes of every file in it
    bool isProtected = false;
};

// The entries of deleted/, newest deletion first. Folders that are no
// archived note (sync tools' conflict copies, names without a NoteId,
// links) are left out.
QList<TrashEntry> ListTrash();
std::optional<TrashEntry> FindTrashEntry(const QString& name);
// The entries whose notes were below noteId's node (origin.kvl names it or
// one of them as their parent), in the order they are restored: the reverse
// of the order they were deleted in.
QList<TrashEntry> ArchivedChildren(const QList<TrashEntry>& entries, const QString& noteId);

// What a restore changes in the tree: the window program goes through its
// model, korvel-cli through the tree and the catalogue files.
class RestoreTarget {
public:
    virtual ~RestoreTarget() = default;
    virtual CatalogueTree& tree() = 0;
    virtual CatalogueNode* insert(CatalogueNode& parent, int row, const QString& caption, int icon,
                                  const QString& noteId) = 0;
    virtual void remove(const QString& noteId) = 0;
    // Writes the catalogue; throws Error.
    virtual void save() = 0;
};

// The parent and row a restored node goes to: under the node of its old
// parent's NoteId at its old position (clamped), else the top level's end.
std::pair<CatalogueNode*, int> RestorePlace(CatalogueTree& tree, const TrashEntry& entry);

// A NoteId that has a folder in base/ or a node in the tree is never
// restored over.
bool NoteIdInUse(CatalogueTree& tree, const QString& noteId);

// Brings an archived note back: its folder moves into base/<NoteId>/ (a
// rename, so no disk space is needed), a node at its old place, the
// catalogue is written. Throws Error when the NoteId is in use or a step
// fails; then the entry, base/ and the tree are as they were.
CatalogueNode* RestoreTrashEntry(const TrashEntry& entry, RestoreTarget& target);

// Removes an archive entry for good, never following links.
void DeleteTrashEntry(const TrashEntry& entry);

}  // namespace korvel
