// The conflict copies a sync tool left in the data folder become things the
// user sees: conflict notes beside their notes, nodes merged into the tree.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <functional>
#include <QMap>
#include <QSet>
#include <QThread>
#include <QTimer>

#include "workspace/catalogue_copies.h"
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
#include "catalogue/place_record.h"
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

QList<CatalogueSnapshot> WholeCatalogueSets(const QString& dataDir, const QList<SyncConflictFile>& copies) {
    const CatalogueSnapshot current = ReadCatalogueSnapshot(CatalogueFiles::In(dataDir));
    QMap<QString, QList<CatalogueSnapshot::File>> versions;  // test.tre ... -> candidates
    QList<std::pair<qint64, CatalogueSnapshot::File>> sums;
    versions[QStringLiteral("test.tre")] << current.tre;
    versions[QStringLiteral("test.ids")] << current.ids;
    versions[QStringLiteral("test.ims")] << current.ims;
    if (current.sum.read) sums.append({current.modified[3], current.sum});
    for (const SyncConflictFile& copy : copies) {
        if (!copy.noteId.isEmpty()) continue;
        QMap<QString, SyncConflictFile> one{{copy.original, copy}};
        const CatalogueSnapshot::File file = ReadCopy(one, copy.original);
        if (!file.read) continue;
        if (copy.original == QLatin1String("test.sum"))
            sums.append({QFileInfo(copy.path).lastModified().toMSecsSinceEpoch(), file});
        else
            versions[copy.original] << file;
    }
    std::sort(sums.begin(), sums.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<CatalogueSnapshot> sets;
    QSet<QByteArray> seen;
    for (const auto& [time, sum] : sums) {
        CatalogueSnapshot candidate;
        candidate.sum = sum;
        // Only a sidecar of ours names files (it finds all three missing).
        if (CheckCatalogueSet(candidate).outOfStep.size() != 3) continue;
        bool whole = true;
        for (auto [name, slot] : {std::pair{"test.tre", &candidate.tre}, std::pair{"test.ids", &candidate.ids},
                                  std::pair{"test.ims", &candidate.ims}}) {
            bool found = false;
            for (const CatalogueSnapshot::File& version : versions.value(QString::fromLatin1(name))) {
                if (!version.read) continue;
                *slot = version;
                candidate.modified[3] = 0;  // times play no part in a match
                if (!CheckCatalogueSet(candidate).outOfStep.contains(QString::fromLatin1(name))) {
                    found = true;
                    break;
                }
            }
            if (!found) whole = false;
        }
        if (whole && CheckCatalogueSet(candidate).outOfStep.isEmpty() && !seen.contains(CatalogueSetHash(candidate))) {
            seen.insert(CatalogueSetHash(candidate));
            sets << candidate;
        }
    }
    return sets;
}

void Workspace::KeepSyncConflicts() { keepSyncConflicts(nullptr); }

void Workspace::KeepSyncConflictsSoon() {
    // The catalogue's copies and the folders known to hold copies now; every
    // other folder once the listing has looked at it.
    QSet<QString> known = conflictFolders_;
    keepSyncConflicts(&known);
    startConflictSearch();
}

void Workspace::startConflictSearch() {
    if (conflictSearch_) {
        conflictSearchAgain_ = true;
        return;
    }
    auto found = std::make_shared<QSet<QString>>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    conflictSearchStop_ = stop;
    const QString dataDir = AppDir();
    QThread* worker = QThread::create([dataDir, found, stop] { *found = NoteFoldersWithSyncConflicts(dataDir, stop.get()); });
    worker->setObjectName(QStringLiteral("conflictSearch"));
    conflictSearch_ = worker;
    const quint64 generation = ++conflictSearchGeneration_;
    // Queued: taken on this thread once the listing ended. The generation
    // tells a listing stopConflictSearch already collected (and deleted).
    connect(
        worker, &QThread::finished, this,
        [this, generation, found, stop] {
            if (!conflictSearch_ || generation != conflictSearchGeneration_) return;
            QThread* done = std::exchange(conflictSearch_, nullptr);
            done->wait();
            done->deleteLater();
            conflictSearchStop_.reset();
            if (stop->load()) return;
            // Looked at again here: a copy may have been taken meanwhile.
            if (!found->isEmpty()) RunCommand([&] { keepSyncConflicts(found.get()); });
            if (std::exchange(conflictSearchAgain_, false)) startConflictSearch();
            emit conflictSearchEnded();
        },
        Qt::QueuedConnection);
    worker->start(QThread::LowPriority);
}

void Workspace::stopConflictSearch() {
    if (!conflictSearch_) return;
    conflictSearchStop_->store(true);
    QThread* worker = std::exchange(conflictSearch_, nullptr);
    worker->wait();
    delete worker;
    conflictSearchStop_.reset();
    conflictSearchAgain_ = false;
}

void Workspace::keepSyncConflicts(const QSet<QString>* folders) {
    const QString dataDir = AppDir();
    const QList<SyncConflictFile> found = folders ? FindSyncConflicts(dataDir, *folders) : FindSyncConflicts(dataDir);
    // Copies left in place (not taken yet, or failing) are looked for
    // again at the next tick, whatever the folder watch says.
    conflictFolders_.clear();
    // A copy of a place record holds nothing the catalogue does not: it is
    // put away quietly, never made a conflict note.
    QList<SyncConflictFile> others;
    for (const SyncConflictFile& file : found) {
        if (file.noteId.isEmpty() || file.original != kPlaceRecordName) {
            others << file;
            if (!file.noteId.isEmpty()) conflictFolders_.insert(file.noteId);
            continue;
        }
        try {
            MoveConflictIntoDeleted(dataDir, file);
        } catch (const Error&) {
            conflictFolders_.insert(file.noteId);
        }
    }
    if (!others.isEmpty()) keepConflictCopies(others, folders);
}

void Workspace::keepConflictCopies(const QList<SyncConflictFile>& found, const QSet<QString>* folders) {
    const QString dataDir = AppDir();
    // The sync tool settled a race of two saves file by file: the files on
    // disk come from both, and the other versions are its copies. Nothing
    // more will arrive, so the whole sets are rebuilt from both and taken.
    if (keeper_->awaitingWholeSet() && takeWholeSetsFromCopies(found)) {
        keepSyncConflicts(folders);
        return;
    }
    // A tree read only in part is not written; its conflicts wait.
    if (!keeper_->mayReplaceFiles()) return;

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
            kept << ResString(msg::kSyncCatalogueCopyMerged).arg(set->first().tool).arg(added.added)
                        .arg(added.captionClashes.size())
                        .arg(added.iconClashes.size());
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

bool Workspace::takeWholeSetsFromCopies(const QList<SyncConflictFile>& found) {
    const QList<CatalogueSnapshot> sets = WholeCatalogueSets(AppDir(), found);
    if (sets.isEmpty()) return false;
    // Our tree when it was read whole; otherwise (the load found the mixed
    // set) the newest whole set, what was changed meanwhile kept beside.
    CatalogueTree ours;
    int first = 0;
    if (keeper_->merges()) {
        BuildCatalogue(ours, SnapshotOf(tree_));
    } else {
        if (timers_.saveTree.isActive()) keeper_->KeepUnsavedBeside();
        BuildCatalogue(ours, sets.first());
        first = 1;
    }
    int added = 0;
    for (int i = first; i < sets.size(); ++i) {
        CatalogueTree theirs;
        BuildCatalogue(theirs, sets[i]);
        added += UnionCatalogues(ours, theirs, [](const QString& noteId) { return NoteFiles::For(noteId).isValid(); }).added;
    }
    emit catalogueAboutToReload();
    model_->reset([&] { tree_.swap(ours); });
    emit catalogueReloaded();
    keeper_->TakeOverMixedSet();
    SaveCatalogueNow();
    // Every catalogue copy went into the sets: they are kept in deleted/.
    for (const SyncConflictFile& f : found)
        if (f.noteId.isEmpty()) {
            try {
                MoveConflictIntoDeleted(AppDir(), f);
            } catch (const Error&) {
            }
        }
    emit catalogueNotice(ResString(msg::kSyncConflictsFound)
                             .arg(ResString(msg::kSyncCatalogueCopyMerged).arg(QStringLiteral("—")).arg(added).arg(0).arg(0)));
    return true;
}

}  // namespace korvel
