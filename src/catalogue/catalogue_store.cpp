#include "catalogue/catalogue_store.h"

#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "base/messages.h"

#include <QDateTime>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <charconv>
#include <openssl/evp.h>
#include <vector>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

CatalogueFiles CatalogueFiles::In(const QString& dir) {
    return {dir + QStringLiteral("test.tre"), dir + QStringLiteral("test.ids"), dir + QStringLiteral("test.ims"),
            dir + QStringLiteral("test.commit"), dir + QStringLiteral("test.sum")};
}

void LoadTreeText(CatalogueTree& tree, const QString& trePath) { LoadTreeText(tree, ReadWholeFile(trePath)); }

void LoadTreeText(CatalogueTree& tree, const QByteArray& treBytes) {
    TextEncoding encoding = TextEncoding::Ansi;
    const QString text = DecodeText(treBytes, &encoding);
    tree.clear();
    tree.treEncoding = encoding;
    CatalogueNode* last = nullptr;
    int lastDepth = 0;
    qsizetype number = 0;
    ForEachLine(text, [&](QStringView line) {
        ++number;
        if (line.size() > catalogue::kLineLimit)
            throw Error(ResString(msg::kLineTooLong).arg(number).arg(QStringLiteral("test.tre")).arg(catalogue::kLineLimit));
        qsizetype level = 0;
        while (level < line.size() && (line[level] == u'\t' || line[level] == u' ')) ++level;
        const QString caption = line.mid(level).toString();
        if (!last) {
            last = tree.append(tree.root(), caption);
            lastDepth = 0;
        } else if (level == lastDepth) {
            last = tree.append(*last->parent, caption);
        } else if (level == lastDepth + 1) {
            last = tree.append(*last, caption);
            ++lastDepth;
        } else if (level > lastDepth + 1) {
            throw Error(ResString(msg::kWrongLevel).arg(level).arg(caption));
        } else {
            CatalogueNode* a = last->parent;
            int depth = lastDepth - 1;
            while (depth > level) {
                a = a->parent;
                --depth;
            }
            last = tree.append(*a->parent, caption);
            lastDepth = depth;
        }
    });
}

QStringList AttachNodeData(CatalogueTree& tree, const QString& idsPath, const QString& imsPath) {
    const LineList ids = ReadLineFile(idsPath);
    const LineList ims = ReadLineFile(imsPath);
    return AttachNodeData(tree, ids, ims);
}

QStringList AttachNodeData(CatalogueTree& tree, const LineList& ids, const LineList& ims) {
    tree.idsEncoding = ids.encoding;
    tree.imsEncoding = ims.encoding;
    QStringList messages;
    int i = 0;
    tree.forEach([&](CatalogueNode& node) {
        if (i < ids.lines.size()) {
            node.noteId = ids.lines[i];
        } else {
            messages << ResString(msg::kNoNoteIdForNode) + node.caption;
            node.noteId.clear();
        }
        bool ok = false;
        // A line that is not a decimal integer gives icon 0; the load goes on.
        const int icon = i < ims.lines.size() ? QStringView(ims.lines[i]).trimmed().toInt(&ok, 10) : 0;
        node.icon = ok ? icon : 0;
        ++i;
    });
    return messages;
}

QString StoredCaption(const QString& caption) {
    QString stored = caption;
    for (QChar& c : stored)
        if (c == u'\r' || c == u'\n' || c == u'\0') c = QLatin1Char(' ');
    qsizetype lead = 0;
    while (lead < stored.size() && (stored[lead] == u' ' || stored[lead] == u'\t')) ++lead;
    return stored.mid(lead);
}

