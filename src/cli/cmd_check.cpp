// korvel-cli check: what is wrong with a data folder, read only.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <map>

#include "notes/sync_conflicts.h"
#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "catalogue/place_record.h"
#include "catalogue/staging_folders.h"
#include "notes/note_conflict.h"
#include "cli/cli_command.h"
#include "platform/atomic_file.h"
#include "platform/line_file.h"
#include "platform/error.h"
#include "search/note_search.h"

namespace korvel::cli {
namespace {

// Compares the catalogue files and the note folders of a data folder and reports every mismatch as
// a tab-separated line of kind, subject and detail. RunCheck owns one list of problems that the
// checks append to in turn, so the output follows the order of those calls. CheckCatalogue has to
// run before CheckNotes, because it fills the tree whose NoteIds CheckNotes looks up on disk; the
// checks for temporaries and staging folders need no tree. A damaged catalogue does not stop the
// run: the later checks work with whatever nodes were built. The exit code is 0 for an empty list
// and 1 otherwise.
struct Problem {
    QString kind, what, detail;
};

// One catalogue file as it stands, never finishing or moving anything: the
// check changes nothing in the folder.
CatalogueSnapshot::File ReadAsItStands(const QString& path, QList<Problem>& problems) {
    // exists, read and error together tell the caller what happened: absent leaves all three
    // unset, present but unusable sets exists and error, and only a file whose bytes were taken
    // has read set.
    CatalogueSnapshot::File file;
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone. Asking isSymLink() too makes a
    // dangling link count as present, so it is reported as unreadable and not as missing.
    file.exists = info.exists() || info.isSymLink();
    if (!file.exists) return file;
    // The size is tested before anything is loaded, so a huge file costs no memory. A file of
    // exactly kFileLimit bytes still passes.
    if (info.size() > catalogue::kFileLimit) {
        // The shift by 20 divides by 1,048,576, so a limit of 5,242,880 bytes would print as 5.
        problems << Problem{QStringLiteral("oversized"), info.fileName(),
                            QStringLiteral("%1 bytes, over the %2 MB a catalogue file may hold")
                                .arg(info.size())
                                .arg(catalogue::kFileLimit >> 20)};
        file.error = QStringLiteral("too large");
        return file;
    }
    QFile f(path);
    // A failed open adds no problem here; the text is kept in error, and CheckCatalogue words the
    // report for the file concerned.
    if (!f.open(QIODevice::ReadOnly)) {
        file.error = f.errorString();
        return file;
    }
    // The file may have grown since its size was asked, so the read has its own bound, one byte
    // past the limit.
    file.bytes = f.read(catalogue::kFileLimit + 1);
    file.read = true;
    return file;
}

// Adds the catalogue problems and fills tree for CheckNotes. When it returns before
// BuildCatalogue, the tree stays as the caller passed it, which is empty, and every note folder in
// base/ then shows up as an orphan.
void CheckCatalogue(const QString& dataDir, QList<Problem>& problems, CatalogueTree& tree) {
    const CatalogueFiles files = CatalogueFiles::In(dataDir);
    // A dangling link counts as a commit record too, for the same reason as in ReadAsItStands.
    if (QFileInfo::exists(files.pending) || QFileInfo(files.pending).isSymLink())
        problems << Problem{QStringLiteral("catalogue"), QStringLiteral("test.commit"),
                            QStringLiteral("a save was cut short; the program finishes it when it next reads the catalogue")};
    // All four files are read once, up front. Building the tree, checking the set and counting
    // lines then use the same bytes, even if a save replaces the files meanwhile.
    CatalogueSnapshot snapshot;
    snapshot.tre = ReadAsItStands(files.tre, problems);
    snapshot.ids = ReadAsItStands(files.ids, problems);
    snapshot.ims = ReadAsItStands(files.ims, problems);
    snapshot.sum = ReadAsItStands(files.sum, problems);
    // One of the three files is enough to go on, and the absent ones are then reported below. A
    // leftover test.sum alone does not count as a catalogue.
    if (!snapshot.tre.exists && !snapshot.ids.exists && !snapshot.ims.exists) return;  // a new folder
    const CatalogueLoad load = BuildCatalogue(tree, snapshot);
    // The sidecar of the last save names other files that do not make one
    // save either: a save still arriving file by file. (A whole save of a
    // program that writes no sidecar is no problem.)
    const CatalogueSetCheck set = CheckCatalogueSet(snapshot);
    if (!set.whole())
        problems << Problem{QStringLiteral("catalogue"), QStringLiteral("test.sum"),
                            QStringLiteral("%1 not the files of the save it describes").arg(set.outOfStep.join(QStringLiteral(", ")))};
    // The length is kept so that the last test can see whether a line about the companions was
    // added. With 2 problems here and test.ids missing, the list grows to 3 and the general damage
    // text is left out.
    const qsizetype before = problems.size();
    // Without test.tre there is no node count to hold the companions to, so one line is given and
    // the comparison is dropped. This covers a missing, an unopenable and an oversized file; the
    // last also has its "oversized" line already.
    if (!snapshot.tre.read) {
        problems << Problem{QStringLiteral("catalogue"), QStringLiteral("test.tre"), load.damage};
        return;
    }
    // The companions must hold a line for every node of test.tre.
    const auto count = [](const CatalogueSnapshot::File& file) { return file.read ? ParseLines(file.bytes).lines.size() : -1; };
    const qsizetype nodes = tree.count();
    for (const auto& [name, file] : {std::pair{"test.ids", &snapshot.ids}, std::pair{"test.ims", &snapshot.ims}}) {
        // A count of -1 marks a file that was not read, which keeps it apart from one that was
        // read and has too few lines. For example, 11 lines against 12 nodes is reported as out of
        // step.
        const qsizetype lines = count(*file);
        if (lines < 0)
            problems << Problem{QStringLiteral("catalogue"), QString::fromLatin1(name),
                                file->exists ? QStringLiteral("cannot be read: %1").arg(file->error) : QStringLiteral("is missing")};
        else if (lines != nodes)
            problems << Problem{QStringLiteral("catalogue"), QString::fromLatin1(name),
                                QStringLiteral("%1 lines for the %2 nodes of test.tre").arg(lines).arg(nodes)};
    }
    // Damage inside test.tre itself (the companions are said above).
    if (!load.complete() && problems.size() == before)
        problems << Problem{QStringLiteral("catalogue"), QStringLiteral("test.tre"), load.damage};
}

// Works in both directions: first from the NoteIds in the tree to their folders, then from the
// folders in base/ back to the tree.
void CheckNotes(const QString& dataDir, const CatalogueTree& tree, QList<Problem>& problems) {
    // The parts are joined without a separator, so dataDir must end in a slash.
    const QString base = dataDir + QStringLiteral("base/");
    std::map<QString, QStringList> owners;  // NoteId -> caption paths, in tree order
    // The map sorts by NoteId, so this list keeps the order in which the ids were first met and
    // the report follows the tree.
    QStringList order;
    tree.forEach([&](const CatalogueNode& node) {
        // A node without a valid NoteId has no folder to look for, so it is passed over here.
        if (!IsValidNoteId(node.noteId)) return;
        // This has to come before the next line, because owners[...] creates the entry and the id
        // would then never get into order.
        if (!owners.count(node.noteId)) order << node.noteId;
        owners[node.noteId] << CaptionPath(node);
    });
    for (const QString& id : order) {
        const QStringList& paths = owners[id];
        // The loop runs once per id, not per node. Two nodes sharing an id whose folder is gone
        // give one "duplicate" line with both paths and one "missing" line with the first path.
        if (paths.size() > 1)
            problems << Problem{QStringLiteral("duplicate"), id, paths.join(QStringLiteral(" | "))};
        const QFileInfo folder(base + id);
        // isDir() follows links, so a link to a folder would pass by itself; the second test makes
        // it count as missing.
        if (!folder.isDir() || folder.isSymLink())
            problems << Problem{QStringLiteral("missing"), id, paths.first()};
        else if (HasBorrowedVerifier(id))
            problems << Problem{QStringLiteral("borrowed-verifier"), id,
                                paths.first() + QStringLiteral(": older copies call its password wrong until it is "
                                                               "opened once with it in the window program")};
    }
    const QFileInfoList folders = QDir(base).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& folder : folders) {
        const QString id = folder.fileName();
        // Only a folder named like a NoteId can be an orphan; other names in base/ are skipped
        // here without a report.
        if (!IsValidNoteId(id) || owners.count(id)) continue;
        QString detail = QStringLiteral("base/") + id + QLatin1Char('/');
        // What the window program's adoption will give it back.
        if (const std::optional<PlaceRecord> place = ReadPlaceRecord(base, id))
            detail += QStringLiteral(" (node.kvl: \"%1\")").arg(place->caption);
        problems << Problem{QStringLiteral("orphan"), id, detail};
    }
}

// Our temporaries that no write in progress can own any more.
void CheckTemporaries(const QString& dataDir, QList<Problem>& problems) {
    // An hour back from now: at 12:00 UTC a file last written at 10:59 is listed and one from
    // 11:30 is not, since its write may still be running. Both times are compared in UTC.
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-3600);
    QStringList folders{dataDir, dataDir + QStringLiteral("base/")};
    // Only files directly inside a note folder are looked at later, not those in its subfolders.
    // Linked folders are left out so that the scan does not wander to another place.
    for (const QFileInfo& note : QDir(dataDir + QStringLiteral("base/")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!note.isSymLink() && IsValidNoteId(note.fileName())) folders << note.absoluteFilePath() + QLatin1Char('/');
    for (const QString& folder : folders) {
        // Hidden files are asked for explicitly, because a default listing leaves them out and a
        // temporary with a leading dot would go unseen.
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (!IsTemporaryFileName(entry.fileName()) || entry.lastModified().toUTC() > limit) continue;
            problems << Problem{QStringLiteral("temporary"), QDir(dataDir).relativeFilePath(entry.absoluteFilePath()),
                                QStringLiteral("left by a write of %1").arg(TemporaryFileTarget(entry.fileName()))};
        }
    }
}

