#include "catalogue/place_record.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "platform/atomic_file.h"
#include "platform/line_file.h"

namespace korvel {

namespace {

QString IdOrNone(const CatalogueNode* node) {
    return node && node->parent && IsValidNoteId(node->noteId) ? node->noteId : QString();
}

// One line each: a caption with a line break pasted in must not break the
// file, nor one longer than test.tre holds make it one no reader takes.
QString OneLine(const QString& text) {
    QString line = text.left(catalogue::kLineLimit);
    if (!line.isEmpty() && line.back().isHighSurrogate()) line.chop(1);
    for (QChar& c : line)
        if (c == u'\r' || c == u'\n' || c == u'\0') c = QLatin1Char(' ');
    return line;
}

// The folder base/<NoteId>, opened without following a link; -1 when it is
// no folder (or a link to one).
int OpenNoteFolder(const QString& baseDir, const QString& noteId) {
    if (!IsValidNoteId(noteId)) return -1;
    return ::open(QFile::encodeName(baseDir + noteId).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool HoldsSettingsFile(int folderFd) {
    struct stat info {};
    return ::fstatat(folderFd, "setup.kvl", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// node.kvl as it stands, never through a link, never more than the limit;
// nothing when it is missing, no regular file, too large or unreadable.
std::optional<QByteArray> ReadRecordAt(int folderFd) {
    const int fd = ::openat(folderFd, "node.kvl", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kPlaceRecordLimit) {
        QByteArray data(qsizetype(info.st_size) + 1, Qt::Uninitialized);
        qsizetype got = 0;
        bool ok = true;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, size_t(data.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += n;
        }
        // Grown past the limit while being read: damage, not a record.
        if (ok && got <= kPlaceRecordLimit) {
            data.truncate(got);
            bytes = std::move(data);
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

PlaceRecord PlaceOf(const CatalogueNode& node) {
    PlaceRecord record;
    record.noteId = node.noteId;
    record.caption = node.caption;
    record.parentId = IdOrNone(node.parent);
    record.previousId = node.parent && node.row > 0 ? IdOrNone(node.parent->children[size_t(node.row) - 1].get()) : QString();
    record.position = node.row;
    record.icon = node.icon;
    return record;
}

QByteArray EncodePlaceRecord(const PlaceRecord& record) {
    const QStringList lines{
        QStringLiteral("note=") + record.noteId,
        QStringLiteral("parent=") + record.parentId,
        QStringLiteral("after=") + record.previousId,
        QStringLiteral("position=%1").arg(std::max(0, record.position)),
        QStringLiteral("icon=%1").arg(std::max(0, record.icon)),
        QStringLiteral("caption=") + OneLine(record.caption),
    };
    return EncodeLines(lines, TextEncoding::Utf8);
}

std::optional<PlaceRecord> ParsePlaceRecord(const QByteArray& bytes, const QString& folderNoteId) {
    if (bytes.size() > kPlaceRecordLimit || !IsValidNoteId(folderNoteId)) return std::nullopt;
    PlaceRecord record;
    bool own = false;
    ForEachLine(DecodeText(bytes), [&](QStringView line) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) return;
        const QStringView key = line.left(eq);
        const QStringView value = line.mid(eq + 1);
        const auto noteIdOrNone = [&] { return IsValidNoteId(value) && value != folderNoteId ? value.toString() : QString(); };
        const auto number = [&] {
            bool ok = false;
            const int n = value.toInt(&ok);
            return ok ? std::max(0, n) : 0;
        };
        if (key == u"note") {
            own = value == folderNoteId;
            record.noteId = value.toString();
        } else if (key == u"parent") {
            record.parentId = noteIdOrNone();
        } else if (key == u"after") {
            record.previousId = noteIdOrNone();
        } else if (key == u"position") {
            record.position = number();
        } else if (key == u"icon") {
            record.icon = number();
        } else if (key == u"caption") {
            record.caption = value.left(catalogue::kLineLimit).toString();
        }
    });
    if (!own) return std::nullopt;
    return record;
}

bool IsRealNoteFolder(const QString& baseDir, const QString& noteId) {
    const int folder = OpenNoteFolder(baseDir, noteId);
    if (folder < 0) return false;
    const bool real = HoldsSettingsFile(folder);
    ::close(folder);
    return real;
}

std::optional<PlaceRecord> ReadPlaceRecord(const QString& baseDir, const QString& noteId) {
    const int folder = OpenNoteFolder(baseDir, noteId);
    if (folder < 0) return std::nullopt;
    const std::optional<QByteArray> bytes = ReadRecordAt(folder);
    ::close(folder);
    if (!bytes) return std::nullopt;
    return ParsePlaceRecord(*bytes, noteId);
}

QByteArray ReadPlaceRecordBytes(const QString& baseDir, const QString& noteId) {
    const int folder = OpenNoteFolder(baseDir, noteId);
    if (folder < 0) return {};
    const std::optional<QByteArray> bytes = ReadRecordAt(folder);
    ::close(folder);
    return bytes.value_or(QByteArray());
}

bool WritePlaceRecord(const QString& baseDir, const PlaceRecord& record) {
    const int folder = OpenNoteFolder(baseDir, record.noteId);
    if (folder < 0) return false;
    const QByteArray bytes = EncodePlaceRecord(record);
    const bool real = HoldsSettingsFile(folder);
    const bool same = real && ReadRecordAt(folder) == bytes;
    ::close(folder);
    if (!real || same) return false;
    WriteFileAtomically(baseDir + record.noteId + QLatin1Char('/') + kPlaceRecordName, bytes);
    return true;
}

void WritePlaceRecordInto(const QString& folder, const PlaceRecord& record) {
    const QString slash = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    WriteFileAtomically(slash + kPlaceRecordName, EncodePlaceRecord(record));
}

void PlaceBaseline::Reset(const QList<PlaceRecord>& records) {
    entries_.clear();
    known_ = false;
    Update(records);
    known_ = true;
}

namespace {

const QString kNone;

// Calls f(node, valid, parentId, previousId) for every node in absolute
// order, without recursion (a tree may nest as deep as test.tre has lines):
// valid tells whether the node's NoteId is one, parentId and previousId are
// the NoteIds of its parent and of the sibling before it (empty when that
// is none or has none). Each NoteId is checked once, however many children
// and neighbours name it.
template <typename F>
void WalkWithPlaces(const CatalogueNode& root, F&& f) {
    struct Level {
        const CatalogueNode* parent;
        size_t next;
        const QString* parentId;
        const QString* previousId;
    };
    std::vector<Level> path{{&root, 0, &kNone, &kNone}};
    while (!path.empty()) {
        Level& level = path.back();
        if (level.next == level.parent->children.size()) {
            path.pop_back();
            continue;
        }
        const CatalogueNode& node = *level.parent->children[level.next++];
        const bool valid = IsValidNoteId(node.noteId);
        f(node, valid, *level.parentId, *level.previousId);
        const QString* own = valid ? &node.noteId : &kNone;
        level.previousId = own;
        if (!node.children.empty()) path.push_back({&node, 0, own, &kNone});
    }
}

// Texts the baseline shares with the tree compare by their data: an
// unchanged caption or NoteId costs no look at its characters.
bool Same(const QString& a, const QString& b) {
    return a.constData() == b.constData() ? a.size() == b.size() : a == b;
}

}  // namespace

QList<PlaceRecord> PlaceBaseline::Update(const QList<PlaceRecord>& records) {
    QList<PlaceRecord> changed;
    // A walk number never 0, so a fresh entry never counts as met.
    if (++walk_ == 0) ++walk_;
    entries_.reserve(records.size());
    qsizetype met = 0;
    for (const PlaceRecord& r : records) {
        auto it = entries_.find(r.noteId);
        if (it == entries_.end()) {
            entries_.insert(r.noteId, Entry{r.caption, r.parentId, r.previousId, r.icon, walk_});
            ++met;
            if (known_) changed << r;
            continue;
        }
        Entry& entry = it.value();
        if (entry.seen == walk_) continue;  // a later node of the same NoteId
        entry.seen = walk_;
        ++met;
        if (entry.icon == r.icon && Same(entry.caption, r.caption) && Same(entry.parentId, r.parentId) &&
            Same(entry.previousId, r.previousId))
            continue;
        entry.caption = r.caption;
        entry.icon = r.icon;
        entry.parentId = r.parentId;
        entry.previousId = r.previousId;
        changed << r;
    }
    // Nodes gone since: their records stay (they are what brings a lost
    // node back), only the baseline forgets them.
    if (met < entries_.size())
        entries_.removeIf([&](QHash<QString, Entry>::iterator it) { return it.value().seen != walk_; });
    return changed;
}

QList<PlaceRecord> PlaceBaseline::All(const CatalogueTree& tree) {
    QList<PlaceRecord> all;
    all.reserve(tree.count());
    WalkWithPlaces(tree.root(), [&](const CatalogueNode& node, bool valid, const QString& parentId, const QString& previousId) {
        if (valid) all << PlaceRecord{node.noteId, node.caption, parentId, previousId, node.row, node.icon};
    });
    return all;
}

}  // namespace korvel