namespace {

// Calls f(node, depth) for every node in absolute order, without recursion
// (a tree file may nest as deep as it has lines).
template <typename F>
void WalkWithDepth(const CatalogueNode& root, F&& f) {
    std::vector<std::pair<const CatalogueNode*, size_t>> path{{&root, 0}};
    while (!path.empty()) {
        auto& [parent, next] = path.back();
        if (next == parent->children.size()) {
            path.pop_back();
            continue;
        }
        const CatalogueNode& node = *parent->children[next++];
        f(node, static_cast<int>(path.size()) - 1);
        if (!node.children.empty()) path.emplace_back(&node, 0);
    }
}

// StoredCaption would change nothing: no leading blank, no line break.
bool IsStoredAsIs(const QString& caption) {
    if (!caption.isEmpty() && (caption.front() == u' ' || caption.front() == u'\t')) return false;
    for (QChar c : caption)
        if (c == u'\r' || c == u'\n' || c == u'\0') return false;
    return true;
}

}  // namespace

QByteArray TreeText(const CatalogueTree& tree) {
    QString text;
    text.reserve(tree.count() * 24);
    WalkWithDepth(tree.root(), [&](const CatalogueNode& node, int depth) {
        for (int d = depth; d > 0; --d) text += QLatin1Char('\t');
        // A longer line would stop the next load there.
        const qsizetype room = std::max<qsizetype>(0, catalogue::kLineLimit - depth);
        if (IsStoredAsIs(node.caption) && node.caption.size() <= room)
            text += node.caption;
        else
            text += StoredCaption(node.caption).left(room);
        text += QLatin1String("\r\n");
    });
    // The code page would turn "✓ 漢字 café" into "? ?? cafe"; UTF-8 with its
    // mark keeps every caption, and every reader of line files takes it. A
    // tree that fits stays ANSI for older copies of the program.
    TextEncoding encoding = tree.treEncoding;
    if (encoding == TextEncoding::Ansi) {
        const CodePage& ansi = CodePage::ansi();
        for (QChar c : std::as_const(text))
            if (!ansi.hasExactByte(c.unicode())) {
                encoding = TextEncoding::Utf8;
                break;
            }
    }
    return EncodeText(text, encoding);
}

void WriteTreeText(const CatalogueTree& tree, const QString& trePath) { WriteFileAtomically(trePath, TreeText(tree)); }

namespace {

const QByteArray kPendingHeader = "korvel catalogue save";
// A record names three temporary files: a few hundred bytes.
constexpr qint64 kPendingLimit = 64 * 1024;

const QByteArray kSumHeader = "korvel catalogue sum 1";
constexpr qint64 kSumLimit = 4 * 1024;

struct CatalogueBytes {
    QByteArray ids, ims, tre, sum;
    QByteArray setHash;  // CatalogueSetHash of the three
};

QByteArray Sha256Hex(const QByteArray& bytes) {
    // OpenSSL's hash uses the processor's SHA instructions: a catalogue of
    // 100,000 nodes is hashed in milliseconds.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size)).toHex();
}

QByteArray SumLine(const char* name, const QByteArray& bytes) {
    return QByteArray(name) + '\t' + QByteArray::number(bytes.size()) + '\t' + Sha256Hex(bytes) + '\n';
}

// A set's name as the sidecar writes it: 64 lower-case hex digits.
bool IsSetHash(const QByteArray& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

QByteArray SumLines(const QByteArray& tre, const QByteArray& ids, const QByteArray& ims) {
    return SumLine("test.tre", tre) + SumLine("test.ids", ids) + SumLine("test.ims", ims);
}

QByteArray SumText(const QByteArray& sumLines, int nodes, const QByteArray& baseSet,
                   const QList<QByteArray>& earlierSets = {}) {
    QByteArray text = kSumHeader + '\n' + "nodes\t" + QByteArray::number(nodes) + '\n' + sumLines;
    if (!baseSet.isEmpty()) text += "from\t" + baseSet + '\n';
    // The sets before it, newest first, on a line of their own: readers
    // that know only "from" read that line as they always did.
    if (!baseSet.isEmpty() && !earlierSets.isEmpty()) {
        QByteArray earlier;
        for (const QByteArray& set : earlierSets.mid(0, catalogue::kLineageLength - 1))
            if (IsSetHash(set)) earlier += (earlier.isEmpty() ? "" : " ") + set;
        if (!earlier.isEmpty()) text += "before\t" + earlier + '\n';
    }
    return text;
}

// withSum: test.sum and the set's hash too (a save needs them, a snapshot
// to compare with does not).
CatalogueBytes Encode(const CatalogueTree& tree, bool withSum, const QByteArray& baseSet = {},
                      const QList<QByteArray>& earlierSets = {}) {
    // As EncodeLines would write them, without a list of 100,000 strings.
    QString ids, icons;
    ids.reserve(tree.count() * 34);
    icons.reserve(tree.count() * 4);
    tree.forEach([&](const CatalogueNode& node) {
        ids += node.noteId;
        ids += QLatin1String("\r\n");
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, node.icon).ptr;
        icons += QLatin1StringView(digits, end - digits);
        icons += QLatin1String("\r\n");
    });
    CatalogueBytes bytes{EncodeText(ids, tree.idsEncoding), EncodeText(icons, tree.imsEncoding), TreeText(tree), {}, {}};
    if (withSum) {
        const QByteArray lines = SumLines(bytes.tre, bytes.ids, bytes.ims);
        bytes.sum = SumText(lines, tree.count(), baseSet, earlierSets);
        bytes.setHash = Sha256Hex(lines);
    }
    return bytes;
}

bool IsCatalogueFileName(const QString& name) {
    return name == QLatin1String("test.tre") || name == QLatin1String("test.ids") || name == QLatin1String("test.ims") ||
           name == QLatin1String("test.sum");
}

// A rename that another copy finishing the same save may have done first.
void RenameInto(const QString& temp, const QString& target) {
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) == 0) return;
    const int error = errno;
    if (error == ENOENT && QFileInfo::exists(target)) return;
    throw Error(ResString(msg::kCannotWriteFile)
                    .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(error))));
}

