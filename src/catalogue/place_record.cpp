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

void PlaceBaseline::Reset(const CatalogueTree& tree) {
    entries_.clear();
    known_ = false;
    Update(tree);
    known_ = true;
}

namespace {

// Calls f(node) for every node in absolute order without recursion (a tree
// may nest as deep as test.tre has lines).
template <typename F>
void WalkTree(const CatalogueNode& root, F&& f) {
    std::vector<std::pair<const CatalogueNode*, size_t>> path{{&root, 0}};
    while (!path.empty()) {
        auto& [parent, next] = path.back();
        if (next == parent->children.size()) {
            path.pop_back();
            continue;
        }
        const CatalogueNode& node = *parent->children[next++];
        f(node);
        if (!node.children.empty()) path.emplace_back(&node, 0);
    }
}

}  // namespace

QList<PlaceRecord> PlaceBaseline::Update(const CatalogueTree& tree) {
    QList<PlaceRecord> changed;
    // A walk number never 0, so a fresh entry never counts as met.
    if (++walk_ == 0) ++walk_;
    entries_.reserve(tree.count());
    qsizetype met = 0;
    WalkTree(tree.root(), [&](const CatalogueNode& node) {
        if (!IsValidNoteId(node.noteId)) return;
        const QString parentId = IdOrNone(node.parent);
        const QString previousId =
            node.parent && node.row > 0 ? IdOrNone(node.parent->children[size_t(node.row) - 1].get()) : QString();
        auto it = entries_.find(node.noteId);
        if (it == entries_.end()) {
            entries_.insert(node.noteId, Entry{node.caption, parentId, previousId, node.icon, walk_});
            ++met;
            if (known_) changed << PlaceOf(node);
            return;
        }
        Entry& entry = it.value();
        if (entry.seen == walk_) return;  // a later node of the same NoteId
        entry.seen = walk_;
        ++met;
        if (entry.caption == node.caption && entry.icon == node.icon && entry.parentId == parentId &&
            entry.previousId == previousId)
            return;
        entry.caption = node.caption;
        entry.icon = node.icon;
        entry.parentId = parentId;
        entry.previousId = previousId;
        changed << PlaceOf(node);
    });
    // Nodes gone since: their records stay (they are what brings a lost
    // node back), only the baseline forgets them.
    if (met < entries_.size())
        entries_.removeIf([&](QHash<QString, Entry>::iterator it) { return it.value().seen != walk_; });
    return changed;
}

QList<PlaceRecord> PlaceBaseline::All(const CatalogueTree& tree) {
    QList<PlaceRecord> all;
    all.reserve(tree.count());
    WalkTree(tree.root(), [&](const CatalogueNode& node) {
        if (IsValidNoteId(node.noteId)) all << PlaceOf(node);
    });
    return all;
}

}  // namespace korvel
