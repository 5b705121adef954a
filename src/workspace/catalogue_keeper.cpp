#include "workspace/catalogue_keeper.h"

#include <QDateTime>
#include <QHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QThread>

#include "workspace/catalogue_copies.h"
#include "workspace/note_adoption.h"
#include "workspace/program_state.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/note_id.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "base/messages.h"

namespace korvel {

namespace {

QString FileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& p : paths) names << QDir::toNativeSeparators(p);
    return names.join(QStringLiteral(", "));
}

QString NodesWithoutIds(const QStringList& messages) {
    if (messages.isEmpty()) return QString();
    // The same prefix, in the same language, as the catalogue store gave.
    const QString prefix = ResString(msg::kNoNoteIdForNode);
    QStringList captions;
    for (const QString& m : messages) captions << (m.startsWith(prefix) ? m.mid(prefix.size()) : m);
    return ResString(msg::kCatalogueWithoutIds).arg(ShortList(captions, 5));
}

// No catalogue file and no note folder: a data folder used for the first time.
bool IsNewDataFolder(const CatalogueSnapshot& snapshot) {
    if (snapshot.tre.exists || snapshot.ids.exists || snapshot.ims.exists) return false;
    const QDir base(AppDir() + QStringLiteral("base"));
    return !base.exists() || base.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

QString ShortList(const QStringList& items, int shown) {
    if (items.size() <= shown) return items.join(QStringLiteral(", "));
    return items.mid(0, shown).join(QStringLiteral(", ")) + ResString(msg::kAndMore).arg(items.size() - shown);
}

CatalogueKeeper::CatalogueKeeper(CatalogueModel& model, ProgramState& state) : model_(model), state_(state) {}

CatalogueFiles CatalogueKeeper::files() const { return CatalogueFiles::In(AppDir()); }

void CatalogueKeeper::recordTreeTime() {
    try {
        state_.TreeFileTime = FileTime(files().tre);
    } catch (const Error&) {
    }
    identity_ = CatalogueFilesIdentity(files());
}

QByteArray CatalogueKeeper::rememberSeen(const CatalogueSnapshot& snapshot, QByteArray hash,
                                         const QList<QByteArray>& lineage) {
    if (hash.isEmpty()) hash = CatalogueSetHash(snapshot);
    for (qsizetype i = 0; i < seen_.size(); ++i)
        if (seen_[i].hash == hash) {
            seen_.removeAt(i);
            break;
        }
    seen_.prepend({hash, snapshot, lineage});
    // A handful is enough: another copy is at most a few saves behind, and
    // its sidecar names the sets before its start too.
    while (seen_.size() > catalogue::kLineageLength) seen_.removeLast();
    return hash;
}

QList<QByteArray> CatalogueKeeper::lineageFrom(const QByteArray& hash) const {
    for (const SeenSet& set : seen_)
        if (set.hash == hash) return set.lineage;
    return {};
}

CatalogueKeeper::Lineage CatalogueKeeper::lineageOf(const CatalogueSnapshot& theirs, const CatalogueSnapshot** base) const {
    *base = &*base_;
    const QList<QByteArray> lineage = SavedLineage(theirs);
    if (lineage.isEmpty()) {
        // A sidecar of these very files that names no start (a save after a
        // partial load, or of an earlier version of ours) is merged against
        // our own last save, as before starts were recorded. No sidecar of
        // these files at all: a program that writes none.
        return theirs.sum.read && CheckCatalogueSet(theirs).outOfStep.isEmpty() ? Lineage::Known : Lineage::Unrecorded;
    }
    // Their start, or the newest set before it that we know: the other copy
    // saved more than once between two looks of ours (a removal's write and
    // the deferred save), and its line of saves passes through a set we
    // read or wrote, which both sides had.
    for (const QByteArray& from : lineage)
        for (const SeenSet& set : seen_)
            if (set.hash == from) {
                *base = &set.snapshot;
                return Lineage::Known;
            }
    return Lineage::Unknown;
}

CatalogueMerge CatalogueKeeper::mergeWith(const CatalogueSnapshot& snapshot, const CatalogueTree& theirs, QString* notice) {
    CatalogueMergeOptions options;
    // A node we made for an unnamed note folder gives way to the other
    // copy's node for it.
    options.adopted = AdoptedNoteIds(model_.tree());
    options.notesWritten = notesWritten_;
    const CatalogueSnapshot* baseSnapshot = nullptr;
    const Lineage lineage = lineageOf(snapshot, &baseSnapshot);
    CatalogueTree base;
    if (lineage != Lineage::Unknown) BuildCatalogue(base, *baseSnapshot);
    // Unknown: against an empty base every node is one that a side added, so
    // nothing is removed and ours wins where the two differ (reported).
    CatalogueMerge merged = MergeCatalogues(base, model_.tree(), theirs, options);
    if (lineage == Lineage::Unrecorded) {
        // A program that writes no sidecar (an older one) removes a note's
        // folder with its node: a node it lacks whose folder is still there
        // is one it never saw, and stays.
        QSet<QString> inResult;
        merged.tree.forEach([&](const CatalogueNode& node) { inResult.insert(node.noteId); });
        const QString folders = AppDir() + QStringLiteral("base/");
        UnionCatalogues(merged.tree, model_.tree(), [&](const QString& noteId) {
            return !inResult.contains(noteId) && IsValidNoteId(noteId) && QFileInfo(folders + noteId).isDir();
        });
    }
    if (lineage == Lineage::Unknown) {
        *notice = ResString(msg::kCatalogueMergedUnknownBase).arg(merged.conflicts.size());
    }
    return merged;
}

bool CatalogueKeeper::filesChanged() const { return CatalogueFilesIdentity(files()) != identity_; }

bool CatalogueKeeper::mayApply(const CatalogueTree& theirs) {
    int named = 0;
    QSet<QString> theirIds;
    theirs.forEach([&](const CatalogueNode& node) {
        if (node.noteId.isEmpty()) return;
        ++named;
        theirIds.insert(node.noteId);
    });
    const bool noNotes = named > 0 && !HasNoteFolders();
    int dropped = 0, before = 0;
    if (base_) {
        CatalogueTree base;
        BuildCatalogue(base, *base_);
        base.forEach([&](const CatalogueNode& node) {
            ++before;
            if (!node.noteId.isEmpty() && !theirIds.contains(node.noteId)) ++dropped;
        });
    }
    const bool mass = dropped >= 20 && dropped * 5 > before;
    if (!mass && !noNotes) return true;
    // Asked once for these files; a later set of files is asked about anew.
    if (declinedSets_.contains(identity_)) return false;
    const QString question = noNotes ? ResString(msg::kOtherTreeWithoutNoteFolders).arg(named)
                                     : ResString(msg::kOtherTreeDropsMany).arg(dropped).arg(before);
    if (UserDialogs().Confirm(question)) return true;
    declinedSets_.insert(identity_);
    keptOurs_ = true;
    return false;
}

bool CatalogueKeeper::HasNoteFolders() {
    const QDir base(AppDir() + QStringLiteral("base"));
    if (!base.exists()) return false;
    QDirIterator it(base.path(), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext())
        if (IsValidNoteId(QFileInfo(it.next()).fileName())) return true;
    return false;
}

QString CatalogueKeeper::keepCopies(const CatalogueFiles& files) {
    stamp_ = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    try {
        copies_ = KeepDamagedCopies(files, stamp_);
        if (copies_.isEmpty()) return QString();
        return ResString(msg::kCatalogueCopiesKept).arg(FileNames(copies_));
    } catch (const Error& e) {
        copies_.clear();
        return ResString(msg::kCatalogueCopyFailed).arg(e.message());
    }
}

void CatalogueKeeper::Load() {
    const CatalogueFiles files = this->files();
    CatalogueSnapshot snapshot = ReadCatalogueSnapshot(files);
    // A sync tool delivering the set file by file: the rest usually comes
    // within seconds.
    for (int wait = 0; wait < 6 && !CheckCatalogueSet(snapshot).whole(); ++wait) {
        QThread::msleep(500);
        snapshot = ReadCatalogueSnapshot(files);
    }
    CatalogueLoad load;
    model_.reset([&] { load = BuildCatalogue(model_.tree(), snapshot); });
    recordTreeTime();
    identity_ = snapshot.identity;
    // Files older than test.sum says are a set still arriving: read like a
    // damaged one. Files all newer than it were most likely saved by a
    // program that writes none, and are taken as they are.
    if (load.mixedSet && !load.sumMayBeComing && load.damage.isEmpty()) load.damage = load.mixedText;
    awaitingSet_ = load.mixedSet && !load.sumMayBeComing;
    awaitingText_ = awaitingSet_ ? load.mixedText : QString();
    // A sync tool settled a race of two saves file by file and kept the
    // other versions as conflict copies, among which whole sets are found:
    // the conflict step right after the load unites them, so nothing is
    // reported or copied here, and nothing is written over the files before.
    if (!load.complete() && load.treError.isEmpty() &&
        !WholeCatalogueSets(AppDir(), FindSyncConflicts(AppDir(), {})).isEmpty()) {
        awaitingSet_ = true;
        awaitingText_ = load.damage;
        load.damage.clear();
        load.missingIdMessages.clear();
        base_.reset();
        baseSet_.clear();
        seen_.clear();
        damage_.clear();
        agreed_ = declined_ = false;
        copies_.clear();
        if (!load.notice.isEmpty()) UserDialogs().Error(load.notice);
        return;
    }
    base_.reset();
    baseSet_.clear();
    seen_.clear();
    if (load.complete()) {
        base_ = snapshot;
        baseSet_ = rememberSeen(snapshot, {}, SavedLineage(snapshot));
    }
    damage_ = load.damage;
    agreed_ = declined_ = false;
    copies_.clear();
    if (!load.notice.isEmpty()) UserDialogs().Error(load.notice);
    if (load.complete()) {
        // Without damage every node had its line. A new folder starts empty
        // (the files come with the first save); a missing tree file beside
        // notes is reported.
        if (!load.treError.isEmpty() && !IsNewDataFolder(snapshot)) throw Error(load.treError);
        return;
    }
    const QString kept = keepCopies(files);
    if (!load.treError.isEmpty()) throw Error(load.treError + QLatin1Char('\n') + kept);
    UserDialogs().Error(ResString(msg::kCatalogueLoadedPartly)
                            .arg(load.damage, NodesWithoutIds(load.missingIdMessages), kept));
}

QString CatalogueKeeper::KeepUnsavedBeside() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return SaveCatalogueBeside(model_.tree(), files(), QStringLiteral("unsaved-") + stamp);
}

