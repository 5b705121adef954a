#pragma once
// Loads the catalogue into the tree and writes it back, and makes sure a
// tree that holds only part of its files never replaces them unasked: the
// damaged files are copied beside first, the user is told once, and the
// tree is written over them only after the user agrees (or beside them).
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "catalogue/catalogue_merge.h"
#include "catalogue/catalogue_store.h"

namespace korvel {

class CatalogueModel;
struct ProgramState;

class CatalogueKeeper {
public:
    CatalogueKeeper(CatalogueModel& model, ProgramState& state);

    // The first showing's load. Throws Error when test.tre cannot be read
    // (the first showing stops there); a partial load is reported once and
    // the window goes on with what was read.
    void Load();
    // The change watch's reload after another copy changed test.tre: the
    // other copy's tree is merged with ours by NoteId against the files as
    // this copy last read or wrote them (MergeCatalogues), so neither copy's
    // changes are lost. New files that are damaged are never merged: they
    // are reported once per file time and leave the tree as it was. True
    // when the tree was replaced; beforeReplacing runs just before that (it
    // may throw to keep the tree).
    bool Reload(const std::function<void()>& beforeReplacing = {});
    // After a Reload: the merged tree holds changes of ours the files do not
    // have yet (they must be written), and what to tell the user.
    bool oursAhead() const { return oursAhead_; }
    // A Reload merges (instead of replacing) once the files were read whole.
    bool merges() const { return base_.has_value(); }
    // The files are not the ones this copy last read or wrote (another copy
    // or a sync tool replaced one of them), whatever their times say.
    bool filesChanged() const;
    // The files last read were whole each but from different saves (test.sum
    // says so): the rest of the set is still on its way. The tree is not
    // written over them until a whole set was read (the exit asks).
    bool awaitingWholeSet() const { return awaitingSet_; }
    // This copy wrote a note's files: until the catalogue is next written,
    // the other copy removing its node does not remove it here.
    void NoteWritten(const QString& noteId) { notesWritten_.insert(noteId); }
    // After a Reload: the user chose to keep our tree over the other copy's
    // (see mayApply); ours must be written back.
    bool keptOursOverTheirs() const { return keptOurs_; }
    // The mixed set on disk is settled for good (the sync tool kept the
    // other versions as conflict copies): the tree made from them may be
    // written over it.
    void TakeOverMixedSet() {
        damage_.clear();
        copies_.clear();
        awaitingSet_ = false;
        awaitingText_.clear();
    }
    const QString& mergeNotice() const { return mergeNotice_; }
    // Writes the tree beside the catalogue files as "<file>.unsaved-<time>"
    // (changes that a reload would otherwise drop). Returns test.tre's copy.
    QString KeepUnsavedBeside();

    enum class SaveMode {
        Deferred,    // the deferred save timer and the commands: ask once; refused, write beside
        Exit,        // "Выход": ask again when not yet agreed
        Unattended,  // logout: nobody can answer; write beside
    };
    // Writes the catalogue and records the tree file's time.
    void Save(SaveMode mode);
    // Runs after every save that replaced the files, with the tree written
    // (the place records follow it). Must not throw.
    void SetAfterSave(std::function<void(const CatalogueTree&)> hook) { afterSave_ = std::move(hook); }

    // True when the tree holds everything its files hold (or the user agreed
    // to write it over them).
    bool mayReplaceFiles() const { return (damage_.isEmpty() && !awaitingSet_) || agreed_; }
    const QString& damage() const { return damage_; }
    const QStringList& damagedCopies() const { return copies_; }

private:
    CatalogueFiles files() const;
    QString keepCopies(const CatalogueFiles& files);
    void recordTreeTime();
    QString besideSuffix() const;

    CatalogueModel& model_;
    ProgramState& state_;
    QString damage_;      // why the tree is only part of its files
    QStringList copies_;  // the copies kept of those files
    QString stamp_;       // the time of that load, for the copies' names
    bool agreed_ = false;
    bool declined_ = false;
    QSet<QString> reported_;  // damaged tree files already reported, by file time
    // The files as this copy last read or wrote them whole: the base of a
    // merge. None after a partial load (nothing is merged then).
    std::optional<CatalogueSnapshot> base_;
    QByteArray baseSet_;  // its CatalogueSetHash
    QByteArray identity_;  // the files as last read or written (CatalogueFilesIdentity)
    // The last sets this copy read or wrote whole, by CatalogueSetHash: when
    // another copy saved without having seen our last save (both saved at
    // the same moment), the merge starts from the set it did see.
    struct SeenSet {
        QByteArray hash;
        CatalogueSnapshot snapshot;
        QList<QByteArray> lineage;  // the sets before it, as its sidecar names them
    };
    QList<SeenSet> seen_;
    // The lineage a save from the set named hash writes: that set, then the
    // ones before it.
    QList<QByteArray> lineageFrom(const QByteArray& hash) const;
    // Returns the set's hash (hash, when the caller knows it already).
    QByteArray rememberSeen(const CatalogueSnapshot& snapshot, QByteArray hash = {}, const QList<QByteArray>& lineage = {});
    // What the save that wrote theirs started from, as far as we can tell.
    enum class Lineage {
        Known,       // a set we read or wrote (its sidecar says which), or ours
        Unknown,     // a set we never saw: that copy had not seen our saves
        Unrecorded,  // no sidecar of these files (a program that writes none)
    };
    Lineage lineageOf(const CatalogueSnapshot& theirs, const CatalogueSnapshot** base) const;
    // Ours merged with theirs, each against what both started from: a save
    // whose start we cannot tell never counts as removing our nodes.
    CatalogueMerge mergeWith(const CatalogueSnapshot& snapshot, const CatalogueTree& theirs, QString* notice);
    bool awaitingSet_ = false;
    QDateTime awaitingSince_;
    bool keptOurs_ = false;
    QSet<QString> notesWritten_;
    QString awaitingText_;
    // Whether a tree another copy wrote may replace or be merged into ours:
    // one that drops a fifth of the nodes at once, or names notes while
    // base/ is missing or empty, is applied only when the user agrees.
    bool mayApply(const CatalogueTree& theirs);
    static bool HasNoteFolders();
    QSet<QByteArray> declinedSets_;  // asked about once per set of files
    bool oursAhead_ = false;
    QString mergeNotice_;
    std::function<void(const CatalogueTree&)> afterSave_;
};

// "Иванов, Петров и ещё 3": a few captions of a long list.
QString ShortList(const QStringList& items, int shown);

}  // namespace korvel
