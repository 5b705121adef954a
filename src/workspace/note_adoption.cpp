/*
 * Finds note folders under base/ that no catalogue node names and gives them nodes. Each tick
 * calls Due, which compares the unnamed folders of this tick with those of the tick before and
 * lets through the ones that have also been quiet long enough. The resulting NoteIds go to
 * AdoptNotes, which leaves the choice of place to PlaceAdoptedNotes and hands it a callback that
 * finds or makes the category for found notes. The state between ticks lives in NoteAdoption; what
 * was adopted is read back from the tree alone.
 */
#include "workspace/note_adoption.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <functional>

#include "base/message_texts.h"
#include "base/messages.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/note_id.h"
#include "catalogue/note_id_maker.h"
#include "notes/note_files.h"
#include "notes/note_plain_text.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "workspace/adoption_placement.h"

namespace korvel {

namespace {

bool IsFoundNotesCategory(const CatalogueNode& node) {
    // A language switch renames nothing in the tree: the built-in caption
    // still counts.
    return node.isTopLevel() && (node.caption == ResString(msg::kFoundNotesCategory) ||
                                 node.caption == BuiltInText(msg::kFoundNotesCategory));
}

// The newest modification time of the folder and of what is in it: another
// copy still writing the note keeps it young.
QDateTime NewestTime(const QString& folder) {
    // Rewriting a file in place need not touch its folder's own time, so the entries are looked at
    // too, one level deep. If no time can be read the result is invalid, and Due holds the folder
    // back.
    QDateTime newest = QFileInfo(folder).lastModified();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QDateTime time = entry.lastModified();
        if (time.isValid() && (!newest.isValid() || time > newest)) newest = time;
    }
    return newest;
}

}  // namespace

namespace {

QSet<QString> NamedNotes(const CatalogueTree& tree) {
    QSet<QString> named;
    named.reserve(tree.count());
    tree.forEach([&](const CatalogueNode& node) {
        if (!node.noteId.isEmpty()) named.insert(node.noteId);
    });
    return named;
}

QStringList UnnamedNoteFolders(const QSet<QString>& named) {
    const QString base = AppDir() + QStringLiteral("base/");
    // Names only: the folder type comes with the listing, so a base/ of
    // thousands of notes costs no look at each one.
    const QStringList names =
        QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    QStringList unnamed;
    for (const QString& name : names) {
        // The tests that need no disk access come first, so setup.kvl is looked for only in
        // folders no node names.
        if (!IsValidNoteId(name) || named.contains(name)) continue;
        const QString folder = base + name;
        if (QFileInfo(folder).isSymLink() || !QFileInfo(folder + QStringLiteral("/setup.kvl")).isFile()) continue;
        unnamed << name;
    }
    return unnamed;
}

}  // namespace

QStringList UnnamedNoteFolders(const CatalogueTree& tree) { return UnnamedNoteFolders(NamedNotes(tree)); }

// The name may come from a change report, so the folder can be gone by now: false then makes Due
// drop it from its set.
bool IsUnnamedNoteFolder(const QString& name, const QSet<QString>& named) {
    if (!IsValidNoteId(name) || named.contains(name)) return false;
    const QString folder = AppDir() + QStringLiteral("base/") + name;
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && QFileInfo(folder + QStringLiteral("/setup.kvl")).isFile();
}

QStringList NoteAdoption::Due(const CatalogueTree& tree) { return Due(tree, FolderChanges::Everything(), true); }

