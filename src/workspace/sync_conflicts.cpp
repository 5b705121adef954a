// The conflict copies a sync tool left in the data folder become things the
// user sees: conflict notes beside their notes, nodes merged into the tree.
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <QMap>
#include <QTimer>

#include "base/messages.h"
#include "catalogue/catalogue_merge.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_conflict.h"
#include "notes/note_files.h"
#include "notes/sync_conflicts.h"
#include "platform/app_dir.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {

CatalogueSnapshot::File ReadCopy(const QMap<QString, SyncConflictFile>& set, const QString& name) {
    CatalogueSnapshot::File file;
    const auto it = set.constFind(name);
    if (it == set.constEnd()) return file;
    file.exists = true;
    try {
        file.bytes = ReadWholeFile(it->path, catalogue::kFileLimit);
        file.read = true;
    } catch (const Error& e) {
        file.error = e.message();
    }
    return file;
}

}  // namespace

void Workspace::KeepSyncConflicts() {
    // A tree read only in part is not written; its conflicts wait.
    if (!keeper_->mayReplaceFiles()) return;
    const QString dataDir = AppDir();
    const QList<SyncConflictFile> found = FindSyncConflicts(dataDir);
    if (found.isEmpty()) return;

    // The copies one sync made of one note (or of the catalogue) together.
    QMap<QString, QMap<QString, SyncConflictFile>> catalogueSets;         // marker -> original -> copy
    QMap<std::pair<QString, QString>, QMap<QString, SyncConflictFile>> noteSets;  // (NoteId, marker) -> ...
    for (const SyncConflictFile& file : found) {
        if (file.noteId.isEmpty())
            catalogueSets[file.marker].insert(file.original, file);
        else
            noteSets[{file.noteId, file.marker}].insert(file.original, file);
    }

    QStringList kept;  // what the user is told
    QList<SyncConflictFile> taken;
    bool treeChanged = false;

    for (auto set = catalogueSets.constBegin(); set != catalogueSets.constEnd(); ++set) {
        // Captions go with NoteIds only when the tool kept both files of
        // that save; a lone test.tre or test.ids copy has nothing to pair
        // with and is set aside as it is.
        CatalogueSnapshot snapshot;
        snapshot.tre = ReadCopy(*set, QStringLiteral("test.tre"));
        snapshot.ids = ReadCopy(*set, QStringLiteral("test.ids"));
        snapshot.ims = ReadCopy(*set, QStringLiteral("test.ims"));
        if (snapshot.tre.read && !snapshot.ids.exists) {
            // Only test.tre and its sidecar conflicted: the companions were
            // the same on both machines, which the sidecar's copy tells.
            snapshot.sum = ReadCopy(*set, QStringLiteral("test.sum"));
            const CatalogueSnapshot current = ReadCatalogueSnapshot(CatalogueFiles::In(dataDir));
            snapshot.ids = current.ids;
            if (!snapshot.ims.exists) snapshot.ims = current.ims;
            if (!snapshot.sum.read || !CheckCatalogueSet(snapshot).outOfStep.isEmpty()) snapshot.ids = {};
        }
        if (snapshot.tre.read && snapshot.ids.read) {
            CatalogueTree theirs;
            BuildCatalogue(theirs, snapshot);
            CatalogueTree merged;
            BuildCatalogue(merged, SnapshotOf(tree_));
            // Only nodes whose notes are here: a caption never goes without
            // its note.
            const std::function<bool(const QString&)> present = [](const QString& noteId) {
                const NoteFiles files = NoteFiles::For(noteId);
                const QFileInfo folder(QDir::cleanPath(files.folder));
                return files.isValid() && folder.isDir() && !folder.isSymLink();
            };
            const CatalogueUnion added = UnionCatalogues(merged, theirs, present);
            if (added.added > 0) {
                emit catalogueAboutToReload();
                model_->reset([&] { tree_.swap(merged); });
                emit catalogueReloaded();
                treeChanged = true;
            }
            kept << ResString(msg::kSyncCatalogueCopyMerged).arg(set->first().tool).arg(added.added).arg(added.clashes.size());
        } else {
            QStringList names;
            for (const SyncConflictFile& f : *set) names << f.relative;
            kept << ResString(msg::kSyncCatalogueCopySetAside).arg(names.join(QStringLiteral(", ")));
        }
        for (const SyncConflictFile& f : *set) taken << f;
    }

    for (auto set = noteSets.constBegin(); set != noteSets.constEnd(); ++set) {
        const QString noteId = set.key().first;
        QHash<QString, QString> versions;
        QDateTime when;
        for (const SyncConflictFile& f : *set) {
            versions.insert(f.original, f.path);
            const QDateTime time = QFileInfo(f.path).lastModified();
            if (!when.isValid() || time > when) when = time;
        }
        const QString password = noteId == state_.NoteId ? state_.ActivePassword : state_.RememberedPassword;
        try {
            const QString copyId = CopyNoteFolderAsConflict(noteId, password, cipher_, versions);
            const auto [caption, copyCaption] = addConflictNode(noteId, copyId, when);
            treeChanged = true;
            kept << copyCaption;
            for (const SyncConflictFile& f : *set) taken << f;
        } catch (const Error& e) {
            // Left in place: tried again at the next tick.
            kept << e.message();
        }
    }

    // The tree names the conflict notes before the copies leave: a crash in
    // between only makes the same notes once more.
    if (treeChanged) SaveCatalogueNow();
    for (const SyncConflictFile& f : taken) {
        try {
            MoveConflictIntoDeleted(dataDir, f);
        } catch (const Error& e) {
            kept << e.message();
        }
    }
    const QString text = ResString(msg::kSyncConflictsFound).arg(kept.join(QStringLiteral("; ")));
    emit catalogueNotice(text);
    QTimer::singleShot(0, this, [text] { UserDialogs().Information(text); });
}

}  // namespace korvel