// Staging folders of ours in base/ that a kill left (an hour untouched):
// the window program settles them at its next start.
void CheckStagingFolders(const QString& dataDir, QList<Problem>& problems) {
    for (const StagingFolder& folder : ListStagingFolders(dataDir + QStringLiteral("base/"), kStaleStagingSeconds)) {
        QString detail;
        // There is no default case, so a StagingKind without a case of its own would still be
        // listed, but with an empty detail.
        switch (folder.kind) {
            case StagingKind::Import: detail = QStringLiteral("an import's note folders, left by an interrupted import"); break;
            case StagingKind::NoteCopy: detail = QStringLiteral("a copy of note %1 being restored, left by an interrupted restore").arg(folder.noteId); break;
            case StagingKind::NewNote: detail = QStringLiteral("new note %1, left by an interrupted \"new category\"").arg(folder.noteId); break;
            case StagingKind::Deleting: detail = QStringLiteral("note %1 set aside by an interrupted deletion; the program puts it back").arg(folder.noteId); break;
            case StagingKind::Backup: detail = QStringLiteral("a backup's notes staged by an interrupted restore of the whole catalogue"); break;
        }
        problems << Problem{QStringLiteral("staging"), QStringLiteral("base/") + folder.name + QLatin1Char('/'), detail};
    }
}

