#include "catalogue/trash.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/archive.h"
#include "catalogue/note_id.h"
#include "catalogue/place_record.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/line_file.h"

namespace korvel {

namespace {
// A settings file's first line; small files only.
bool FolderIsProtected(const QString& folder) {
    try {
        const LineList lines = ReadLineFile(folder + QStringLiteral("setup.kvl"), 64 * 1024);
        return !lines.lines.isEmpty() && lines.lines.first() == QStringLiteral("lock");
    } catch (const Error&) {
        return false;
    }
}

qint64 FolderSize(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) total += it.nextFileInfo().size();
    return total;
}

QString DeletedDir() { return AppDir() + QStringLiteral("deleted/"); }

// The folder a sync tool's conflict copies are kept in: no deleted note.
const QString kSyncConflictsFolder = QStringLiteral("sync-conflicts");
}  // namespace

void WriteArchiveOrigin(const QString& archiveFolder, const ArchiveOrigin& origin) {
    QStringList lines;
    lines << QStringLiteral("parent=") + origin.parentId << QStringLiteral("position=%1").arg(origin.position)
          << QStringLiteral("caption=") + origin.caption << QStringLiteral("icon=%1").arg(origin.icon)
          << QStringLiteral("deleted=") + origin.deleted.toString(Qt::ISODate);
    for (const QString& caption : origin.captionPath) lines << QStringLiteral("path=") + caption;
    // A caption never holds a line end that survives the catalogue files,
    // but one pasted in must not break the file.
    for (QString& line : lines) line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    WriteLineFile(archiveFolder + kOriginFileName, lines, TextEncoding::Utf8);
}

std::optional<ArchiveOrigin> ReadArchiveOrigin(const QString& archiveFolder) {
    QByteArray bytes;
    try {
        bytes = ReadWholeFile(archiveFolder + kOriginFileName, 256 * 1024);
    } catch (const Error&) {
        return std::nullopt;
    }
    return ParseArchiveOrigin(bytes);
}

std::optional<ArchiveOrigin> ParseArchiveOrigin(QByteArray bytes) {
    // Always UTF-8, with or without its mark.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    ArchiveOrigin origin;
    bool any = false;
    for (const QString& line : SplitLines(QString::fromUtf8(bytes))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 1);
        any = true;
        if (key == QLatin1String("parent"))
            origin.parentId = IsValidNoteId(value) ? value : QString();
        else if (key == QLatin1String("position"))
            origin.position = std::max(0, value.toInt());
        else if (key == QLatin1String("caption"))
            origin.caption = value;
        else if (key == QLatin1String("icon"))
            origin.icon = std::max(0, value.toInt());
        else if (key == QLatin1String("deleted"))
            origin.deleted = QDateTime::fromString(value, Qt::ISODate);
        else if (key == QLatin1String("path"))
            origin.captionPath << value;
    }
    if (!any) return std::nullopt;
    return origin;
}

namespace {
std::optional<TrashEntry> ReadEntry(const QFileInfo& info) {
    const QString name = info.fileName();
    if (!info.isDir() || info.isSymLink() || name == kSyncConflictsFolder) return std::nullopt;
    const qsizetype sep = name.indexOf(QLatin1Char('_'));
    const QString noteId = sep < 0 ? name : name.left(sep);
    if (!IsValidNoteId(noteId)) return std::nullopt;
    TrashEntry entry;
    entry.name = name;
    entry.folder = info.absoluteFilePath() + QLatin1Char('/');
    entry.noteId = noteId;
    entry.origin = ReadArchiveOrigin(entry.folder);
    entry.caption = entry.origin && !entry.origin->caption.isEmpty() ? entry.origin->caption
                                                                     : (sep < 0 ? QString() : name.mid(sep + 1));
    entry.deleted = entry.origin && entry.origin->deleted.isValid()
                        ? entry.origin->deleted
                        : info.fileTime(QFileDevice::FileModificationTime);
    entry.size = FolderSize(entry.folder);
    entry.isProtected = FolderIsProtected(entry.folder);
    return entry;
}
}  // namespace

QList<TrashEntry> ListTrash() {
    QList<TrashEntry> entries;
    const QFileInfoList infos = QDir(DeletedDir()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : infos)
        if (auto entry = ReadEntry(info)) entries << *entry;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TrashEntry& a, const TrashEntry& b) { return a.deleted > b.deleted; });
    return entries;
}

