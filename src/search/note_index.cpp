#include "search/note_index.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QThreadPool>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>
#include <deque>
#include <string_view>

#include "catalogue/note_id.h"
#include "notes/note_files.h"
#include "notes/note_plain_text.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "platform/private_folder.h"
#include "search/search_words.h"

namespace korvel {

namespace {

// Bumped whenever the rows or the words would come out differently. 3: the
// words of removed notes are wiped from the file; older files may still
// hold some in their free pages, so they are made anew. 4: the catalogue's
// notes are kept too.
constexpr int kSchemaVersion = 4;

// The words are split and folded by Qt's Unicode tables, and a row can only
// be taken out of the index with the very words it went in with: an index
// made under another Qt is made anew.
QString versionTag() { return QStringLiteral("%1 qt%2").arg(kSchemaVersion).arg(QString::fromLatin1(qVersion())); }

// Notes read per step: small enough for memory, large enough to keep the
// cores busy and the transactions few.
constexpr int kBatch = 256;
// Batches read ahead of the one being written.
constexpr std::size_t kBatchesAhead = 3;
// Bytes of text per batch and read ahead in all, so that large notes do
// not pile up in memory: a batch holds at least one note.
constexpr qint64 kBatchBytes = qint64(16) << 20;
constexpr qint64 kBytesAhead = qint64(32) << 20;

// The file holds something that is not this index: it is made anew.
class DamagedIndex : public Error {
public:
    using Error::Error;
};

[[noreturn]] void fail(sqlite3* db, int rc, const QString& file) {
    const int primary = rc & 0xff;
    const QString message =
        QStringLiteral("%1: %2").arg(file, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_SCHEMA || primary == SQLITE_MISMATCH)
        throw DamagedIndex(message);
    throw Error(message);
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql, const QString& file) : db_(db), file_(file) {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        if (rc != SQLITE_OK) fail(db, rc, file);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int i, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(stmt_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT));
    }
    // UTF-8 the caller keeps alive until the statement has run.
    void bindUtf8(int i, const QByteArray& utf8) {
        check(sqlite3_bind_text(stmt_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC));
    }
    void bind(int i, qint64 value) { check(sqlite3_bind_int64(stmt_, i, value)); }
    // Bytes the caller keeps alive until the statement has run.
    void bindBlob(int i, const char* data, std::size_t size) {
        check(sqlite3_bind_blob64(stmt_, i, data, static_cast<sqlite3_uint64>(size), SQLITE_STATIC));
    }
    std::string_view blob(int column) const {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
        return std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, rc, file_);
    }
    void run() {
        while (step()) {
        }
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    qint64 integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    double real(int column) const { return sqlite3_column_double(stmt_, column); }
    std::string_view raw(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
    QString text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(stmt_, column));
    }

private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, rc, file_);
    }
    sqlite3* db_;
    QString file_;
    sqlite3_stmt* stmt_ = nullptr;
};

// The cache must not be left open to other users.
Error OpenToOthers(const QString& path) {
    return Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(EPERM))));
}

void exec(sqlite3* db, const char* sql, const QString& file) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, file);
}

