// korvel-cli import: a folder of Markdown, text and HTML files or a
// CherryTree notebook added to the catalogue as one new category.
#include <QDir>
#include <QFileInfo>

#include "catalogue/catalogue_store.h"
#include "cli/cli_catalogue.h"
#include "cli/cli_command.h"
#include "exchange/import_writer.h"
#include "exchange/note_import.h"
#include "notes/note_files.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace korvel::cli {
namespace {

// Adds one imported subtree to the catalogue in a fixed order, so that a failure at any step
// leaves the old state. The catalogue is loaded and checked under the folder lock, the source is
// read whole into memory, and the note folders are then staged and committed. After that the nodes
// go into the tree in memory, and one save makes them part of the catalogue. The staging object
// spans these last steps: until Keep is called, its destructor undoes the folders, so every throw
// before that point rolls back.
int RunImport(const QStringList& argsIn, const CliContext& context) {
    QStringList args = argsIn;
    QString under;
    const bool hasUnder = TakeOption(args, QStringLiteral("--under"), &under);
    const bool plain = TakeFlag(args, QStringLiteral("--plain"));
    const bool rich = TakeFlag(args, QStringLiteral("--rich"));
    // Must follow the Take calls, which pull the known options out of args; whatever option is
    // left is unknown, and what remains after it is counted as SOURCE.
    RejectUnknownOptions(args);
    if (args.size() != 1) throw UsageError(QStringLiteral("import takes one SOURCE"));
    if (plain && rich) throw UsageError(QStringLiteral("--plain and --rich exclude each other"));
    // An absolute, cleaned path gives even "." or "notes/" a real last component, which the new
    // category's name depends on, and the messages below then show the full place.
    const QString source = QDir::cleanPath(QDir(args.first()).absolutePath());

    // Held in a local until the function returns. It is declared before the staging, so it is
    // destroyed after it, and a rollback of note folders still happens under the lock.
    const auto lock = HoldFolderForWriting(context);
    const QString underId = hasUnder ? ResolveNoteId(context, under) : QString();
    const CatalogueFiles files = CatalogueFiles::In(context.dataDir);
    // Has to come before the snapshot: an interrupted save is completed first, so the tree is
    // built from the finished files and not from the ones they replace.
    FinishPendingCatalogueSave(files);
    const CatalogueSnapshot snapshot = ReadCatalogueSnapshot(files);
    CatalogueTree tree;
    // An empty data folder has no catalogue yet: the import starts it.
    if (snapshot.tre.exists || snapshot.ids.exists || snapshot.ims.exists) {
        const CatalogueLoad load = BuildCatalogue(tree, snapshot);
        // A tree read in part is never written over its files.
        if (!load.complete()) throw Error(QStringLiteral("the catalogue cannot be written: %1").arg(load.damage));
        // A complete load is not enough: files that each read well but stem from different saves
        // are refused too, before anything is written.
        if (load.mixedSet) throw Error(QStringLiteral("the catalogue files come from different saves: %1").arg(load.mixedText));
    }
    CatalogueNode* parent = &tree.root();
    if (hasUnder) {
        // Null now means "not found yet". The walk does not stop at a match, so the test of parent
        // keeps the first one: if the note stands under several nodes, the import goes below the
        // first visited.
        parent = nullptr;
        tree.forEach([&](CatalogueNode& node) {
            if (!parent && node.noteId == underId) parent = &node;
        });
        if (!parent) throw Error(QStringLiteral("%1: no such note in the catalogue").arg(under));
    }

    // The notes are made as the window program makes them: its text mode and
    // the note settings of its settings store.
    SettingsStore settings(SettingsStore::DefaultPath(QStringLiteral("korvel")));
    ImportSettings options;
    // --rich decides first, then --plain, and the stored setting is read only when neither is
    // given. With no flag and kRichText true the mode is Rich; with --plain it is Plain whatever
    // the setting says.
    options.mode = (rich || (!plain && settings::Read(settings, settings::kRichText))) ? NoteTextMode::Rich : NoteTextMode::Plain;
    options.fontPointSize = settings::Read(settings, settings::kNoteFontSize);
    options.progress = [](int done, int total) {
        // For 2500 notes this prints at 1000, 2000 and 2500; the second test is what reports a
        // total that is no multiple of 1000.
        if (done % 1000 == 0 || done == total) PrintErr(QStringLiteral("read %1 of %2 notes\n").arg(done).arg(total));
        return true;
    };
    // Called on the spot, so that result can be const while an error from the reader still gets
    // the source path put before it.
    const ImportResult result = [&] {
        try {
            return ReadImportSource(source, options);
        } catch (const Error& e) {
            throw Error(QStringLiteral("%1: %2").arg(source, e.message()));
        }
    }();
    for (const QString& warning : result.warnings) PrintErr(QStringLiteral("warning: %1\n").arg(warning));
    // A modifiable copy, as result is const. The same root goes to Write and later to
    // AddImportedNodes, so the folders and the catalogue nodes come from one set of notes.
    ImportedNote root = result.root;

    // The NoteIds already in the catalogue, collected before the import adds its own, so Write
    // knows which ones are in use.
    QSet<QString> taken;
    tree.forEach([&](const CatalogueNode& node) { taken.insert(node.noteId); });
    const bool belowTop = parent != &tree.root();
    // The depth counts from the import's own root, not from the catalogue's. The flag is therefore
    // false only for the new category itself when it lands on the top level; with --under it is
    // true even at depth 0. The lambda holds settings and belowTop by reference, so both must stay
    // declared before staging.
    ImportStaging staging(context.dataDir + QStringLiteral("base/"), [&](const QString& noteId, int depth) {
        return NewNoteSettingsLines(noteId, settings, belowTop || depth > 0);
    });
    staging.Write(root, taken, [](int done, int total) {
        if (done % 1000 == 0 || done == total) PrintErr(QStringLiteral("wrote %1 of %2 notes\n").arg(done).arg(total));
        return true;
    });
    // The append position, taken before the tree changes. With three children row is 3 and the
    // neighbour before it is children[2]; with none row is 0 and the neighbour's NoteId is empty,
    // which also avoids calling back() on an empty list.
    const int row = int(parent->children.size());
    staging.PlaceTop(parent->noteId, row > 0 ? parent->children.back()->noteId : QString(), row);
    // The folders are moved in before the catalogue names them, so a saved catalogue does not
    // point at notes still in staging.
    staging.Commit();
    AddImportedNodes(*parent, row, root,
                     [&](CatalogueNode& p, int row, const QString& caption, int icon, const QString& noteId) {
                         return tree.insert(p, row, caption, icon, noteId);
                     });
    // One write of the catalogue; when it fails the staging takes every
    // note folder back out (its destructor), and the old files stand.
    try {
        // The hash is that of the snapshot read above, not of the changed tree: it identifies the
        // file set this save builds on.
        SaveCatalogue(tree, files, CatalogueSetHash(snapshot));
    } catch (...) {
        // A save whose record was written is finished by the next reader:
        // its notes must be there then.
        if (QFileInfo::exists(files.pending)) staging.Keep();
        // The command still fails when the folders were kept, although the next reader will
        // complete the save and the import will then appear.
        throw;
    }
    // Without this the destructor would remove folders the saved catalogue now refers to.
    staging.Keep();
    PrintErr(QStringLiteral("imported %1 notes from %2 as \"%3\"\n").arg(root.count()).arg(source, root.caption));
    // The bare number is all that goes to stdout, so a script can read it; the summary above goes
    // to stderr.
    PrintOut(QStringLiteral("%1\n").arg(root.count()));
    return 0;
}

// Constructing this object at program start is what makes the command known. RunImport has
// internal linkage, so nothing outside can reach it except through this entry.
const CliRegistration registration{{
    QStringLiteral("import"),
    QStringLiteral("add a folder of Markdown/text/HTML files or a CherryTree notebook"),
    QStringLiteral("Usage: korvel-cli [--dir DIR] import SOURCE [--under NOTE] [--plain|--rich]\n"
                   "\n"
                   "SOURCE is a folder or a CherryTree notebook (.ctd or .ctb). Everything\n"
                   "imported goes under one new category named after SOURCE, at the end of the\n"
                   "top level, or as the last child of NOTE (a NoteId, an absolute index or a\n"
                   "caption path \"A / B\"). Prints the number of notes made (the new category\n"
                   "included) on stdout; progress, skipped files and a summary on stderr.\n"
                   "\n"
                   "A folder: each subfolder becomes a category and each .md, .markdown, .txt,\n"
                   ".htm or .html file a note (Markdown in GitHub's dialect; text as UTF-8, else\n"
                   "Windows-1251). A folder written by `export --to md` reads back as its tree:\n"
                   "Name/_index.md is the note of the category Name, and the front matter's\n"
                   "title, icon and order give the caption, icon and place. Pictures inside\n"
                   "SOURCE that a note shows fill its picture slots 1-3; the others stay as\n"
                   "links. Hidden files, links leading out of SOURCE, links to folders, files\n"
                   "over 32 MB and folders nested deeper than 64 levels are skipped with a\n"
                   "warning.\n"
                   "\n"
                   "A CherryTree notebook: its node tree with rich text (bold, italic,\n"
                   "underline, colours, sizes), tables, code boxes, PNG pictures (into the\n"
                   "slots) and node icons mapped to the nearest of ours. Password-protected\n"
                   "notebooks (.ctz, .ctx) are refused: save them unprotected in CherryTree.\n"
                   "\n"
                   "Notes are written in the window program's text mode (its settings), or as\n"
                   "--plain / --rich say. Nothing is changed on failure: the note folders are\n"
                   "written beside base/ and moved in only when all are written, then the\n"
                   "catalogue is written once. Refused (exit 2) while the window program runs\n"
                   "on the folder.\n"),
    RunImport,
}};

}  // namespace
}  // namespace korvel::cli