std::optional<TrashEntry> FindTrashEntry(const QString& name) {
    QString clean = name;
    while (clean.endsWith(QLatin1Char('/'))) clean.chop(1);
    if (clean.isEmpty() || clean.contains(QLatin1Char('/')) || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return std::nullopt;
    return ReadEntry(QFileInfo(DeletedDir() + clean));
}

QList<TrashEntry> ArchivedChildren(const QList<TrashEntry>& entries, const QString& noteId) {
    QList<TrashEntry> all;
    QStringList seen{noteId};
    // Every entry whose parent is the note or one of those found; a NoteId
    // twice (the same note deleted twice) or a loop is taken once.
    for (qsizetype parent = -1; parent < all.size(); ++parent) {
        const QString parentId = parent < 0 ? noteId : all[parent].noteId;
        for (const TrashEntry& e : entries) {
            if (!e.origin || e.origin->parentId != parentId || seen.contains(e.noteId)) continue;
            seen << e.noteId;
            all << e;
        }
    }
    // Undone in the reverse order of the deletions, each node goes back into
    // the siblings it was taken from, so the positions come out right; a
    // node with children is deleted after them, so parents come first.
    std::stable_sort(all.begin(), all.end(), [](const TrashEntry& a, const TrashEntry& b) {
        if (a.deleted != b.deleted) return a.deleted > b.deleted;
        return a.origin->position < b.origin->position;
    });
    return all;
}

bool NoteIdInUse(CatalogueTree& tree, const QString& noteId) {
    if (QFileInfo::exists(QDir::cleanPath(NoteFolder(noteId)))) return true;
    bool found = false;
    tree.forEach([&](const CatalogueNode& node) { found = found || node.noteId == noteId; });
    return found;
}

std::pair<CatalogueNode*, int> RestorePlace(CatalogueTree& tree, const TrashEntry& entry) {
    CatalogueNode* parent = &tree.root();
    int row = int(parent->children.size());
    if (!entry.origin) return {parent, row};
    if (!entry.origin->parentId.isEmpty()) {
        CatalogueNode* found = nullptr;
        tree.forEach([&](CatalogueNode& node) {
            if (!found && node.noteId == entry.origin->parentId) found = &node;
        });
        if (!found) return {parent, row};
        parent = found;
    }
    row = std::min(entry.origin->position, int(parent->children.size()));
    return {parent, row};
}

CatalogueNode* RestoreTrashEntry(const TrashEntry& entry, RestoreTarget& target) {
    if (NoteIdInUse(target.tree(), entry.noteId))
        throw Error(ResString(msg::kTrashNoteIdInUse).arg(entry.caption, entry.noteId));
    const QFileInfo source(QDir::cleanPath(entry.folder));
    if (!source.isDir() || source.isSymLink()) throw Error(ResString(msg::kTrashMoveFailed).arg(entry.name));
    const QString base = AppDir() + QStringLiteral("base/");
    const QString noteFolder = QDir::cleanPath(NoteFolder(entry.noteId));
    CheckInsideDataFolder(noteFolder);
    if (!QDir().mkpath(base)) throw Error(ResString(msg::kTrashMoveFailed).arg(QDir::toNativeSeparators(base)));
    // Its place goes with the folder: a kill before the catalogue names it
    // brings it back there instead of under "Найденные заметки".
    {
        const auto [parent, row] = RestorePlace(target.tree(), entry);
        PlaceRecord place{entry.noteId, entry.caption, QString(), QString(), row, entry.origin ? entry.origin->icon : 0};
        if (parent->parent) place.parentId = parent->noteId;
        if (row > 0) place.previousId = parent->children[size_t(row) - 1]->noteId;
        try {
            WritePlaceRecordInto(source.absoluteFilePath(), place);
        } catch (const Error&) {
            // Only the fallback is missing (a full disk); the rename below
            // needs no space, and the catalogue write says whether it holds.
        }
    }
    // A rename: whole or not at all, and it needs no free space.
    if (std::rename(QFile::encodeName(source.absoluteFilePath()).constData(), QFile::encodeName(noteFolder).constData()) != 0)
        throw Error(ResString(msg::kTrashMoveFailed).arg(QDir::toNativeSeparators(source.absoluteFilePath())));
    auto moveBack = [&] {
        std::rename(QFile::encodeName(noteFolder).constData(), QFile::encodeName(source.absoluteFilePath()).constData());
    };
    CatalogueNode* node = nullptr;
    try {
        const auto [parent, row] = RestorePlace(target.tree(), entry);
        node = target.insert(*parent, row, entry.caption, entry.origin ? entry.origin->icon : 0, entry.noteId);
        target.save();
    } catch (...) {
        if (node) target.remove(entry.noteId);
        moveBack();
        throw;
    }
    // Done; the description stays behind only when it cannot go (harmless).
    QFile::remove(noteFolder + QLatin1Char('/') + kOriginFileName);
    return node;
}

void DeleteTrashEntry(const TrashEntry& entry) {
    const QString path = QDir::cleanPath(entry.folder);
    if (!path.startsWith(QDir::cleanPath(DeletedDir()) + QLatin1Char('/'))) return;
    RemoveFolderContent(path);
}

}  // namespace korvel