// What a note's start.kvl looked like when it was read. The change time
// catches even a rewrite in place that put the old modification time back.
struct FileStamp {
    qint64 mtime = 0;  // nanoseconds
    qint64 ctime = 0;  // nanoseconds
    qint64 size = -1;
    qint64 inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// path relative to the folder dirFd (base/): a short walk per note.
bool stampOf(int dirFd, const char* path, FileStamp* stamp) {
    struct stat st;
    if (::fstatat(dirFd, path, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    stamp->mtime = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    stamp->ctime = static_cast<qint64>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    stamp->size = static_cast<qint64>(st.st_size);
    stamp->inode = static_cast<qint64>(st.st_ino);
    return true;
}

using Key = NoteKey;

// 32 hexadecimal digits, as IsValidNoteId wants them.
template <typename Char>
bool keyOf(const Char* hex, qsizetype size, Key* key) {
    if (size != 32) return false;
    quint64 parts[2] = {0, 0};
    for (int i = 0; i < 32; ++i) {
        const auto c = static_cast<char32_t>(hex[i]);
        int v;
        if (c >= '0' && c <= '9') v = static_cast<int>(c - '0');
        else if (c >= 'a' && c <= 'f') v = static_cast<int>(c - 'a' + 10);
        else return false;
        parts[i / 16] = parts[i / 16] << 4 | static_cast<quint64>(v);
    }
    key->hi = parts[0];
    key->lo = parts[1];
    return true;
}

struct Row {
    Key key;
    qint64 id = 0;
    FileStamp stamp;
    bool sealed = false;
    bool partial = false;
    bool wanted = false;
};

// For the per-note tables of a refresh (megabytes at 100,000 notes): each
// first touch of a page is a fault, dear in a virtual machine, so these are
// kept in huge pages where the system gives them (512 pages a fault).
template <typename T>
struct LargeAllocator {
    using value_type = T;
    static constexpr std::size_t kHuge = std::size_t{2} << 20;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) {}
    static std::size_t mapped(std::size_t n) { return (n * sizeof(T) + kHuge - 1) / kHuge * kHuge; }
    T* allocate(std::size_t n) {
        if (n * sizeof(T) < kHuge) return std::allocator<T>().allocate(n);
        const std::size_t size = mapped(n);
        void* const p = ::mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t aligned = (start + kHuge - 1) / kHuge * kHuge;
        if (aligned > start) ::munmap(p, aligned - start);
        if (start + kHuge > aligned) ::munmap(reinterpret_cast<void*>(aligned + size), start + kHuge - aligned);
        ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
        return reinterpret_cast<T*>(aligned);
    }
    void deallocate(T* p, std::size_t n) {
        if (n * sizeof(T) < kHuge) return std::allocator<T>().deallocate(p, n);
        ::munmap(p, mapped(n));
    }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const { return true; }
};

// A note asked for: order is its place in the list asked for.
struct Probe {
    Key key;
    FileStamp stamp;
    int order = 0;
    bool exists = false;
};

struct Work {
    QString noteId;
    Key key;
    FileStamp stamp;  // taken before reading: a change while reading shows next time
    bool sealed = false;
    bool gone = false;  // unreadable now: dropped, read again when it comes back
    bool partial = false;  // only its first kIndexedTextLimit bytes were read
    QByteArray text;   // UTF-8, made on the reading thread
    QByteArray words;  // IndexedWords of the text, UTF-8
    int order = 0;     // its place in the list asked for
};

void readNote(const QString& dataDir, Work& work) {
    const NoteFilePaths files = NoteFilesIn(dataDir, work.noteId);
    try {
        // A protected note is never read here: its text stays sealed.
        const QStringList settings = ReadLineFile(files.settings).lines;
        work.sealed = IsProtected(settings);
        if (!work.sealed) {
            const QString text = NotePlainText(ReadNoteTextHead(files.text, &work.partial));
            // The words first: their folded copy is gone before the UTF-8 is made.
            work.words = IndexedWords(text);
            work.text = text.toUtf8();
        }
    } catch (const Error&) {
        work.gone = true;
    }
}

}  // namespace

namespace {
// One index per folder, however it is reached (a link, a second mount path).
QString folderKey(const QString& dataDir) {
    const QString canonical = QFileInfo(dataDir).canonicalFilePath();
    return canonical.isEmpty() ? QDir(dataDir).absolutePath() : canonical;
}
}  // namespace

std::optional<NoteKey> NoteKey::Of(QStringView noteId) {
    NoteKey key;
    if (!keyOf(noteId.utf16(), noteId.size(), &key)) return std::nullopt;
    return key;
}

QString NoteKey::noteId() const {
    char hex[33];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(hi), static_cast<unsigned long long>(lo));
    return QString::fromLatin1(hex, 32);
}

std::vector<NoteKey> NoteKeysOf(const QStringList& noteIds) {
    std::vector<NoteKey> keys;
    keys.reserve(static_cast<std::size_t>(noteIds.size()));
    for (const QString& noteId : noteIds)
        if (const std::optional<NoteKey> key = NoteKey::Of(noteId)) keys.push_back(*key);
    return keys;
}

NoteFilePaths NoteFilesIn(const QString& dataDir, const QString& noteId) {
    if (!IsValidNoteId(noteId)) return {};
    const QString folder = dataDir + QStringLiteral("base/") + noteId + QLatin1Char('/');
    return {folder + QStringLiteral("start.kvl"), folder + QStringLiteral("setup.kvl")};
}

QByteArray ReadNoteTextHead(const QString& path, bool* cut) {
    *cut = false;
    auto failed = [&path](int error) {
        return Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error))));
    };
    // Non-blocking, so that a FIFO in its place cannot hang the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw failed(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw failed(errno);
    if (!S_ISREG(st.st_mode)) throw failed(EINVAL);
    QByteArray bytes(static_cast<qsizetype>(std::clamp<qint64>(st.st_size, 0, kIndexedTextLimit)), Qt::Uninitialized);
    qint64 done = 0;
    while (true) {
        if (done == bytes.size()) {
            if (done >= kIndexedTextLimit) {
                // One byte more tells whether there is a rest; it is never read.
                char probe;
                ssize_t n;
                do n = ::read(fd, &probe, 1);
                while (n < 0 && errno == EINTR);
                *cut = n > 0;
                break;
            }
            // The file grew since the size was taken.
            bytes.resize(static_cast<qsizetype>(std::min(kIndexedTextLimit, std::max<qint64>(done * 2, 1 << 16))));
        }
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw failed(errno);
        if (n == 0) break;
        done += n;
    }
    bytes.truncate(static_cast<qsizetype>(done));
    return bytes;
}