QStringList NoteAdoption::Due(const CatalogueTree& tree, const FolderChanges& changes, bool treeChanged) {
    QStringList unnamed;
    // A changed tree can name or release folders that did not change on disk, so only a full scan
    // is right then, as on the first call and after Reset.
    if (changes.everything || treeChanged || !known_) {
        unnamed = UnnamedNoteFolders(NamedNotes(tree));
        unnamedNow_ = QSet<QString>(unnamed.begin(), unnamed.end());
        known_ = true;
    } else if (!changes.names.isEmpty()) {
        // Which of the changed folders the tree names: one walk, no set of
        // every NoteId kept between ticks.
        QSet<QString> changed;
        for (const QByteArray& name : changes.names)
            if (const QString id = QFile::decodeName(name); IsValidNoteId(id)) changed.insert(id);
        QSet<QString> named;
        if (!changed.isEmpty())
            tree.forEach([&](const CatalogueNode& node) {
                if (changed.contains(node.noteId)) named.insert(node.noteId);
            });
        for (const QString& id : changed) {
            if (IsUnnamedNoteFolder(id, named))
                unnamedNow_.insert(id);
            else
                unnamedNow_.remove(id);
        }
    }
    // Without a full scan the waiting folders come from the kept set, even on a tick with no
    // changes, since they still grow older. The set has no order, hence the sort.
    if (unnamed.isEmpty() && !unnamedNow_.isEmpty()) {
        unnamed = QStringList(unnamedNow_.begin(), unnamedNow_.end());
        std::sort(unnamed.begin(), unnamed.end());
    }
    QStringList due;
    const QDateTime clock = ProgramClock().Now();
    for (const QString& id : unnamed) {
        // A folder first seen at this tick waits at least until the next one.
        if (!unnamed_.contains(id)) continue;
        const QDateTime newest = NewestTime(NoteFolder(id));
        // With the newest time at 12:00:00, a clock of 12:00:59 gives 59 and the folder waits;
        // 12:01:00 gives 60 and it is due. A time ahead of the clock gives a negative number and
        // waits too.
        if (newest.isValid() && newest.secsTo(clock) >= kAdoptionAgeSeconds) due << id;
    }
    // Replaced only after the loop, which needs the previous tick's set. A due folder stays in it,
    // so it is reported again until a node names it.
    unnamed_ = unnamedNow_;
    return due;
}

QString AdoptedCaption(const QString& noteId) {
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) return noteId;
    try {
        // The settings are read first, because they tell whether the text may be opened at all.
        if (IsProtected(ReadNoteSettingsFile(files.settings).lines)) return noteId;
        const QString text = NotePlainText(ReadNoteTextFile(files.text));
        QString caption;
        ForEachLine(text, [&](QStringView line) {
            // A line of nothing but spaces simplifies to empty, so the next line is tried.
            if (caption.isEmpty()) caption = line.toString().simplified();
        });
        if (caption.size() > kAdoptedCaptionLength) {
            caption.truncate(kAdoptedCaptionLength);
            // The cut counts UTF-16 units: if the 100th is the first half of a surrogate pair, it
            // goes too and 99 remain.
            if (caption.back().isHighSurrogate()) caption.chop(1);
        }
        if (!caption.isEmpty()) return caption;
    } catch (const Error&) {
        // A text that cannot be read still gets its node, named by NoteId.
    }
    return noteId;
}

QList<AdoptedNote> AdoptNotes(CatalogueModel& model, const QStringList& noteIds, SettingsStore& settings) {
    if (noteIds.isEmpty()) return {};
    CatalogueNode* category = nullptr;
    // Made only when a note goes there: notes that all come back to their
    // places leave no empty category behind.
    const std::function<CatalogueNode&()> foundNotes = [&]() -> CatalogueNode& {
        // Later notes of the same call share the category found or made for the first.
        if (category) return *category;
        CatalogueNode& root = model.tree().root();
        for (const auto& child : root.children)
            if (IsFoundNotesCategory(*child)) return *(category = child.get());
        const QString id = MakeFreshNoteId(AppDir() + QStringLiteral("base/"));
        try {
            // The files are made before the node, so a failure here leaves no category in the tree
            // without a folder.
            CreateNoteFiles(id, NewNoteSettingsLines(id, settings, false));
        } catch (const Error&) {
            // The folder is ours and new; half made, it would be nobody's.
            QDir(NoteFolder(id)).removeRecursively();
            throw;
        }
        return *(category = model.appendNode(root, ResString(msg::kFoundNotesCategory), 0, id));
    };
    return PlaceAdoptedNotes(model, noteIds, foundNotes);
}

// Only direct children count, and every matching top-level category is read, not just the first.
QSet<QString> AdoptedNoteIds(const CatalogueTree& tree) {
    QSet<QString> adopted;
    for (const auto& top : tree.root().children) {
        if (!IsFoundNotesCategory(*top)) continue;
        for (const auto& child : top->children)
            if (!child->noteId.isEmpty()) adopted.insert(child->noteId);
    }
    return adopted;
}

}  // namespace korvel
