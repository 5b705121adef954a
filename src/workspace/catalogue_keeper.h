#pragma once
// Loads the catalogue into the tree and writes it back, and makes sure a
// tree that holds only part of its files never replaces them unasked: the
// damaged files are copied beside first, the user is told once, and the
// tree is written over them only after the user agrees (or beside them).
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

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
    // The change watch's reload after another copy changed test.tre. New
    // files that are damaged are reported once per file time and leave the
    // tree as it was. True when the tree was replaced; beforeReplacing runs
    // just before that (it may throw to keep the tree).
    bool Reload(const std::function<void()>& beforeReplacing = {});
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

    // True when the tree holds everything its files hold (or the user agreed
    // to write it over them).
    bool mayReplaceFiles() const { return damage_.isEmpty() || agreed_; }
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
};

// "Иванов, Петров и ещё 3": a few captions of a long list.
QString ShortList(const QStringList& items, int shown);

}  // namespace korvel
