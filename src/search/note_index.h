#pragma once
// The full-text index of the notes' text, a cache beside the data: one
// SQLite database (FTS5 over the words as search_words splits them) per
// data folder in the user's cache folder. Each note's row remembers the
// time, size and inode of its start.kvl as last read, so a refresh reads
// only notes changed since, by this copy, another copy or by hand. Protected notes get a row without
// text: their words never reach the cache, and when a note indexed in the
// clear is protected or taken away, its words are wiped from the file
// itself, not only from the live rows. A file that is not a usable index
// (damaged, another version, another folder) is removed and built again;
// nothing here ever writes the data folder. The cache folder and its files
// are the user's alone.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <compare>
#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

namespace korvel {

// A note's text is read for the index up to this size; a larger one is
// indexed (and searched) by its beginning only, and the rest is never read.
inline constexpr qint64 kIndexedTextLimit = qint64(64) << 20;

// The first kIndexedTextLimit bytes of a note's text file; *cut is set when
// the file holds more. Only a regular file is read. Throws Error.
QByteArray ReadNoteTextHead(const QString& path, bool* cut);

// A NoteId as 128 bits: lists of 100,000 notes are compared at every search.
struct NoteKey {
    quint64 hi = 0, lo = 0;
    auto operator<=>(const NoteKey&) const = default;
    // Only 32 lower-case hex digits, as IsValidNoteId wants them.
    static std::optional<NoteKey> Of(QStringView noteId);
    QString noteId() const;
};
struct NoteKeyHash {
    std::size_t operator()(const NoteKey& k) const { return static_cast<std::size_t>(k.hi ^ (k.lo * 0x9E3779B97F4A7C15ULL)); }
};
// The valid NoteIds among these, in their order.
std::vector<NoteKey> NoteKeysOf(const QStringList& noteIds);

struct NoteIndexStats {
    int notes = 0;    // notes looked at
    int read = 0;     // notes read again (new or changed)
    int removed = 0;  // rows dropped (note gone or no longer asked for)
    bool rebuilt = false;  // the file was unusable and was made anew
};

// The text and settings files of a note in the data folder dataDir (not
// necessarily the program's own); empty paths for a malformed NoteId.
struct NoteFilePaths {
    QString text, settings;
    bool isValid() const { return !text.isEmpty(); }
};
NoteFilePaths NoteFilesIn(const QString& dataDir, const QString& noteId);

class NoteIndex {
public:
    // $XDG_CACHE_HOME/korvel/<name from the folder's path>.sqlite
    static QString DefaultFile(const QString& dataDir);

    // dataDir: the folder holding base/, with a trailing separator. Opens the
    // index file (creating its folder); when there is none or it cannot be
    // used, a new one is started in a file beside it that the next Refresh
    // fills and puts in place whole. Throws Error when the cache cannot be
    // used at all (no room, no permission).
    explicit NoteIndex(const QString& dataDir, const QString& file = QString());
    ~NoteIndex();
    NoteIndex(const NoteIndex&) = delete;
    NoteIndex& operator=(const NoteIndex&) = delete;

    // progress(done, total) after each batch of notes read; cancel stops
    // between batches (what was read stays).
    using Progress = std::function<void(int done, int total)>;

    // Brings the index in line with these notes: new and changed notes are
    // read (on all cores, in batches, so memory stays small), rows of notes
    // not listed or without a start.kvl are dropped. Throws Error when the
    // cache cannot be written.
    NoteIndexStats Refresh(const QStringList& noteIds, const Progress& progress = {},
                           const std::atomic<bool>* cancel = nullptr);
    NoteIndexStats RefreshNotes(const std::vector<NoteKey>& notes, const Progress& progress = {},
                                const std::atomic<bool>* cancel = nullptr);

    // The notes of the catalogue files as a search needs them, kept here so
    // that a search reading the files (korvel-cli) need not parse them while
    // they stay as they are: the NoteIds in catalogue order, each once, and
    // the caption path of each, under the hash of the files' bytes they were
    // made from (CatalogueBytesHash). CatalogueNotes is false when the index
    // holds none for this hash. Throws Error.
    bool CatalogueNotes(const QByteArray& hash, std::vector<NoteKey>* notes);
    void KeepCatalogueNotes(const QByteArray& hash, const std::vector<NoteKey>& notes, const QStringList& paths);
    // The caption paths kept for these notes; nullopt for one without.
    std::vector<std::optional<QString>> CataloguePaths(const std::vector<NoteKey>& notes);

    struct Match {
        QString noteId;
        QString text;  // the note's text as indexed
    };
    // Indexed notes holding every word (folded, prefixes), best first.
    // limit < 0: all. Throws Error; a damaged file is made anew first, so
    // the next Refresh fills it again.
    std::vector<Match> Find(const QStringList& words, int limit);

    // The protected notes among those of the last Refresh.
    QStringList SealedNotes() const { return sealed_; }
    // The notes of the last Refresh indexed by their first kIndexedTextLimit
    // bytes only.
    QStringList PartlyIndexedNotes() const { return partial_; }

    // Takes a note out of the index of dataDir at once, for a note just
    // protected: its row goes and its words are wiped from the file and its
    // log. An index that does not exist is not made. When the words cannot
    // be wiped, the whole file goes (it is only a cache, built again at the
    // next search). Throws Error only when even that fails.
    static void ForgetNote(const QString& dataDir, const QString& noteId, const QString& file = QString());

    const QString& file() const { return file_; }

private:
    struct ExistingOnly {};
    NoteIndex(ExistingOnly, const QString& dataDir, const QString& file);
    void open(const QString& file, bool create = true);
    void close();
    void closeBuildingFd();
    void abandonBuilding();
    void removeWithJournals(const QString& file);
    // A new index is filled beside the old place and only put there whole.
    void startBuilding();
    void finishBuilding();
    void removeAbandonedBuilds(bool anyAge = false);
    NoteIndexStats refreshOrBuild(const std::vector<NoteKey>& notes, const Progress& progress, const std::atomic<bool>* cancel);
    bool usable();
    void createSchema();
    std::vector<Match> find(const QStringList& words, int limit) const;
    NoteIndexStats refresh(const std::vector<NoteKey>& notes, const Progress& progress, const std::atomic<bool>* cancel);
    void recheckWritten();
    bool purgePending();
    void purge();
    void checkpoint();

    // A note written in the clear by the last refresh, as it was then.
    struct Written {
        QString noteId;
        qint64 mtime, ctime, size, inode;
    };

    QString dataDir_;
    QString file_;
    QString building_;  // the file being filled, until it is put in place
    int buildingFd_ = -1;  // the same file, to write it out early
    sqlite3* db_ = nullptr;
    bool rebuilt_ = false;
    QStringList sealed_;
    QStringList partial_;
    std::vector<Written> written_;
    // The catalogue's notes as CatalogueNotes found or kept them, and the hash
    // they go with.
    std::vector<NoteKey> keptNotes_;
    QByteArray keptHash_;
};

}  // namespace korvel