bool CatalogueKeeper::Reload(const std::function<void()>& beforeReplacing) {
    const CatalogueFiles files = this->files();
    const CatalogueSnapshot snapshot = ReadCatalogueSnapshot(files);
    CatalogueTree fresh;
    const CatalogueLoad load = BuildCatalogue(fresh, snapshot);
    if (!load.notice.isEmpty()) UserDialogs().Error(load.notice);
    std::optional<DateTime> time;
    try {
        time = FileTime(files.tre);
    } catch (const Error&) {
    }
    oursAhead_ = false;
    keptOurs_ = false;
    mergeNotice_.clear();
    // These files are not tried again: the next change of any of them is.
    identity_ = snapshot.identity;
    if (load.mixedSet) {
        // Part of another copy's save has arrived: wait for the rest quietly,
        // and write nothing over it meanwhile. Files that may simply have
        // been saved without test.sum are waited for a minute at most.
        const QDateTime now = ProgramClock().Now();
        if (!awaitingSet_) awaitingSince_ = now;
        if (!load.sumMayBeComing || awaitingSince_.secsTo(now) < 60) {
            awaitingSet_ = true;
            awaitingText_ = load.mixedText;
            state_.TreeFileTime = time;
            return false;
        }
    }
    if (load.complete() && load.treError.isEmpty()) {
        const bool same = base_ && base_->tre.bytes == snapshot.tre.bytes && base_->ids.bytes == snapshot.ids.bytes &&
                          base_->ims.bytes == snapshot.ims.bytes;
        // A save that started from a set we never saw removes nothing here:
        // there is no mass removal to ask about.
        const CatalogueSnapshot* unused = nullptr;
        const bool removesNothing = base_ && lineageOf(snapshot, &unused) == Lineage::Unknown;
        if (!same && !removesNothing && !mayApply(fresh)) {
            // A later save of the other copy from the set declined here is
            // merged against our own base, as if it had started from ours.
            if (base_) rememberSeen(*base_, CatalogueSetHash(snapshot), lineageFrom(baseSet_));
            state_.TreeFileTime = time;
            return false;
        }
        awaitingSet_ = false;
        awaitingText_.clear();
        if (base_) {
            QString unknownBase;
            CatalogueMerge merged = mergeWith(snapshot, fresh, &unknownBase);
            const CatalogueSnapshot result = SnapshotOf(merged.tree);
            oursAhead_ = result.tre.bytes != snapshot.tre.bytes || result.ids.bytes != snapshot.ids.bytes ||
                         result.ims.bytes != snapshot.ims.bytes;
            if (!unknownBase.isEmpty()) {
                mergeNotice_ = unknownBase;
            } else if (!merged.conflicts.empty()) {
                QHash<QString, QString> captions;
                merged.tree.forEach([&](const CatalogueNode& n) { captions.insert(n.noteId, n.caption); });
                QStringList clashes;
                for (const CatalogueMerge::Conflict& c : merged.conflicts) clashes << captions.value(c.noteId, c.noteId);
                mergeNotice_ = ResString(msg::kCatalogueMergeClashes).arg(merged.conflicts.size()).arg(ShortList(clashes, 5));
            } else if (oursAhead_) {
                mergeNotice_ = ResString(msg::kCatalogueMerged);
            }
            fresh.swap(merged.tree);
        }
        if (beforeReplacing) beforeReplacing();
        model_.reset([&] { model_.tree().swap(fresh); });
        base_ = snapshot;
        baseSet_ = rememberSeen(snapshot, {}, SavedLineage(snapshot));
        state_.TreeFileTime = time;
        damage_.clear();
        copies_.clear();
        agreed_ = declined_ = false;
        return true;
    }
    // The current tree stays; the next tick must not try the same files again.
    state_.TreeFileTime = time;
    const QString key = files.tre + QLatin1Char('|') + (time ? QString::number(*time, 'f', 8) : QString());
    if (reported_.contains(key)) return false;
    reported_.insert(key);
    const QString stamp = stamp_;
    const QStringList copies = copies_;
    const QString kept = keepCopies(files);
    // The copies of our own earlier load stay the ones a later save names.
    if (!damage_.isEmpty()) {
        stamp_ = stamp;
        copies_ = copies;
    }
    UserDialogs().Error(ResString(msg::kCatalogueChangedDamaged)
                            .arg(load.damage.isEmpty() ? load.treError : load.damage, kept));
    return false;
}