int RunCheck(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    RejectUnknownOptions(args);
    if (!args.isEmpty()) throw UsageError(QStringLiteral("check takes no arguments"));
    const QFileInfo folder(context.dataDir);
    // On Unix a folder needs the execute right before its entries can be opened; with the read
    // right alone, names can be listed but files not reached. Throwing here keeps an unreadable
    // folder from looking like one without problems.
    if (!folder.isDir() || !folder.isReadable() || !folder.isExecutable())
        throw Error(QStringLiteral("cannot read the data folder %1").arg(QDir::toNativeSeparators(context.dataDir)));
    QList<Problem> problems;
    CatalogueTree tree;
    CheckCatalogue(context.dataDir, problems, tree);
    CheckNotes(context.dataDir, tree, problems);
    CheckTemporaries(context.dataDir, problems);
    CheckStagingFolders(context.dataDir, problems);
    // What a sync tool kept of both sides; the window program takes them in.
    for (const SyncConflictFile& f : FindSyncConflicts(context.dataDir))
        problems << Problem{QStringLiteral("conflict"), f.relative, f.noteId.isEmpty() ? f.original : f.noteId};
    QString out;
    // The kind is one of the fixed words above, while the other two fields can carry captions and
    // file names. Those go through OneField because a tab or line end in them would break the
    // layout of one line with three fields.
    for (const Problem& p : problems) out += p.kind + QLatin1Char('\t') + OneField(p.what) + QLatin1Char('\t') + OneField(p.detail) + QLatin1Char('\n');
    // Printed only after every check has finished, so a check that throws leaves no partial list
    // on standard output.
    PrintOut(out);
    return problems.isEmpty() ? 0 : 1;
}

// The kinds in this help text repeat the words the checks put into Problem::kind, so a new or
// renamed kind has to be changed in both places.
const CliRegistration registration{{
    QStringLiteral("check"),
    QStringLiteral("list what is wrong with the data folder"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] check\n"
                   "\n"
                   "Reads the data folder and changes nothing in it. Prints one problem per line,\n"
                   "kind<TAB>what<TAB>detail:\n"
                   "  orphan     a note folder under base/ that no node names (what: its NoteId;\n"
                   "             detail: its path, and the caption its place record node.kvl gives)\n"
                   "  missing    a node whose note folder is gone (what: the NoteId, detail: its path)\n"
                   "  duplicate  a NoteId on more than one node (detail: their paths)\n"
                   "  borrowed-verifier  a protected copy whose password check names the note it\n"
                   "             was copied from (older copies reject its password until it is opened)\n"
                   "  catalogue  test.ids or test.ims out of step with test.tre, a damaged\n"
                   "             test.tre, a commit record left by a save cut short, a sidecar\n"
                   "             (test.sum) that does not describe the files\n"
                   "  conflict   a conflict copy a sync tool left (what: its path, detail: the\n"
                   "             NoteId or the catalogue file it is a version of)\n"
                   "  temporary  a temporary file of ours older than an hour\n"
                   "  staging    a staging folder of ours in base/ (an import's, a restore's, a new\n"
                   "             note's, a deletion's) untouched for an hour: an interrupted command\n"
                   "             left it; the program settles it at its next start\n"
                   "  oversized  a catalogue file over the limit the program reads\n"
                   "Exit 0 when nothing is listed, 1 when something is, 2 when the folder cannot\n"
                   "be read.\n"),
    RunCheck,
    false,
}};

}  // namespace
}  // namespace korvel::cli