struct Identity {
    bool exists = false;
    qint64 size = 0, inode = 0, mtimeNs = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {true, static_cast<qint64>(st.st_size), static_cast<qint64>(st.st_ino),
            static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

QByteArray IdentityText(const Identity (&files)[4]) {
    QByteArray text;
    for (const Identity& f : files)
        text += QByteArray::number(f.exists) + ' ' + QByteArray::number(f.size) + ' ' + QByteArray::number(f.inode) + ' ' +
                QByteArray::number(f.mtimeNs) + ';';
    return text;
}

void SyncFolderOf(const QString& path) {
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

CatalogueSnapshot SnapshotOf(const CatalogueTree& tree) {
    const CatalogueBytes bytes = Encode(tree, false);
    CatalogueSnapshot snapshot;
    for (auto [file, data] : {std::pair{&snapshot.tre, &bytes.tre}, std::pair{&snapshot.ids, &bytes.ids}, std::pair{&snapshot.ims, &bytes.ims}}) {
        file->exists = file->read = true;
        file->bytes = *data;
    }
    return snapshot;
}

QString SaveCatalogue(const CatalogueTree& tree, const CatalogueFiles& files, const QByteArray& baseSet, QByteArray* identity,
                      SavedCatalogue* saved, const QList<QByteArray>& earlierSets) {
    const CatalogueBytes bytes = Encode(tree, true, baseSet, earlierSets);
    // The sidecar last: it is never newer than the set it describes.
    const std::pair<const QByteArray*, const QString*> order[] = {
        {&bytes.ids, &files.ids}, {&bytes.ims, &files.ims}, {&bytes.tre, &files.tre}, {&bytes.sum, &files.sum}};
    constexpr int kFiles = 4;
    // Every reader refuses a larger file: the old set stays instead.
    for (const auto& [data, path] : order)
        if (data->size() > catalogue::kFileLimit)
            throw Error(ResString(msg::kFileWouldBeTooLarge).arg(QDir::toNativeSeparators(*path), SizeText(catalogue::kFileLimit)));
    const QString notice = SetAsideDamagedRecord(files);
    // One modification time for the whole set, set before the renames so it
    // holds in whatever order they land: a sync tool that settles a race by
    // the newer time then takes one save's four files, never a mix.
    WriteOptions sameTime;
    sameTime.modified = QDateTime::currentDateTime();
    QStringList temps;
    try {
        for (const auto& [data, path] : order) temps << PrepareAtomicWrite(*path, *data, sameTime);
        QByteArray record = kPendingHeader + '\n';
        for (int i = 0; i < kFiles; ++i)
            record += QFile::encodeName(QFileInfo(temps[i]).fileName()) + '\t' + QFile::encodeName(QFileInfo(*order[i].second).fileName()) + '\n';
        WriteFileAtomically(files.pending, record);
    } catch (...) {
        for (const QString& t : temps) DiscardAtomicWrite(t);
        throw;
    }
    // From here the save is decided: a kill leaves the record, and the next
    // reader finishes the renames.
    if (identity) {
        // A rename keeps the inode and the time: these are the files as they
        // will stand, whoever writes next.
        const Identity written[] = {IdentityOf(temps[2]), IdentityOf(temps[0]), IdentityOf(temps[1]), IdentityOf(temps[3])};
        *identity = IdentityText(written);
    }
    for (int i = 0; i < kFiles; ++i) RenameInto(temps[i], *order[i].second);
    SyncFolderOf(files.tre);
    QFile::remove(files.pending);
    SyncFolderOf(files.pending);
    if (saved) {
        for (auto [file, data] : {std::pair{&saved->snapshot.tre, &bytes.tre}, std::pair{&saved->snapshot.ids, &bytes.ids},
                                  std::pair{&saved->snapshot.ims, &bytes.ims}}) {
            file->exists = file->read = true;
            file->bytes = *data;
        }
        saved->setHash = bytes.setHash;
    }
    return notice;
}

QString SetAsideDamagedRecord(const CatalogueFiles& files) {
    const QByteArray path = QFile::encodeName(files.pending);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) return QString();
    if (S_ISREG(info.st_mode) && info.st_size <= kPendingLimit) return QString();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = files.pending + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = files.pending + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    // rename moves a link itself, never what it points at.
    if (::rename(path.constData(), QFile::encodeName(aside).constData()) != 0) return QString();
    SyncFolderOf(files.pending);
    return ResString(msg::kCommitRecordSetAside).arg(QDir::toNativeSeparators(files.pending), QDir::toNativeSeparators(aside));
}

QString FinishPendingCatalogueSave(const CatalogueFiles& files) {
    const QString notice = SetAsideDamagedRecord(files);
    const QFileInfo record(files.pending);
    if (!record.exists() && !record.isSymLink()) return notice;
    QByteArray text;
    try {
        text = ReadWholeFile(files.pending, kPendingLimit);
    } catch (const Error&) {
        text.clear();
    }
    const QString folder = record.absolutePath() + QLatin1Char('/');
    QList<std::pair<QString, QString>> renames;
    const QList<QByteArray> lines = text.split('\n');
    bool valid = !lines.isEmpty() && lines.first() == kPendingHeader;
    for (qsizetype i = 1; valid && i < lines.size(); ++i) {
        if (lines[i].isEmpty()) continue;
        const QList<QByteArray> pair = lines[i].split('\t');
        const QString temp = pair.size() == 2 ? QFile::decodeName(pair[0]) : QString();
        const QString target = pair.size() == 2 ? QFile::decodeName(pair[1]) : QString();
        // Only our own temporary files, each for the catalogue file it names.
        valid = IsCatalogueFileName(target) && TemporaryFileTarget(temp) == target && !temp.contains(QLatin1Char('/'));
        if (valid) renames.append({folder + temp, folder + target});
    }
    // A record that is not ours or not whole names nothing to finish: the
    // files on disk are one complete set.
    if (valid) {
        for (const auto& [temp, target] : renames) {
            const QFileInfo t(temp);
            if (t.isFile() && !t.isSymLink()) RenameInto(temp, target);
        }
        SyncFolderOf(files.tre);
    }
    QFile::remove(files.pending);
    return notice;
}

namespace {

CatalogueSnapshot::File ReadPart(const QString& path, qint64 limit = catalogue::kFileLimit) {
    CatalogueSnapshot::File file;
    const QFileInfo info(path);
    file.exists = info.exists() || info.isSymLink();
    try {
        file.bytes = ReadWholeFile(path, limit);
        file.read = true;
    } catch (const Error& e) {
        file.error = e.message();
    }
    return file;
}

}  // namespace

QByteArray CatalogueFilesIdentity(const CatalogueFiles& files) {
    const Identity now[] = {IdentityOf(files.tre), IdentityOf(files.ids), IdentityOf(files.ims), IdentityOf(files.sum)};
    return IdentityText(now);
}

CatalogueSnapshot ReadCatalogueSnapshot(const CatalogueFiles& files) {
    CatalogueSnapshot snapshot;
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Another copy may be saving right now: finish its save, read, and
        // read again when anything moved under us.
        const QString notice = FinishPendingCatalogueSave(files);
        if (!notice.isEmpty()) snapshot.notice += (snapshot.notice.isEmpty() ? QString() : QStringLiteral("\n")) + notice;
        const Identity before[] = {IdentityOf(files.tre), IdentityOf(files.ids), IdentityOf(files.ims), IdentityOf(files.sum)};
        snapshot.tre = ReadPart(files.tre);
        snapshot.ids = ReadPart(files.ids);
        snapshot.ims = ReadPart(files.ims);
        snapshot.sum = files.sum.isEmpty() ? CatalogueSnapshot::File{} : ReadPart(files.sum, kSumLimit);
        const Identity after[] = {IdentityOf(files.tre), IdentityOf(files.ids), IdentityOf(files.ims), IdentityOf(files.sum)};
        const bool still = std::equal(std::begin(before), std::end(before), std::begin(after));
        for (int i = 0; i < 4; ++i) snapshot.modified[i] = after[i].exists ? after[i].mtimeNs / 1000000 : 0;
        snapshot.identity = IdentityText(after);
        if (still && !QFileInfo::exists(files.pending)) break;
        QThread::msleep(25);
    }
    return snapshot;
}

namespace {

// A line longer than any the program writes: the file is damaged.
QString LongLine(const LineList& list, const char* name) {
    for (qsizetype i = 0; i < list.lines.size(); ++i)
        if (list.lines[i].size() > catalogue::kLineLimit)
            return ResString(msg::kLineTooLong).arg(i + 1).arg(QLatin1String(name)).arg(catalogue::kLineLimit);
    return QString();
}

}  // namespace

CatalogueLoad BuildCatalogue(CatalogueTree& tree, const CatalogueSnapshot& snapshot) {
    CatalogueLoad load;
    load.notice = snapshot.notice;
    tree.clear();
    if (!snapshot.tre.read) {
        load.treError = snapshot.tre.error;
        // Nothing was loaded; saving over companion files would lose them.
        if (snapshot.tre.exists || snapshot.ids.exists || snapshot.ims.exists) load.damage = snapshot.tre.error;
        return load;
    }
    try {
        LoadTreeText(tree, snapshot.tre.bytes);
    } catch (const Error& e) {
        load.damage = ResString(msg::kTreeEntriesLoaded).arg(e.message()).arg(tree.count());
    }
    LineList ids = snapshot.ids.read ? ParseLines(snapshot.ids.bytes) : LineList{};
    LineList ims = snapshot.ims.read ? ParseLines(snapshot.ims.bytes) : LineList{};
    // A companion file with an overlong line counts as one that does not read.
    QString idsError = snapshot.ids.read ? LongLine(ids, "test.ids") : snapshot.ids.error;
    QString imsError = snapshot.ims.read ? LongLine(ims, "test.ims") : snapshot.ims.error;
    const bool idsRead = snapshot.ids.read && idsError.isEmpty();
    const bool imsRead = snapshot.ims.read && imsError.isEmpty();
    if (!idsRead || !imsRead) {
        if (tree.count() > 0 || snapshot.ids.exists || snapshot.ims.exists) {
            if (load.damage.isEmpty()) load.damage = !idsRead ? idsError : imsError;
        }
        // NoteIds are kept when test.ids could be read; the icons are then 0.
        if (idsRead) load.missingIdMessages = AttachNodeData(tree, ids, LineList{});
        return load;
    }
    load.missingIdMessages = AttachNodeData(tree, ids, ims);
    if (!load.damage.isEmpty()) return load;
    const int count = tree.count();
    auto lineProblem = [&](const LineList& list, const char* name) -> QString {
        if (list.lines.size() < count)
            return ResString(msg::kFewerLinesThanEntries).arg(QLatin1String(name)).arg(list.lines.size()).arg(count);
        // Lines past the tree's end are NoteIds of nodes the tree file lost.
        if (list.lines.size() > count)
            return ResString(msg::kMoreLinesThanEntries).arg(QLatin1String(name)).arg(list.lines.size()).arg(count);
        return QString();
    };
    load.damage = lineProblem(ids, "test.ids");
    if (load.damage.isEmpty()) load.damage = lineProblem(ims, "test.ims");
    const CatalogueSetCheck check = CheckCatalogueSet(snapshot);
    if (!check.whole()) {
        load.mixedSet = true;
        load.sumMayBeComing = check.sumMayBeComing;
        load.mixedText = ResString(msg::kCatalogueSetMixed).arg(check.outOfStep.join(QStringLiteral(", ")));
    }
    return load;
}

QByteArray CatalogueSumText(const QByteArray& tre, const QByteArray& ids, const QByteArray& ims, int nodes,
                            const QByteArray& baseSet) {
    return SumText(SumLines(tre, ids, ims), nodes, baseSet);
}

QByteArray CatalogueSetHash(const QByteArray& tre, const QByteArray& ids, const QByteArray& ims) {
    return Sha256Hex(SumLines(tre, ids, ims));
}

QByteArray CatalogueSetHash(const CatalogueSnapshot& snapshot) {
    return CatalogueSetHash(snapshot.tre.bytes, snapshot.ids.bytes, snapshot.ims.bytes);
}

QList<QByteArray> SavedLineage(const CatalogueSnapshot& snapshot) {
    QList<QByteArray> lineage;
    if (!snapshot.sum.read || !CheckCatalogueSet(snapshot).outOfStep.isEmpty()) return lineage;
    const QList<QByteArray> lines = snapshot.sum.bytes.split('\n');
    if (lines.isEmpty() || lines[0] != kSumHeader) return lineage;
    QByteArray from;
    QList<QByteArray> earlier;
    for (const QByteArray& line : lines) {
        if (line.startsWith("from\t")) from = line.mid(5).trimmed();
        if (line.startsWith("before\t"))
            for (const QByteArray& set : line.mid(7).trimmed().split(' '))
                if (IsSetHash(set) && earlier.size() < catalogue::kLineageLength) earlier << set;
    }
    if (from.isEmpty()) return lineage;
    lineage << from << earlier;
    return lineage;
}

QByteArray SavedFromSet(const CatalogueSnapshot& snapshot) {
    if (!snapshot.sum.read || !CheckCatalogueSet(snapshot).outOfStep.isEmpty()) return {};
    const QList<QByteArray> lines = snapshot.sum.bytes.split('\n');
    if (lines.isEmpty() || lines[0] != kSumHeader) return {};
    for (const QByteArray& line : lines)
        if (line.startsWith("from\t")) return line.mid(5).trimmed();
    return {};
}

namespace {

// See CatalogueSetCheck::wholeWithoutSum.
bool AgreeAsOneSave(const CatalogueSnapshot& snapshot, const QStringList& outOfStep) {
    if (!snapshot.tre.read || !snapshot.ids.read || !snapshot.ims.read) return false;
    const qint64 sumTime = snapshot.modified[3];
    const qint64 first = std::min({snapshot.modified[0], snapshot.modified[1], snapshot.modified[2]});
    const qint64 last = std::max({snapshot.modified[0], snapshot.modified[1], snapshot.modified[2]});
    if (first <= 0 || last - first > 2000) return false;
    // A file the sidecar describes, with the sidecar's very time, is left
    // from its save (one that an older program rewrote unchanged has a
    // time of its own).
    const char* names[] = {"test.tre", "test.ids", "test.ims"};
    for (int i = 0; i < 3; ++i)
        if (!outOfStep.contains(QLatin1String(names[i])) && snapshot.modified[i] == sumTime) return false;
    const qsizetype nodes = ParseLines(snapshot.tre.bytes).lines.size();
    return ParseLines(snapshot.ids.bytes).lines.size() == nodes && ParseLines(snapshot.ims.bytes).lines.size() == nodes;
}

}  // namespace

CatalogueSetCheck CheckCatalogueSet(const CatalogueSnapshot& snapshot) {
    CatalogueSetCheck check;
    if (!snapshot.sum.read) return check;
    const QList<QByteArray> lines = snapshot.sum.bytes.split('\n');
    if (lines.size() < 5 || lines[0] != kSumHeader) return check;
    const std::pair<const char*, const CatalogueSnapshot::File*> files[] = {
        {"test.tre", &snapshot.tre}, {"test.ids", &snapshot.ids}, {"test.ims", &snapshot.ims}};
    const qint64 sumTime = snapshot.modified[3];
    bool allNewer = true;
    for (int i = 0; i < 3; ++i) {
        const auto& [name, file] = files[i];
        QByteArray expected;
        for (const QByteArray& line : lines)
            if (line.startsWith(QByteArray(name) + '\t')) expected = line + '\n';
        if (expected.isEmpty()) return {};  // not a sidecar of ours
        if (file->read && SumLine(name, file->bytes) == expected) continue;
        check.outOfStep << QString::fromLatin1(name);
        // A file no newer than the sidecar yet not the one it describes is
        // an older one: the newer is still on its way.
        if (!file->read || snapshot.modified[i] <= sumTime) allNewer = false;
    }
    check.sumMayBeComing = !check.outOfStep.isEmpty() && allNewer;
    if (!check.outOfStep.isEmpty()) check.wholeWithoutSum = AgreeAsOneSave(snapshot, check.outOfStep);
    return check;
}

QStringList KeepDamagedCopies(const CatalogueFiles& files, const QString& stamp) {
    QStringList copies;
    for (const QString* path : {&files.tre, &files.ids, &files.ims}) {
        const QFileInfo info(*path);
        if (!info.isFile()) continue;
        const QString copy = *path + QStringLiteral(".damaged-") + stamp;
        if (info.size() > catalogue::kFileLimit) {
            // Too large to be read: a second name keeps it as it is, since
            // a save replaces the file by a rename, never in place.
            if (::link(QFile::encodeName(*path).constData(), QFile::encodeName(copy).constData()) != 0)
                throw Error(ResString(msg::kCannotWriteFile)
                                .arg(QDir::toNativeSeparators(copy), QString::fromLocal8Bit(std::strerror(errno))));
            copies << copy;
            continue;
        }
        WriteOptions options;
        options.modified = info.lastModified();
        WriteFileAtomically(copy, ReadWholeFile(*path, catalogue::kFileLimit), options);
        copies << copy;
    }
    return copies;
}

QString SaveCatalogueBeside(const CatalogueTree& tree, const CatalogueFiles& files, const QString& suffix) {
    const CatalogueBytes bytes = Encode(tree, false);
    const QString dot = QLatin1Char('.') + suffix;
    WriteFileAtomically(files.ids + dot, bytes.ids);
    WriteFileAtomically(files.ims + dot, bytes.ims);
    WriteFileAtomically(files.tre + dot, bytes.tre);
    return files.tre + dot;
}

}  // namespace korvel