QString CatalogueKeeper::besideSuffix() const {
    // Named by the time of the damaged load, else by now: two machines on a
    // synced folder never write one name.
    return QStringLiteral("unsaved-") +
           (stamp_.isEmpty() ? QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) : stamp_);
}

void CatalogueKeeper::Save(SaveMode mode) {
    const CatalogueFiles files = this->files();
    CatalogueTree& tree = model_.tree();
    if (!mayReplaceFiles()) {
        const QString suffix = besideSuffix();
        bool write = false;
        if (mode == SaveMode::Exit || (mode == SaveMode::Deferred && !declined_)) {
            write = UserDialogs().Confirm(
                ResString(msg::kCatalogueOverwriteAsk)
                    .arg(damage_.isEmpty() ? awaitingText_ : damage_)
                    .arg(tree.count())
                    .arg(copies_.isEmpty() ? QString() : ResString(msg::kCatalogueEarlierCopies).arg(FileNames(copies_)))
                    .arg(QDir::toNativeSeparators(files.tre + QLatin1Char('.') + suffix)));
        }
        if (!write && mode == SaveMode::Unattended && damage_.isEmpty()) {
            // The session ends while a save of another copy is still
            // arriving: its files as they stand are kept beside, and the
            // tree (which holds every node of ours) is written, never left
            // only beside the files for a start that would lose it.
            if (copies_.isEmpty()) keepCopies(files);
            write = true;
        }
        if (!write) {
            declined_ = true;
            SaveCatalogueBeside(tree, files, suffix);
            return;
        }
        agreed_ = true;
    }
    QByteArray written;
    SavedCatalogue saved;
    const QByteArray from = base_ ? baseSet_ : QByteArray();
    QList<QByteArray> lineage;
    if (!from.isEmpty()) lineage = QList<QByteArray>{from} + lineageFrom(from);
    const QString notice =
        SaveCatalogue(tree, files, from, &written, &saved, lineage.mid(1, catalogue::kLineageLength - 1));
    recordTreeTime();
    identity_ = written;
    base_ = std::move(saved.snapshot);
    baseSet_ = rememberSeen(*base_, saved.setHash, lineage.mid(0, catalogue::kLineageLength));
    notesWritten_.clear();
    awaitingSet_ = false;
    awaitingText_.clear();
    if (afterSave_) afterSave_(tree);
    if (!notice.isEmpty()) UserDialogs().Error(notice);
}

}  // namespace korvel
