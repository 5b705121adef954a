// Two copies of the window program on one data folder, as two machines on a
// share have them: each with its own runtime folder (where the one-copy lock
// lives), home, settings, cache and data folders. Each copy
// (korvel_copy_driver: the program's own run with random changes made
// through its window) works for a couple of minutes, journals what it did and
// ends as "Выход" does. Then the folder must hold everything either kept.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "catalogue/note_id_maker.h"
#include "notes/note_plain_text.h"
#include "platform/code_page.h"
#include "support/copy_journal.h"
#include "support/file_state.h"
#include "support/temp_program_dir.h"
#include "support/test_seed.h"

namespace korvel {
namespace {

// How long each copy makes changes: at least 130 seconds, more when
// KORVEL_TWO_COPIES_SECONDS asks for it.
int Seconds() { return std::max(130, qEnvironmentVariableIntValue("KORVEL_TWO_COPIES_SECONDS")); }

using Journal = test::CopyJournal;
using test::About;
using test::MarkerNote;
using test::Markers;

// The data folder with the program file beside it and a catalogue of a few
// notes, which both copies type into.
struct SharedFolder {
    // Builds three lists that belong together by position: line i of test.tre, test.ids and
    // test.ims describes one note, so every pass of the loop has to add exactly one line to each.
    // A leading tab in a caption puts the note under "Общие".
    SharedFolder() {
        const QStringList captions{"Общие", "\tПлан", "\tВстречи", "Дом"};
        QByteArray tre, ids, ims;
        for (int i = 0; i < captions.size(); ++i) {
            const QString id = NoteIdFromText(QStringLiteral("two copies %1").arg(i));
            startNotes << id;
            tre += CodePage::ansi().encode(captions[i]) + "\r\n";
            ids += id.toLatin1() + "\r\n";
            ims += QByteArray::number(i + 1) + "\r\n";
            dir.write("base/" + id + "/start.kvl", CodePage::ansi().encode(QStringLiteral("Заметка %1\r\n").arg(i)));
            dir.write("base/" + id + "/setup.kvl", "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
        }
        dir.write("test.tre", tre);
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        program = dir.file("korvel");
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function and
        // GoogleTest does not allow that in a constructor.
        EXPECT_TRUE(QFile::copy(KORVEL_COPY_DRIVER, program));
    }
    test::TempProgramDir dir;
    QString program;
    // In the order of the catalogue lines. The test pairs its own lists of starting captions and
    // parents with these ids by index.
    QStringList startNotes;
};

// One copy of the program on its own "machine": folders of its own for
// everything but the data folder.
struct Copy {
    // Starts the process and returns without waiting for it, so two of these built in a row run at
    // the same time. The environment and output files have to be set before start(), since a
    // running process no longer picks them up.
    Copy(const QString& name, const SharedFolder& folder, quint32 seed, int seconds) : name(name) {
        const QString root = machine.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root + "/home");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        // Lets the windows open without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const char* sub : {"/home", "/config", "/cache", "/data", "/run"}) QDir().mkpath(root + sub);
        // The XDG standard wants the runtime folder open to its owner alone, and Qt checks for
        // that when it looks the folder up.
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        journal = root + "/journal.txt";
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(root + "/output.txt");
        // Both streams share one file; Append keeps the error stream from truncating what is
        // already there.
        process.setStandardErrorFile(root + "/output.txt", QIODevice::Append);
        process.start(folder.program, {name, QString::number(seed), QString::number(seconds), journal});
    }
    QString name;
    // Declared before the process, so it is destroyed after it: the folder stays in place until
    // QProcess has ended a child that is still running.
    QTemporaryDir machine;
    QString journal;
    QProcess process;
};

// Runs both copies to their end, reads their journals, then holds the folder against them: first
// the tree, then captions and places, then the texts, and last the command line check. Nearly all
// checks are EXPECTs, so one run reports as many losses as it can find.
TEST(TwoCopies, RandomChangesOfTwoCopiesOnOneFolderLoseNothing) {
    const int seconds = Seconds();
    const quint32 seed = test::TestSeed("KORVEL_TWO_COPIES_SEED");
    // Printed so that a failed run can be repeated with the same seed; the second copy takes the
    // next number so that the two do not make the same changes.
    std::cout << "two copies: " << seconds << " s, seeds " << seed << " and " << seed + 1 << std::endl;
    // Has to outlive the copies: when an ASSERT leaves the test early, the processes are ended
    // before their data folder goes.
    SharedFolder folder;
    std::vector<std::unique_ptr<Copy>> copies;
    copies.push_back(std::make_unique<Copy>("A", folder, seed, seconds));
    copies.push_back(std::make_unique<Copy>("B", folder, seed + 1, seconds));
    for (auto& copy : copies) ASSERT_TRUE(copy->process.waitForStarted(10000)) << copy->name.toStdString();
    for (auto& copy : copies) {
        // Allows a minute beyond the working time: with 130 seconds the limit is 190000 ms. A copy
        // that overruns is killed and reported, but the test goes on, since its journal and the
        // folder can still tell what happened.
        if (!copy->process.waitForFinished((seconds + 60) * 1000)) {
            copy->process.kill();
            copy->process.waitForFinished(5000);
            ADD_FAILURE() << "copy " << copy->name.toStdString() << " did not end";
        }
    }
    std::vector<Journal> journals;
    for (auto& copy : copies) {
        journals.push_back(Journal::Read(copy->name, copy->journal));
        // This reference is good only until the next push_back, which may move the journals.
        const Journal& journal = journals.back();
        EXPECT_EQ(copy->process.exitStatus(), QProcess::NormalExit) << copy->name.toStdString();
        EXPECT_EQ(copy->process.exitCode(), 0)
            << copy->name.toStdString() << " ended badly; its output:\n"
            << test::Bytes(copy->machine.path() + "/output.txt").right(4000).toStdString();
        // Fatal, because back() on an empty list in the next check would be undefined.
        ASSERT_FALSE(journal.lines.empty()) << copy->name.toStdString() << " journaled nothing";
        EXPECT_EQ(journal.lines.back(), (QStringList{"exit", "0"})) << copy->name.toStdString();
    }

    // ---- the tree
    CatalogueTree tree;
    // Read only now that both processes have ended, so nothing is changing the files under the
    // reader.
    const CatalogueLoad load = BuildCatalogue(tree, ReadCatalogueSnapshot(CatalogueFiles::In(folder.dir.path())));
    EXPECT_TRUE(load.complete()) << load.damage.toStdString();
    EXPECT_TRUE(load.missingIdMessages.isEmpty()) << load.missingIdMessages.join('\n').toStdString();
    // Points at nodes owned by the tree, so the tree must stay unchanged while this is in use.
    QHash<QString, const CatalogueNode*> byId;
    int conflicts = 0;
    tree.forEach([&](const CatalogueNode& node) {
        EXPECT_TRUE(IsValidNoteId(node.noteId)) << "a node without a NoteId: " << node.caption.toStdString();
        EXPECT_FALSE(byId.contains(node.noteId)) << "two nodes name " << node.noteId.toStdString() << About(journals, node.noteId);
        byId.insert(node.noteId, &node);
        EXPECT_TRUE(QFileInfo(folder.dir.file("base/" + node.noteId)).isDir())
            << "the folder of " << node.noteId.toStdString() << " (" << node.caption.toStdString() << ") is gone"
            << About(journals, node.noteId);
        // The opening bracket is matched without a closing one, so whatever follows the word in
        // the caption does not matter. The count is only for the summary; conflict notes are not
        // failures.
        conflicts += node.caption.contains(QStringLiteral("(конфликт"));
    });
    // The starting notes go in without a look at what was deleted, so they must survive whatever
    // the journals say.
    QSet<QString> kept(folder.startNotes.begin(), folder.startNotes.end());
    for (const Journal& journal : journals) kept += journal.Kept();
    for (const QString& id : kept) EXPECT_TRUE(byId.contains(id)) << "the node " << id.toStdString() << " is lost" << About(journals, id);

    // ---- captions and places: each node bears a caption some copy gave it
    // and stands under a parent some copy put it under (or under what is
    // left above a parent that was deleted); a lost node comes back with
    // neither.
    QHash<QString, QSet<QString>> captions, parents;
    const QStringList startCaptions{"Общие", "План", "Встречи", "Дом"};
    // The parents by index, matching the tabs in SharedFolder: 1 and 2 stand under note 0, while
    // "-" means the top level.
    const QStringList startParents{"-", folder.startNotes[0], folder.startNotes[0], "-"};
    for (int i = 0; i < folder.startNotes.size(); ++i) {
        captions[folder.startNotes[i]] << startCaptions[i];
        parents[folder.startNotes[i]] << startParents[i];
    }
    QSet<QString> deletedAnywhere;
    for (const Journal& journal : journals) {
        deletedAnywhere += journal.Deleted();
        // Collects every value given, not the latest, because the order of changes between two
        // journals is not worked out here. A line "created, X, P, C" adds P to the parents of X
        // and C to its captions. value() yields an empty string for an absent field, where
        // operator[] would go out of range.
        for (const QStringList& line : journal.lines) {
            const QString kind = line.value(0);
            if (kind == QLatin1String("created")) {
                parents[line.value(1)] << line.value(2);
                captions[line.value(1)] << line.value(3);
            } else if (kind == QLatin1String("renamed")) {
                captions[line.value(1)] << line.value(2);
            } else if (kind == QLatin1String("moved")) {
                parents[line.value(1)] << line.value(2);
            }
        }
    }
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const CatalogueNode& node = *it.value();
        // Passes over conflict notes, whose captions neither journal has to contain, and nodes
        // that no journal line or starting list gave a caption.
        if (node.caption.contains(QStringLiteral("(конфликт")) || !captions.contains(it.key())) continue;
        EXPECT_TRUE(captions[it.key()].contains(node.caption))
            << "the node " << it.key().toStdString() << " is captioned " << node.caption.toStdString()
            << ", which no copy gave it" << About(journals, it.key());
        // The tree has a root node above the top level, so a parent without a parent of its own is
        // that root and is written "-". Starting note 0 gives "-"; note 1, if not moved, gives the
        // id of note 0.
        const QString parent = node.parent && node.parent->parent ? node.parent->noteId : QStringLiteral("-");
        bool placed = parents[it.key()].contains(parent);
        for (const QString& given : parents[it.key()]) placed |= deletedAnywhere.contains(given) || !byId.contains(given);
        EXPECT_TRUE(placed) << "the node " << it.key().toStdString() << " (" << node.caption.toStdString()
                            << ") stands under " << parent.toStdString() << ", where no copy put it"
                            << About(journals, it.key());
    }