QString NoteIndex::DefaultFile(const QString& dataDir) {
    const QByteArray hash = QCryptographicHash::hash(folderKey(dataDir).toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/korvel/") +
           QString::fromLatin1(hash) + QStringLiteral(".sqlite");
}

NoteIndex::NoteIndex(ExistingOnly, const QString& dataDir, const QString& file)
    : dataDir_(dataDir.endsWith(QLatin1Char('/')) ? dataDir : dataDir + QLatin1Char('/')),
      file_(file.isEmpty() ? DefaultFile(dataDir) : file) {}

NoteIndex::NoteIndex(const QString& dataDir, const QString& file) : NoteIndex(ExistingOnly{}, dataDir, file) {
    // The index holds the clear text of notes: never in a folder others can read.
    const QString folder = QFileInfo(file_).absolutePath();
    if (!MakePrivateFolder(folder)) throw OpenToOthers(folder);
    try {
        open(file_);
        if (usable()) return;
    } catch (const DamagedIndex&) {
    }
    close();
    startBuilding();
}

NoteIndex::~NoteIndex() {
    close();
    abandonBuilding();  // a build that was never finished is never put in place
}

void NoteIndex::close() {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void NoteIndex::closeBuildingFd() {
    if (buildingFd_ >= 0) ::close(buildingFd_);
    buildingFd_ = -1;
}

void NoteIndex::abandonBuilding() {
    if (building_.isEmpty()) return;
    close();
    closeBuildingFd();
    removeWithJournals(building_);
    building_.clear();
}

void NoteIndex::removeWithJournals(const QString& file) {
    // Only the cache's own files: the index and SQLite's journals beside it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(file + QLatin1String(suffix));
}

void NoteIndex::open(const QString& file, bool create) {
    const QByteArray path = QFile::encodeName(file);
    if (create) {
        // Made the user's own before SQLite sees it: its log and shared
        // memory files take the mode of the database file.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    // One left by an older run, or made under a wider umask, is narrowed.
    for (const char* suffix : {"", "-wal", "-shm"})
        if (!NarrowToOwner(file + QLatin1String(suffix))) throw OpenToOthers(file + QLatin1String(suffix));
    const int rc = sqlite3_open_v2(path.constData(), &db_, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QStringLiteral("%1: %2").arg(file, QString::fromUtf8(sqlite3_errstr(rc)));
        close();
        throw Error(message);
    }
    sqlite3_busy_timeout(db_, 10000);
    if (file != file_) {
        // A new index is filled in a file of its own that nobody else reads
        // and that is thrown away unless it is finished: no journal and no
        // flushes while it fills; one sync before it is put in place.
        exec(db_, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16384;", file);
        return;
    }
    // The write-ahead log keeps the file whole when a run is killed; freed
    // pages are zeroed, so text a note no longer has does not linger.
    exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA secure_delete=ON; PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16384;", file);
}

namespace {

// A build under way holds a read lock on the first byte of its file (a byte
// SQLite never locks); the kernel drops it when the builder dies.
void HoldBuilderLock(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool BuilderAlive(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    const bool alive = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return alive;
}

}  // namespace

void NoteIndex::startBuilding() {
    removeWithJournals(file_);
    removeAbandonedBuilds();
    rebuilt_ = true;
    building_ = file_ + QStringLiteral(".building-") + QString::number(QRandomGenerator::system()->generate64(), 16);
    open(building_);
    createSchema();
    buildingFd_ = ::open(QFile::encodeName(building_).constData(), O_RDONLY | O_CLOEXEC);
    if (buildingFd_ >= 0) HoldBuilderLock(buildingFd_);
}


void NoteIndex::removeAbandonedBuilds(bool anyAge) {
    // Left by a run that was killed while building. A live builder holds its
    // lock; an hour's age also spares one of an older version that held none,
    // unless a protected note's words must go now.
    const QFileInfo info(file_);
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QDir folder = info.absoluteDir();
    for (const QFileInfo& left : folder.entryInfoList({info.fileName() + QStringLiteral(".building-*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (left.isSymLink() || BuilderAlive(left.absoluteFilePath())) continue;
        if (anyAge || left.lastModified().toUTC() < old) QFile::remove(left.absoluteFilePath());
    }
}

void NoteIndex::finishBuilding() {
    const QByteArray built = QFile::encodeName(building_);
    const QByteArray target = QFile::encodeName(file_);
    // Readers open it in write-ahead-log mode from now on.
    exec(db_, "PRAGMA journal_mode=WAL;", building_);
    close();
    const bool synced = buildingFd_ >= 0 && ::fsync(buildingFd_) == 0;
    closeBuildingFd();
    if (!synced || ::rename(built.constData(), target.constData()) != 0)
        throw Error(QStringLiteral("%1: %2").arg(file_, QString::fromLocal8Bit(std::strerror(errno))));
    building_.clear();
    const QByteArray folder = QFile::encodeName(QFileInfo(file_).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    open(file_);
}

bool NoteIndex::usable() {
    {
        Statement tables(db_, "SELECT count(*) FROM sqlite_master WHERE name IN ('meta','notes','texts','body','catalogue','paths')", file_);
        if (!tables.step() || tables.integer(0) != 6) return false;
    }
    Statement meta(db_, "SELECT key, value FROM meta", file_);
    QString version, folder;
    while (meta.step()) {
        if (meta.text(0) == QLatin1String("version")) version = meta.text(1);
        if (meta.text(0) == QLatin1String("folder")) folder = meta.text(1);
    }
    return version == versionTag() && folder == folderKey(dataDir_);
}

void NoteIndex::createSchema() {
    exec(db_,
         "BEGIN;"
         "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);"
         "CREATE TABLE notes(id INTEGER PRIMARY KEY, noteid TEXT UNIQUE NOT NULL, mtime INTEGER NOT NULL,"
         " ctime INTEGER NOT NULL, size INTEGER NOT NULL, inode INTEGER NOT NULL, sealed INTEGER NOT NULL,"
         " partial INTEGER NOT NULL);"
         // The text as read, for snippets; the index holds only its words,
         // split and case folded on the reading threads by the same rules as
         // a query, so SQLite's own tokenizer just splits at the spaces.
         "CREATE TABLE texts(id INTEGER PRIMARY KEY, text TEXT NOT NULL);"
         "CREATE VIRTUAL TABLE body USING fts5(words, content='', tokenize='ascii');"
         // The catalogue's notes as of the files whose bytes hash to hash:
         // their keys (16 bytes each, catalogue order) in one row, and the
         // caption path of each by its place in that list, read for the
         // notes found only.
         "CREATE TABLE catalogue(id INTEGER PRIMARY KEY CHECK(id = 1), hash BLOB NOT NULL, notes BLOB NOT NULL);"
         "CREATE TABLE paths(place INTEGER PRIMARY KEY, path TEXT NOT NULL);",
         file_);
    Statement put(db_, "INSERT INTO meta(key, value) VALUES(?, ?)", file_);
    put.bind(1, QStringLiteral("version"));
    put.bind(2, versionTag());
    put.run();
    put.bind(1, QStringLiteral("folder"));
    put.bind(2, folderKey(dataDir_));
    put.run();
    exec(db_, "COMMIT;", file_);
}

NoteIndexStats NoteIndex::Refresh(const QStringList& noteIds, const Progress& progress, const std::atomic<bool>* cancel) {
    return RefreshNotes(NoteKeysOf(noteIds), progress, cancel);
}

NoteIndexStats NoteIndex::RefreshNotes(const std::vector<NoteKey>& notes, const Progress& progress, const std::atomic<bool>* cancel) {
    try {
        try {
            return refreshOrBuild(notes, progress, cancel);
        } catch (const DamagedIndex&) {
            if (building_.isEmpty()) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
            close();
            abandonBuilding();
            startBuilding();
            return refreshOrBuild(notes, progress, cancel);
        }
    } catch (const Error&) {
        abandonBuilding();  // a build that failed half-way is never put in place
        throw;
    }
}

namespace {

// Takes rows out of the index. A contentless FTS5 table forgets a row only
// when told the very words it had, and then only records the deletion: the
// words stay in its pages until a purge.
class Remover {
public:
    Remover(sqlite3* db, const QString& file)
        : textOf_(db, "SELECT text FROM texts WHERE id = ?", file),
          removeText_(db, "DELETE FROM texts WHERE id = ?", file),
          removeWords_(db, "INSERT INTO body(body, rowid, words) VALUES('delete', ?, ?)", file),
          removeNote_(db, "DELETE FROM notes WHERE id = ?", file),
          markPurge_(db, "INSERT OR REPLACE INTO meta(key, value) VALUES('purge', '1')", file) {}

    // The row's text and words; true when it had any (a protected note's
    // row has none).
    bool body(qint64 id) {
        textOf_.bind(1, id);
        if (!textOf_.step()) {
            textOf_.reset();
            return false;
        }
        const QByteArray words = IndexedWords(textOf_.text(0));
        textOf_.reset();
        removeWords_.bind(1, id);
        removeWords_.bindUtf8(2, words);
        removeWords_.run();
        removeText_.bind(1, id);
        removeText_.run();
        return true;
    }
    // The whole row; true when it had words.
    bool row(qint64 id) {
        const bool hadWords = body(id);
        removeNote_.bind(1, id);
        removeNote_.run();
        return hadWords;
    }
    // Written in the transaction that removes the words, so that a run
    // killed before the purge leaves it to the next one.
    void markPurge() {
        if (marked_) return;
        markPurge_.run();
        marked_ = true;
    }

private:
    Statement textOf_, removeText_, removeWords_, removeNote_, markPurge_;
    bool marked_ = false;
};

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

int openBase(const QString& dataDir) {
    const QByteArray base = QFile::encodeName(dataDir) + "base";
    return ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// The start.kvl of a note, relative to base/. The key is the NoteId (32
// lower-case hex digits, checked when it was made): the name is written
// straight from it.
void relativeText(const Key& key, char (&relative)[64]) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        relative[i] = kDigits[(key.hi >> (60 - 4 * i)) & 0xf];
        relative[16 + i] = kDigits[(key.lo >> (60 - 4 * i)) & 0xf];
    }
    std::memcpy(relative + 32, "/start.kvl", sizeof "/start.kvl");
}

}  // namespace

NoteIndexStats NoteIndex::refreshOrBuild(const std::vector<NoteKey>& notes, const Progress& progress, const std::atomic<bool>* cancel) {
    NoteIndexStats stats = refresh(notes, progress, cancel);
    // Cancelled or not, what was read is whole: it goes in place.
    if (!building_.isEmpty()) finishBuilding();
    recheckWritten();
    // Only when words were taken out, here or by a run killed before its
    // purge: an ordinary refresh never pays for it.
    if (purgePending()) purge();
    return stats;
}

NoteIndexStats NoteIndex::refresh(const std::vector<NoteKey>& notes, const Progress& progress, const std::atomic<bool>* cancel) {
    NoteIndexStats stats;
    written_.clear();
    // Which notes changed: one stat per note, on all cores, in the list's
    // order, which is closer to the order the folders were made in than
    // that of the NoteIds, and so walks less scattered memory. The pool's
    // threads take chunks in turn while the rows are read; this thread
    // then takes what is left instead of waiting for them.
    std::vector<Probe, LargeAllocator<Probe>> probes;
    probes.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) probes.push_back(Probe{notes[i], FileStamp(), static_cast<int>(i), false});
    const int baseFd = openBase(dataDir_);
    const FdCloser closer{baseFd};
    struct Stamping {
        std::atomic<std::size_t> next{0};
        std::vector<QFuture<void>> workers;
        ~Stamping() {
            for (QFuture<void>& worker : workers) worker.waitForFinished();  // no thread is left on baseFd
        }
    } stamping;
    auto stampChunks = [&probes, &stamping, baseFd] {
        constexpr std::size_t kChunk = 256;
        for (;;) {
            const std::size_t from = stamping.next.fetch_add(kChunk, std::memory_order_relaxed);
            if (from >= probes.size()) return;
            const std::size_t to = std::min(probes.size(), from + kChunk);
            char relative[64];
            for (std::size_t i = from; i < to; ++i) {
                relativeText(probes[i].key, relative);
                probes[i].exists = stampOf(baseFd, relative, &probes[i].stamp);
            }
        }
    };
    if (baseFd >= 0 && !probes.empty()) {
        const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
        stamping.workers.reserve(static_cast<std::size_t>(threads));
        for (int i = 0; i < threads; ++i) stamping.workers.push_back(QtConcurrent::run(stampChunks));
    }

    // Rows and notes asked for, both sorted by NoteId, are matched in one
    // pass: no hash tables of 100,000 entries at every search.
    std::vector<Row, LargeAllocator<Row>> rows;
    {
        Statement count(db_, "SELECT max(id) FROM notes", file_);
        if (count.step()) rows.reserve(static_cast<std::size_t>(std::clamp<qint64>(count.integer(0), 0, 1 << 24)));
    }
    {
        Statement all(db_, "SELECT id, noteid, mtime, ctime, size, inode, sealed, partial FROM notes", file_);
        while (all.step()) {
            Key key;
            const std::string_view id = all.raw(1);
            if (!keyOf(id.data(), static_cast<qsizetype>(id.size()), &key)) throw DamagedIndex(file_ + QStringLiteral(": a row without a NoteId"));
            rows.push_back(Row{key, all.integer(0), {all.integer(2), all.integer(3), all.integer(4), all.integer(5)},
                               all.integer(6) != 0, all.integer(7) != 0, false});
        }
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.key < b.key; });
    if (baseFd >= 0) stampChunks();
    for (QFuture<void>& worker : stamping.workers) worker.waitForFinished();

    // Each note once, at its first place in the list.
    std::sort(probes.begin(), probes.end(), [](const Probe& a, const Probe& b) { return a.key < b.key || (a.key == b.key && a.order < b.order); });
    probes.erase(std::unique(probes.begin(), probes.end(), [](const Probe& a, const Probe& b) { return a.key == b.key; }), probes.end());

    std::vector<Work> work;
    std::vector<std::pair<int, Key>> sealedAt, partialAt;  // by their place in the list
    std::vector<qint64> drop;  // row ids
    auto row = rows.begin();
    auto rowOf = [&](const Key& key) {
        while (row != rows.end() && row->key < key) ++row;
        return row != rows.end() && row->key == key ? row : rows.end();
    };
    for (const Probe& probe : probes) {
        ++stats.notes;
        const auto found = rowOf(probe.key);
        if (found != rows.end()) found->wanted = true;
        if (!probe.exists) {
            if (found != rows.end()) drop.push_back(found->id);
            continue;
        }
        if (found != rows.end() && found->stamp == probe.stamp) {
            if (found->sealed) sealedAt.emplace_back(probe.order, probe.key);
            if (found->partial) partialAt.emplace_back(probe.order, probe.key);
            continue;
        }
        work.push_back(Work{probe.key.noteId(), probe.key, probe.stamp, false, false, false, QByteArray(), QByteArray(), probe.order});
    }
    for (const Row& r : rows)
        if (!r.wanted) drop.push_back(r.id);
    auto rowFor = [&rows](const Key& key) {
        const auto found = std::lower_bound(rows.begin(), rows.end(), key, [](const Row& r, const Key& k) { return r.key < k; });
        return found != rows.end() && found->key == key ? found : rows.end();
    };

    Remover remover(db_, file_);
    Statement putNote(db_,
                      "INSERT INTO notes(noteid, mtime, ctime, size, inode, sealed, partial) VALUES(?, ?, ?, ?, ?, ?, ?) "
                      "ON CONFLICT(noteid) DO UPDATE SET mtime = excluded.mtime, ctime = excluded.ctime, size = excluded.size, "
                      "inode = excluded.inode, sealed = excluded.sealed, partial = excluded.partial RETURNING id",
                      file_);
    Statement putText(db_, "INSERT INTO texts(id, text) VALUES(?, ?)", file_);
    Statement putWords(db_, "INSERT INTO body(rowid, words) VALUES(?, ?)", file_);

    // A note no longer searched, or no longer readable (protected by hand
    // and not yet seen so, say): its words must leave the file.
    auto removeRow = [&](qint64 id) {
        if (remover.row(id)) remover.markPurge();
        ++stats.removed;
    };

    if (!drop.empty()) {
        exec(db_, "BEGIN IMMEDIATE;", file_);
        for (qint64 id : drop) removeRow(id);
        exec(db_, "COMMIT;", file_);
    }

    const int total = static_cast<int>(work.size());
    // Later batches are read on all cores while this one is written, so
    // neither the readers nor the writer wait for each other.
    QThreadPool readers;
    readers.setMaxThreadCount(QThread::idealThreadCount());
    struct Batch {
        QFuture<void> reading;
        int begin = 0, end = 0;
        qint64 bytes = 0;  // of text to read, as far as it is read
    };
    struct Ahead {
        std::deque<Batch> batches;
        ~Ahead() {  // never leave a reader behind
            for (Batch& b : batches) b.reading.cancel();
            for (Batch& b : batches) b.reading.waitForFinished();
        }
    } ahead;
    int queued = 0;  // the first note not yet handed to the readers
    qint64 bytesAhead = 0;
    auto readAhead = [&] {
        while (queued < total && ahead.batches.size() < kBatchesAhead && (ahead.batches.empty() || bytesAhead < kBytesAhead)) {
            Batch batch;
            batch.begin = batch.end = queued;
            while (batch.end < total && batch.end - batch.begin < kBatch) {
                const qint64 size = std::clamp<qint64>(work[static_cast<std::size_t>(batch.end)].stamp.size, 0, kIndexedTextLimit);
                if (batch.end > batch.begin && batch.bytes + size > kBatchBytes) break;
                batch.bytes += size;
                ++batch.end;
            }
            batch.reading = QtConcurrent::map(&readers, work.begin() + batch.begin, work.begin() + batch.end,
                                              [this](Work& w) { readNote(dataDir_, w); });
            queued = batch.end;
            bytesAhead += batch.bytes;
            ahead.batches.push_back(std::move(batch));
        }
    };
    readAhead();
    while (!ahead.batches.empty()) {
        ahead.batches.front().reading.waitForFinished();
        const Batch batch = ahead.batches.front();
        ahead.batches.pop_front();
        bytesAhead -= batch.bytes;
        if (cancel && cancel->load()) break;
        readAhead();
        exec(db_, "BEGIN IMMEDIATE;", file_);
        for (int i = batch.begin; i < batch.end; ++i) {
            Work& w = work[static_cast<std::size_t>(i)];
            const auto row = rowFor(w.key);
            if (w.gone) {
                if (row != rows.end()) removeRow(row->id);
                continue;
            }
            // The words of a note that is protected now must leave the file,
            // not only the live rows; those of an edited note need not.
            if (row != rows.end() && remover.body(row->id) && w.sealed) remover.markPurge();
            putNote.bind(1, w.noteId);
            putNote.bind(2, w.stamp.mtime);
            putNote.bind(3, w.stamp.ctime);
            putNote.bind(4, w.stamp.size);
            putNote.bind(5, w.stamp.inode);
            putNote.bind(6, qint64(w.sealed ? 1 : 0));
            putNote.bind(7, qint64(w.partial ? 1 : 0));
            if (!putNote.step()) fail(db_, SQLITE_ERROR, file_);
            const qint64 id = putNote.integer(0);
            putNote.reset();
            if (w.sealed) {
                sealedAt.emplace_back(w.order, w.key);
            } else {
                putText.bind(1, id);
                putText.bindUtf8(2, w.text);
                putText.run();
                putWords.bind(1, id);
                putWords.bindUtf8(2, w.words);
                putWords.run();
                written_.push_back(Written{w.noteId, w.stamp.mtime, w.stamp.ctime, w.stamp.size, w.stamp.inode});
                if (w.partial) partialAt.emplace_back(w.order, w.key);
            }
            w.text = QByteArray();
            w.words = QByteArray();
            ++stats.read;
        }
        exec(db_, "COMMIT;", file_);
        if (buildingFd_ >= 0) {
            // Start writing the new file out now, so that the sync before it
            // is put in place finds little left to do.
            ::sync_file_range(buildingFd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        if (progress) progress(batch.end, total);
    }
    auto inListOrder = [](std::vector<std::pair<int, Key>>& at) {
        std::sort(at.begin(), at.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList ids;
        ids.reserve(static_cast<qsizetype>(at.size()));
        for (const auto& [order, key] : at) ids.append(key.noteId());
        return ids;
    };
    sealed_ = inListOrder(sealedAt);
    partial_ = inListOrder(partialAt);
    stats.rebuilt = rebuilt_;
    rebuilt_ = false;
    return stats;
}

void NoteIndex::recheckWritten() {
    // A note that changed after it was read (protected while it was being
    // read, say) may have left its clear words here, and a note protected
    // by now is forgotten in this file, not in one still being built: its
    // row goes, and the next refresh reads it again. A stat per note read.
    if (written_.empty()) return;
    std::vector<Written> changed;
    {
        const int baseFd = openBase(dataDir_);
        const FdCloser closer{baseFd};
        for (Written& w : written_) {
            Key key;
            FileStamp now;
            char relative[64];
            if (baseFd >= 0 && keyOf(w.noteId.utf16(), w.noteId.size(), &key)) {
                relativeText(key, relative);
                if (stampOf(baseFd, relative, &now) && now == FileStamp{w.mtime, w.ctime, w.size, w.inode}) continue;
            }
            changed.push_back(std::move(w));
        }
        written_.clear();
    }
    if (changed.empty()) return;
    Remover remover(db_, file_);
    Statement idOf(db_, "SELECT id FROM notes WHERE noteid = ?", file_);
    exec(db_, "BEGIN IMMEDIATE;", file_);
    for (const Written& w : changed) {
        idOf.bind(1, w.noteId);
        const qint64 id = idOf.step() ? idOf.integer(0) : -1;
        idOf.reset();
        if (id >= 0 && remover.row(id)) remover.markPurge();
    }
    exec(db_, "COMMIT;", file_);
}

namespace {

void putKey(const NoteKey& key, char* to) {
    for (int i = 0; i < 8; ++i) {
        to[i] = static_cast<char>(key.hi >> (56 - 8 * i));
        to[8 + i] = static_cast<char>(key.lo >> (56 - 8 * i));
    }
}

NoteKey keyAt(const unsigned char* from) {
    NoteKey key;
    for (int i = 0; i < 8; ++i) {
        key.hi = key.hi << 8 | from[i];
        key.lo = key.lo << 8 | from[8 + i];
    }
    return key;
}

}  // namespace

bool NoteIndex::CatalogueNotes(const QByteArray& hash, std::vector<NoteKey>* notes) {
    Statement kept(db_, "SELECT notes FROM catalogue WHERE id = 1 AND hash = ?", file_);
    kept.bindBlob(1, hash.constData(), static_cast<std::size_t>(hash.size()));
    if (hash.isEmpty() || !kept.step()) return false;
    const std::string_view bytes = kept.blob(0);
    if (bytes.size() % 16 != 0) return false;
    notes->clear();
    notes->reserve(bytes.size() / 16);
    for (std::size_t at = 0; at < bytes.size(); at += 16) notes->push_back(keyAt(reinterpret_cast<const unsigned char*>(bytes.data() + at)));
    keptNotes_ = *notes;
    keptHash_ = hash;
    return true;
}

void NoteIndex::KeepCatalogueNotes(const QByteArray& hash, const std::vector<NoteKey>& notes, const QStringList& paths) {
    if (hash.isEmpty() || paths.size() != static_cast<qsizetype>(notes.size())) return;
    QByteArray keys(static_cast<qsizetype>(notes.size() * 16), Qt::Uninitialized);
    for (std::size_t i = 0; i < notes.size(); ++i) putKey(notes[i], keys.data() + i * 16);
    Statement clear(db_, "DELETE FROM paths", file_);
    Statement putPath(db_, "INSERT INTO paths(place, path) VALUES(?, ?)", file_);
    Statement putList(db_, "INSERT OR REPLACE INTO catalogue(id, hash, notes) VALUES(1, ?, ?)", file_);
    exec(db_, "BEGIN IMMEDIATE;", file_);
    try {
        clear.run();
        for (qsizetype i = 0; i < paths.size(); ++i) {
            putPath.bind(1, qint64(i));
            putPath.bind(2, paths[i]);
            putPath.run();
        }
        putList.bindBlob(1, hash.constData(), static_cast<std::size_t>(hash.size()));
        putList.bindBlob(2, keys.constData(), static_cast<std::size_t>(keys.size()));
        putList.run();
        exec(db_, "COMMIT;", file_);
    } catch (const Error&) {
        sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
        throw;
    }
    keptNotes_ = notes;
    keptHash_ = hash;
}

std::vector<std::optional<QString>> NoteIndex::CataloguePaths(const std::vector<NoteKey>& notes) {
    std::vector<std::optional<QString>> paths(notes.size());
    if (!db_ || notes.empty() || keptNotes_.empty()) return paths;
    // A few notes are looked for in the list; many through a table of it.
    std::unordered_map<NoteKey, std::size_t, NoteKeyHash> places;
    constexpr std::size_t kFewNotes = 32;
    if (notes.size() > kFewNotes) {
        places.reserve(keptNotes_.size());
        for (std::size_t i = keptNotes_.size(); i-- > 0;) places[keptNotes_[i]] = i;
    }
    auto placeOf = [&](const NoteKey& key) -> std::optional<std::size_t> {
        if (notes.size() > kFewNotes) {
            const auto found = places.find(key);
            if (found == places.end()) return std::nullopt;
            return found->second;
        }
        const auto found = std::find(keptNotes_.begin(), keptNotes_.end(), key);
        if (found == keptNotes_.end()) return std::nullopt;
        return static_cast<std::size_t>(found - keptNotes_.begin());
    };
    // One read transaction: the paths go with the list handed out, not with
    // one another search put in its place since.
    exec(db_, "BEGIN;", file_);
    const auto end = qScopeGuard([this] { sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr); });
    Statement same(db_, "SELECT 1 FROM catalogue WHERE id = 1 AND hash = ?", file_);
    same.bindBlob(1, keptHash_.constData(), static_cast<std::size_t>(keptHash_.size()));
    if (!same.step()) return paths;
    same.reset();
    Statement path(db_, "SELECT path FROM paths WHERE place = ?", file_);
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const std::optional<std::size_t> place = placeOf(notes[n]);
        if (!place) continue;
        path.bind(1, static_cast<qint64>(*place));
        if (path.step()) paths[n] = path.text(0);
        path.reset();
    }
    return paths;
}

bool NoteIndex::purgePending() {
    Statement flag(db_, "SELECT 1 FROM meta WHERE key = 'purge'", file_);
    return flag.step();
}

void NoteIndex::purge() {
    // The removed words stay in the index's pages and in the log until both
    // are rewritten: the index is merged into one segment, the pages it
    // frees are zeroed (secure_delete), and the log is copied back and
    // emptied.
    exec(db_, "INSERT INTO body(body) VALUES('optimize');", file_);
    checkpoint();
    exec(db_, "DELETE FROM meta WHERE key = 'purge';", file_);
    checkpoint();
}

void NoteIndex::checkpoint() {
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(db_, rc, file_);
}

void NoteIndex::ForgetNote(const QString& dataDir, const QString& noteId, const QString& file) {
    NoteIndex index(ExistingOnly{}, dataDir, file);
    const QString& path = index.file_;
    // A build a killed run left behind may hold the note's words too.
    index.removeAbandonedBuilds(true);
    if (!QFileInfo::exists(path)) return;  // none is made only to be emptied
    try {
        index.open(path, false);
        if (!index.usable()) throw DamagedIndex(path);
        {
            Remover remover(index.db_, path);
            Statement idOf(index.db_, "SELECT id FROM notes WHERE noteid = ?", path);
            exec(index.db_, "BEGIN IMMEDIATE;", path);
            idOf.bind(1, noteId);
            const qint64 id = idOf.step() ? idOf.integer(0) : -1;
            idOf.reset();
            if (id >= 0 && remover.row(id)) remover.markPurge();
            exec(index.db_, "COMMIT;", path);
        }
        if (index.purgePending()) index.purge();
    } catch (const Error&) {
        // Words that cannot be wiped go with the whole file: it is only a
        // cache. One that is not this index (another version, damaged) may
        // hold them too.
        index.close();
        index.removeWithJournals(path);
        for (const char* suffix : {"", "-wal"})
            if (QFileInfo::exists(path + QLatin1String(suffix))) throw;
    }
}

std::vector<NoteIndex::Match> NoteIndex::Find(const QStringList& words, int limit) {
    try {
        return find(words, limit);
    } catch (const DamagedIndex&) {
        // Gone now; this search goes without it, the next one builds it.
        close();
        removeWithJournals(file_);
        throw;
    }
}

std::vector<NoteIndex::Match> NoteIndex::find(const QStringList& words, int limit) const {
    std::vector<Match> matches;
    if (words.isEmpty()) return matches;
    Statement find(db_,
                   "SELECT notes.noteid, texts.text FROM body JOIN notes ON notes.id = body.rowid "
                   "JOIN texts ON texts.id = body.rowid WHERE body MATCH ? ORDER BY body.rank LIMIT ?",
                   file_);
    find.bind(1, FtsQuery(words));
    find.bind(2, qint64(limit < 0 ? -1 : limit));
    while (find.step()) matches.push_back(Match{find.text(0), find.text(1)});
    return matches;
}

}  // namespace korvel
