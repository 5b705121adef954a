#pragma once
// The three catalogue files in the program folder: test.tre (shape and
// captions), test.ids (NoteIds) and test.ims (icons), line for line by
// absolute index.
#include <QList>
#include <QString>
#include <QStringList>

#include "catalogue/catalogue_tree.h"
#include "platform/date_time.h"

namespace korvel {

// What a catalogue file may hold. No line is longer than kLineLimit
// characters (a caption with its indentation, a NoteId, an icon), and no
// file larger than kFileLimit bytes: half a million nodes. Larger files are
// refused unread; a longer line is damage at that line.
namespace catalogue {
constexpr qint64 kFileLimit = 16 * 1024 * 1024;
constexpr qsizetype kLineLimit = 64 * 1024;
// How many sets a save names as its start and the starts before it.
constexpr qsizetype kLineageLength = 8;
}  // namespace catalogue

struct CatalogueFiles {
    QString tre, ids, ims;
    QString pending;  // test.commit: the record of a save in progress
    // test.sum: the sizes and SHA-256 of the three files as they were saved
    // together, and the node count. Programs that do not know it ignore it;
    // a reader that finds it out of step with the three files knows they
    // come from different saves (a sync tool delivers them one by one).
    QString sum;
    static CatalogueFiles In(const QString& dir);  // dir with trailing separator
};

// Rebuilds the tree from test.tre; new nodes have no NoteId and icon 0.
// Throws Error when the file cannot be read, or on a line more than one level
// deeper than the node before it or longer than catalogue::kLineLimit (the
// nodes read so far stay).
void LoadTreeText(CatalogueTree& tree, const QString& trePath);
void LoadTreeText(CatalogueTree& tree, const QByteArray& treBytes);

// Attaches NoteIds and icons by absolute index. Returns one message
// ("Ошибка загрузки позиции " + caption) for every node that test.ids has no
// line for. Throws Error when either file cannot be read.
QStringList AttachNodeData(CatalogueTree& tree, const QString& idsPath, const QString& imsPath);
QStringList AttachNodeData(CatalogueTree& tree, const LineList& ids, const LineList& ims);

// The text of test.tre: TABs for the depth, the caption (StoredCaption, cut
// so the line stays within catalogue::kLineLimit), CR LF; in the encoding it was read in, ANSI for a new tree, and UTF-8 with
// its mark when a caption has a character the code page lacks.
QByteArray TreeText(const CatalogueTree& tree);
void WriteTreeText(const CatalogueTree& tree, const QString& trePath);
// Writes test.ids, test.ims and test.tre as one unit: all three are written
// and synced beside their targets (with test.sum, all four given one
// modification time), a small record (test.commit) names them, they are
// renamed into place and the record is removed. A save cut short
// after the record exists is finished by the next reader; before it, the
// old set stays. Throws Error; on failure before the renames nothing changed
// (also when a file would be larger than catalogue::kFileLimit). Returns a
// message for the user when something that was no record of ours stood in
// test.commit's place and was moved aside (SetAsideDamagedRecord).
// baseSet: the set (CatalogueSetHash) this tree was last merged with or
// read from, recorded in test.sum so another copy knows which of its saves
// ours has seen. identity, when given, receives CatalogueFilesIdentity of
// the files written, taken before they were renamed into place: a save of
// another copy landing right after ours is never taken for ours.
// saved, when given, receives what was written, so the caller need not
// encode and hash the tree again.
struct SavedCatalogue;
// earlierSets: the sets before baseSet in this copy's line of saves,
// newest first (the sidecar names up to catalogue::kLineageLength in all),
// so a copy that missed the last few still finds one it knows.
QString SaveCatalogue(const CatalogueTree& tree, const CatalogueFiles& files, const QByteArray& baseSet = {},
                      QByteArray* identity = nullptr, SavedCatalogue* saved = nullptr,
                      const QList<QByteArray>& earlierSets = {});
// Finishes a save that a crash or kill cut short (test.commit left behind).
// Runs before the catalogue is read. Throws Error when it cannot. Returns
// what SetAsideDamagedRecord said.
QString FinishPendingCatalogueSave(const CatalogueFiles& files);
// Our record is a small regular file. Anything else in its place (a folder,
// a FIFO, a link, a huge file) is damage: it is renamed to
// "test.commit.damaged-<yyyyMMdd-HHmmss>", so reads no longer wait for it to
// go and saves can write the record. Returns the message telling so, or an
// empty text when there was nothing to move.
QString SetAsideDamagedRecord(const CatalogueFiles& files);

// The three files read as one set: never test.tre of one save with test.ids
// of another, also while another copy of the program saves.
struct CatalogueSnapshot {
    struct File {
        bool exists = false;  // something is there, readable or not
        bool read = false;
        QByteArray bytes;
        QString error;  // why it could not be read
    };
    File tre, ids, ims;
    File sum;  // the sidecar, when there is one
    QString notice;  // what was moved out of the way on the read (to be told once)
    // The files' modification times as read (ms since the epoch; 0 when
    // missing), in the order tre, ids, ims, sum.
    qint64 modified[4] = {0, 0, 0, 0};
    // Which files these were (see CatalogueFilesIdentity).
    QByteArray identity;
};
// What tells the catalogue files as they are now from any other version of
// them: each file's size, inode and modification time to the nanosecond.
// Every save replaces files by a rename, so another copy's save always
// changes it, however close in time to ours.
QByteArray CatalogueFilesIdentity(const CatalogueFiles& files);
CatalogueSnapshot ReadCatalogueSnapshot(const CatalogueFiles& files);

// What SaveCatalogue wrote: the three files as a snapshot (as SnapshotOf
// gives it) and their CatalogueSetHash.
struct SavedCatalogue {
    CatalogueSnapshot snapshot;
    QByteArray setHash;
};

// The snapshot the three files would be after SaveCatalogue(tree): what a
// later merge compares both sides with.
CatalogueSnapshot SnapshotOf(const CatalogueTree& tree);

// What loading a snapshot gave.
struct CatalogueLoad {
    QStringList missingIdMessages;  // "Ошибка загрузки позиции " + caption, one per node
    QString treError;               // test.tre could not be read at all
    // Empty when the files were read whole. Otherwise what is wrong: the tree
    // holds only part of what the files hold, and saving it over them would
    // lose the rest.
    QString damage;
    QString notice;  // the snapshot's notice
    // The three files are whole each, but test.sum says they come from
    // different saves: the rest of the set is still on its way (mixedText
    // says which). sumMayBeComing: every file out of step is newer than
    // test.sum, so it may be test.sum that is still on its way, or a
    // program that saves without one wrote them.
    bool mixedSet = false;
    bool sumMayBeComing = false;
    QString mixedText;
    bool complete() const { return damage.isEmpty(); }
};
// Builds the tree from a snapshot: what can be read is loaded, the rest is
// described in the result (never thrown).
CatalogueLoad BuildCatalogue(CatalogueTree& tree, const CatalogueSnapshot& snapshot);

// The sidecar's text for the three files' bytes, the node count and the
// set the save started from.
QByteArray CatalogueSumText(const QByteArray& tre, const QByteArray& ids, const QByteArray& ims, int nodes,
                            const QByteArray& baseSet = {});
// What names one set of the three files: the hex SHA-256 over their sizes
// and hashes.
QByteArray CatalogueSetHash(const QByteArray& tre, const QByteArray& ids, const QByteArray& ims);
QByteArray CatalogueSetHash(const CatalogueSnapshot& snapshot);
// The set the save that wrote these files started from, as its sidecar
// says; empty without one (or when the sidecar is not of these files).
QByteArray SavedFromSet(const CatalogueSnapshot& snapshot);
// That set and the ones before it in the saving copy's line, newest first;
// empty as above.
QList<QByteArray> SavedLineage(const CatalogueSnapshot& snapshot);
// Which of the three files test.sum does not describe ("test.ids"), empty
// when it describes them all or cannot be read as a sidecar (then it says
// nothing); sumMayBeComing as in CatalogueLoad.
// wholeWithoutSum: the files are out of step with test.sum, yet agree with
// each other as one save: a line in each for every node, all three written
// within two seconds of each other and none left from the save the
// sidecar describes (ours gives its four files one time). That is a save
// of a program that writes no sidecar (an older one), or one whose sidecar
// is what is still on its way: either way a whole set, to be taken now.
struct CatalogueSetCheck {
    QStringList outOfStep;
    bool sumMayBeComing = false;
    bool wholeWithoutSum = false;
    bool whole() const { return outOfStep.isEmpty() || wholeWithoutSum; }
};
CatalogueSetCheck CheckCatalogueSet(const CatalogueSnapshot& snapshot);

// Copies every catalogue file that exists to "<file>.damaged-<stamp>" before
// anything could replace it (a file over catalogue::kFileLimit is linked,
// never read). Returns the copies made; throws Error when one cannot be made.
QStringList KeepDamagedCopies(const CatalogueFiles& files, const QString& stamp);
// Writes the tree as "<file>.<suffix>" beside the catalogue files (a tree
// that must not replace them yet). Returns the tree file's path.
QString SaveCatalogueBeside(const CatalogueTree& tree, const CatalogueFiles& files, const QString& suffix);

// A caption as it is written: leading blanks and TABs would read back as
// levels, line breaks would shift every later line.
QString StoredCaption(const QString& caption);

// Another copy's change: the file times differ by more than 10 whole seconds.
inline bool FileTimesDiffer(DateTime a, DateTime b) { return WholeSecondsBetween(a, b) > 10; }

}  // namespace korvel