    // ---- the texts
    QHash<QString, QSet<QString>> inNote;  // markers in each note's own text, by NoteId
    QSet<QString> inConflicts;             // markers in the conflict notes
    for (auto it = byId.cbegin(); it != byId.cend(); ++it) {
        const QSet<QString> markers = Markers(folder.dir.file("base/" + it.key() + "/start.kvl"));
        // Markers of conflict notes go into one common set and skip the ownership check below,
        // because such a note has an id of its own while its text was typed into another.
        if (it.value()->caption.contains(QStringLiteral("(конфликт"))) {
            inConflicts += markers;
            continue;
        }
        inNote[it.key()] = markers;
        // A marker names the note it was typed into, so text that ended up in the wrong note shows
        // even when nothing was lost.
        for (const QString& marker : markers)
            EXPECT_EQ(MarkerNote(marker), it.key())
                << "the note " << it.key().toStdString() << " holds " << marker.toStdString() << ", typed into another note"
                << About(journals, marker);
    }
    // Only for these ids does a saved text count as found when it is in the archive alone.
    QSet<QString> deleted;
    for (const Journal& journal : journals) deleted += journal.Deleted();
    // A deleted note's text is in the archive.
    auto archived = [&](const QString& id) {
        // Gathers from every archive folder that starts with the id and an underscore, as there
        // may be more than one. Without an archive the listing is empty, and so is the result.
        QSet<QString> markers;
        for (const QString& entry : QDir(folder.dir.file("deleted")).entryList({id + "_*"}, QDir::Dirs))
            markers += Markers(folder.dir.file("deleted/" + entry + "/start.kvl"));
        return markers;
    };
    // A conflict note either copy's driver deleted took the other version's
    // text into the archive with it (its folder is named after its caption).
    QSet<QString> inDeletedConflicts;
    for (const QString& entry : QDir(folder.dir.file("deleted")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry.contains(QStringLiteral("(конфликт")))
            inDeletedConflicts += Markers(folder.dir.file("deleted/" + entry + "/start.kvl"));
    int saved = 0;
    for (const Journal& journal : journals) {
        for (const QStringList& line : journal.lines) {
            const QString kind = line.value(0), id = line.value(1), marker = line.value(2);
            // Such text fails at once, wherever it may be now; the search below is for "saved"
            // lines.
            if (kind == QLatin1String("dropped") || kind == QLatin1String("unsaved"))
                ADD_FAILURE() << "typed and never written (" << kind.toStdString() << "): " << marker.toStdString()
                              << About(journals, marker);
            if (kind != QLatin1String("saved")) continue;
            ++saved;
            // Looks in the note itself, the conflict notes, the deleted conflict notes and, if
            // some copy deleted the note, its archive. Conflict texts are searched by marker
            // alone, as they lie under other ids. Every save is checked, not just the last, so
            // this relies on later typing leaving earlier markers in place.
            const bool found = inNote.value(id).contains(marker) || inConflicts.contains(marker) ||
                               inDeletedConflicts.contains(marker) || (deleted.contains(id) && archived(id).contains(marker));
            EXPECT_TRUE(found) << journal.copy.toStdString() << " saved " << marker.toStdString()
                               << ", which no note and no conflict note holds" << About(journals, marker);
        }
    }

    // ---- the folder as korvel-cli check sees it
    QProcess check;
    check.start(KORVEL_CLI, {"check", "--dir", folder.dir.path()});
    // Also false when the program could not be started, so an empty report is not taken for a good
    // one in that case.
    ASSERT_TRUE(check.waitForFinished(60000));
    const QString report = QString::fromUtf8(check.readAllStandardOutput());
    for (const QString& line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Report lines are split by tabs: the first field is the kind, and the second is handed to
        // About to find the matching journal lines. Other kinds than these three are printed but
        // do not fail the test.
        const QString kind = line.section(QLatin1Char('\t'), 0, 0);
        std::cout << "korvel-cli check: " << line.toStdString() << std::endl;
        EXPECT_FALSE(kind == QLatin1String("orphan") || kind == QLatin1String("missing") || kind == QLatin1String("duplicate"))
            << line.toStdString() << About(journals, line.section(QLatin1Char('\t'), 1, 1));
    }

    // ---- what was done, for the run log
    for (const Journal& journal : journals) {
        // Typed texts are left out of the sum, since those that reach the disk are counted as
        // saved: 3 created, 1 deleted, 2 renamed, 1 moved, 6 typed and 5 saved make 12 changes.
        const int changes = journal.Count("created") + journal.Count("deleted") + journal.Count("renamed") +
                            journal.Count("moved") + journal.Count("saved");
        std::cout << "copy " << journal.copy.toStdString() << ": " << changes << " changes (" << journal.Count("created")
                  << " created, " << journal.Count("deleted") << " deleted, " << journal.Count("renamed") << " renamed, "
                  << journal.Count("moved") << " moved, " << journal.Count("typed") << " texts typed, "
                  << journal.Count("saved") << " saved)" << std::endl;
        for (const QString& line : journal.raw)
            if (line.contains(QStringLiteral("\tdialog\t")) || line.contains(QStringLiteral("-failed\t")) ||
                line.contains(QStringLiteral("\tdelete-")))
                std::cout << "  " << line.toStdString() << std::endl;
    }
    // KORVEL_TWO_COPIES_KEEP=DIR keeps the folder and the journals of a
    // failed run there, to be looked at.
    const QString keep = qEnvironmentVariable("KORVEL_TWO_COPIES_KEEP");
    // Done here, while the copies still exist: their temporary folders are removed with them when
    // the test returns.
    if (HasFailure() && !keep.isEmpty()) {
        QDir().mkpath(keep);
        QStringList sources{folder.dir.path()};
        for (auto& copy : copies) {
            // QFile::copy does not overwrite, so the target folder should hold no journals or
            // outputs of an earlier run.
            QFile::copy(copy->journal, keep + "/journal-" + copy->name + ".txt");
            QFile::copy(copy->machine.path() + "/output.txt", keep + "/output-" + copy->name + ".txt");
        }
        // The -a option copies the whole folder and keeps file times and permissions for the later
        // look.
        QProcess::execute("cp", {"-a", folder.dir.path(), keep + "/data"});
        std::cout << "kept in " << keep.toStdString() << std::endl;
    }
    std::cout << "kept: " << tree.count() << " nodes (" << kept.size() << " made or there at the start and not deleted), "
              << conflicts << " conflict notes; " << saved << " saved texts checked" << std::endl;
}

}  // namespace
}  // namespace korvel
