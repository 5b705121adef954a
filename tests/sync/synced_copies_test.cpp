// Two machines, each with its own copy of one data folder, kept in step by
// two real Syncthing instances on loopback; a copy of the window program
// (korvel_copy_driver: the program's own run making random changes through
// its window) works on each folder at the same time for over two minutes,
// typing into the same notes and into notes the other side deletes. Then
// both stop, the engines settle, and each machine's program runs once more
// on the last state, one after the other as a user going from one machine
// to the other would. Nothing either side kept may be lost, the two folders
// must end equal, and korvel-cli check must find nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <iostream>
#include <memory>
#include <random>
#include <vector>

#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "catalogue/note_id_maker.h"
#include "notes/note_plain_text.h"
#include "platform/code_page.h"
#include "support/test_seed.h"
#include "support/copy_journal.h"
#include "support/file_state.h"
#include "support/qt_print.h"
#include "sync/syncthing_pair.h"

namespace korvel {
namespace {

// How long each copy makes changes: two minutes, more when
// KORVEL_SYNCED_COPIES_SECONDS asks for it.
int Seconds() { return std::max(120, qEnvironmentVariableIntValue("KORVEL_SYNCED_COPIES_SECONDS")); }
// The last round: long enough for two change-watch ticks (20 s apart).
constexpr int kLastRoundSeconds = 45;

// The program file in each data folder is the machine's own, not synced.
const QString kProgram = QStringLiteral("korvel");

using Journal = test::CopyJournal;
using test::About;
using test::MarkerNote;
using test::Markers;

// Every file of a data folder by relative path, with its bytes: the
// machine's own files (the program, the engine's marker and ignore list,
// and the engine's temporaries, which it keeps a day after a pull that
// failed to resume it) left out.
QMap<QString, QByteArray> Files(const QString& root) {
    static const QRegularExpression temporary(QStringLiteral("(^|/)\\.syncthing\\.[^/]*\\.tmp$"));
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        if (relative == kProgram || relative == QLatin1String(".stignore") ||
            relative.startsWith(QLatin1String(".stfolder")) || temporary.match(relative).hasMatch())
            continue;
        files.insert(relative, test::Bytes(it.filePath()));
    }
    return files;
}

// The conflict copies a sync tool left: Syncthing's names.
QStringList ConflictCopies(const QMap<QString, QByteArray>& files) {
    static const QRegularExpression name(QStringLiteral("\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]{7}(\\.[^/]*)?$"));
    QStringList found;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (name.match(it.key()).hasMatch()) found << it.key();
    return found;
}

// One machine: its data folder (a copy of one catalogue, with the program
// file beside it) and folders of its own for home, settings, cache and
// runtime, kept across its program's runs.
struct Machine {
    explicit Machine(const QString& name) : name(name) {
        for (const char* sub : {"/home", "/config", "/cache", "/data", "/run"}) QDir().mkpath(own.path() + sub);
        QFile::setPermissions(own.path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString data() const { return folder.path(); }

    // Starts the program; the journal is journal-<run>.txt.
    void Start(const QString& run, quint32 seed, int seconds, const QString& mode) {
        const QString root = own.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root + "/home");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        journal = root + "/journal-" + run + ".txt";
        output = root + "/output-" + run + ".txt";
        process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setStandardOutputFile(output);
        process->setStandardErrorFile(output, QIODevice::Append);
        QStringList args{name, QString::number(seed), QString::number(seconds), journal};
        if (!mode.isEmpty()) args << mode;
        process->start(data() + "/" + kProgram, args);
    }
    // Waits for the run's end; its journal, a failure added when it did not
    // end well.
    Journal Finish(int seconds) {
        const std::string what = name.toStdString() + " (" + QFileInfo(journal).baseName().toStdString() + ")";
        if (!process->waitForFinished(seconds * 1000)) {
            process->kill();
            process->waitForFinished(5000);
            ADD_FAILURE() << what << " did not end";
        }
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit) << what;
        EXPECT_EQ(process->exitCode(), 0) << what << " ended badly; its output:\n"
                                          << test::Bytes(output).right(4000).toStdString();
        Journal read = Journal::Read(name, journal);
        EXPECT_FALSE(read.lines.empty()) << what << " journaled nothing";
        EXPECT_EQ(read.lines.empty() ? QStringList() : read.lines.back(), (QStringList{"exit", "0"})) << what;
        return read;
    }

    QString name;
    QTemporaryDir folder;
    QTemporaryDir own;
    std::unique_ptr<QProcess> process;
    QString journal, output;
};

// The catalogue both machines start from: a few notes, which both copies
// type into.
QStringList WriteCatalogue(const QString& root) {
    const QStringList captions{"Общие", "\tПлан", "\tВстречи", "Дом", "\tСписок"};
    QStringList ids;
    QByteArray tre, idLines, ims;
    for (int i = 0; i < captions.size(); ++i) {
        const QString id = NoteIdFromText(QStringLiteral("synced copies %1").arg(i));
        ids << id;
        tre += CodePage::ansi().encode(captions[i]) + "\r\n";
        idLines += id.toLatin1() + "\r\n";
        ims += QByteArray::number(i + 1) + "\r\n";
        QDir().mkpath(root + "/base/" + id);
        test::WriteRaw(root + "/base/" + id + "/start.kvl", CodePage::ansi().encode(QStringLiteral("Заметка %1\r\n").arg(i)));
        test::WriteRaw(root + "/base/" + id + "/setup.kvl",
                       "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    }
    test::WriteRaw(root + "/test.tre", tre);
    test::WriteRaw(root + "/test.ids", idLines);
    test::WriteRaw(root + "/test.ims", ims);
    return ids;
}

TEST(SyncedCopies, TwoMachinesOnSyncedCopiesOfOneFolderLoseNothingAndEndEqual) {
    QElapsedTimer clock;
    clock.start();
    const int seconds = Seconds();
    const quint32 seed = test::TestSeed("KORVEL_SYNCED_COPIES_SEED");
    std::cout << "synced copies: " << seconds << " s, seeds " << seed << " and " << seed + 1 << std::endl;

    Machine a("A"), b("B");
    const QStringList startNotes = WriteCatalogue(a.data());
    WriteCatalogue(b.data());
    for (Machine* machine : {&a, &b}) {
        ASSERT_TRUE(QFile::copy(KORVEL_COPY_DRIVER, machine->data() + "/" + kProgram));
        ASSERT_TRUE(test::WriteRaw(machine->data() + "/.stignore", "/" + kProgram.toUtf8() + "\n"));
    }
    ASSERT_EQ(Files(a.data()), Files(b.data()));

    test::SyncthingPair pair;
    switch (pair.Start(a.data(), b.data())) {
    case test::SyncthingPair::Started::CannotStart: GTEST_SKIP() << pair.output();
    case test::SyncthingPair::Started::Failed: FAIL() << pair.output() << "\n" << pair.logs();
    case test::SyncthingPair::Started::Yes: break;
    }
    ASSERT_TRUE(pair.Settle()) << pair.output() << "\n" << pair.logs();

    // ---- both at work at once
    a.Start("changes", seed, seconds, "edit-others");
    b.Start("changes", seed + 1, seconds, "edit-others");
    std::vector<Journal> journals;
    journals.push_back(a.Finish(seconds + 90));
    journals.push_back(b.Finish(seconds + 90));
    ASSERT_TRUE(pair.Settle(120)) << pair.output() << "\n" << pair.logs();
    const QStringList conflictsDelivered = ConflictCopies(Files(a.data()));
    std::cout << "after the changes, in step at " << clock.elapsed() / 1000 << " s: " << conflictsDelivered.size()
              << " conflict copies" << std::endl;
    for (const QString& name : conflictsDelivered) std::cout << "  " << name.toStdString() << std::endl;
    // Both write the catalogue every few seconds: a run without one
    // conflict copy tested nothing of them.
    EXPECT_FALSE(conflictsDelivered.isEmpty()) << "no file was changed on both machines at once";

    // ---- the last round: A's program, then B's, each on the last state
    for (Machine* machine : {&a, &b}) {
        machine->Start("last", seed + 2, kLastRoundSeconds, "idle");
        journals.push_back(machine->Finish(kLastRoundSeconds + 60));
        ASSERT_TRUE(pair.Settle(120)) << pair.output() << "\n" << pair.logs();
    }
    EXPECT_TRUE(pair.Stop()) << pair.output();

    // ---- the two folders: equal, every conflict copy taken in
    const QMap<QString, QByteArray> filesA = Files(a.data()), filesB = Files(b.data());
    for (auto it = filesA.cbegin(); it != filesA.cend(); ++it)
        EXPECT_TRUE(it.value() == filesB.value(it.key(), "<missing>")) << it.key().toStdString() << " differs on B";
    for (const QString& name : filesB.keys())
        EXPECT_TRUE(filesA.contains(name)) << name.toStdString() << " is on B only";
    for (const QString& name : ConflictCopies(filesA))
        EXPECT_TRUE(name.startsWith(QLatin1String("deleted/"))) << "a conflict copy not taken in: " << name.toStdString();

    // ---- the tree: every node made and not deleted on either side, once,
    // with its folder, on both machines
    QSet<QString> kept(startNotes.begin(), startNotes.end());
    QSet<QString> deleted;
    for (const Journal& journal : journals) {
        kept += journal.Kept();
        deleted += journal.Ids("deleted", true);
    }
    QHash<QString, QString> captions;  // of A's tree, by NoteId
    int conflictNotes = 0;
    for (Machine* machine : {&a, &b}) {
        const std::string where = machine->name.toStdString() + ": ";
        CatalogueTree tree;
        const CatalogueLoad load = BuildCatalogue(tree, ReadCatalogueSnapshot(CatalogueFiles::In(machine->data() + "/")));
        EXPECT_TRUE(load.complete()) << where << load.damage.toStdString();
        EXPECT_TRUE(load.missingIdMessages.isEmpty()) << where << load.missingIdMessages.join('\n').toStdString();
        QSet<QString> ids;
        tree.forEach([&](const CatalogueNode& node) {
            EXPECT_TRUE(IsValidNoteId(node.noteId)) << where << "a node without a NoteId: " << node.caption.toStdString();
            EXPECT_FALSE(ids.contains(node.noteId)) << where << "two nodes name " << node.noteId.toStdString()
                                                    << About(journals, node.noteId);
            ids << node.noteId;
            EXPECT_TRUE(QFileInfo(machine->data() + "/base/" + node.noteId).isDir())
                << where << "the folder of " << node.noteId.toStdString() << " (" << node.caption.toStdString()
                << ") is gone" << About(journals, node.noteId);
            if (machine == &a) {
                captions.insert(node.noteId, node.caption);
                conflictNotes += node.caption.contains(QStringLiteral("(конфликт"));
            }
        });
        for (const QString& id : kept)
            EXPECT_TRUE(ids.contains(id)) << where << "the node " << id.toStdString() << " is lost" << About(journals, id);
    }

    // ---- the texts: every saved one in its note, a conflict note, or the
    // archive of its deleted note
    QHash<QString, QSet<QString>> inNote;
    QSet<QString> inConflicts;
    for (auto it = captions.cbegin(); it != captions.cend(); ++it) {
        const QSet<QString> markers = Markers(a.data() + "/base/" + it.key() + "/start.kvl");
        if (it.value().contains(QStringLiteral("(конфликт"))) {
            inConflicts += markers;
            continue;
        }
        inNote[it.key()] = markers;
        for (const QString& marker : markers)
            EXPECT_EQ(MarkerNote(marker), it.key()) << "the note " << it.key().toStdString() << " holds "
                                                    << marker.toStdString() << ", typed into another note"
                                                    << About(journals, marker);
    }
    auto archived = [&](const QString& id) {
        QSet<QString> markers;
        for (const QString& entry : QDir(a.data() + "/deleted").entryList({id + "_*"}, QDir::Dirs))
            markers += Markers(a.data() + "/deleted/" + entry + "/start.kvl");
        return markers;
    };
    // A conflict note either copy's driver deleted took the other version's
    // text into the archive with it (its folder is named after its caption).
    QSet<QString> inDeletedConflicts;
    for (const QString& entry : QDir(a.data() + "/deleted").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (entry.contains(QStringLiteral("(конфликт")))
            inDeletedConflicts += Markers(a.data() + "/deleted/" + entry + "/start.kvl");
    int saved = 0;
    for (const Journal& journal : journals) {
        for (const QStringList& line : journal.lines) {
            const QString kind = line.value(0), id = line.value(1), marker = line.value(2);
            if (kind == QLatin1String("dropped") || kind == QLatin1String("unsaved"))
                ADD_FAILURE() << journal.copy.toStdString() << " typed and never wrote (" << kind.toStdString()
                              << "): " << marker.toStdString() << About(journals, marker);
            if (kind != QLatin1String("saved")) continue;
            ++saved;
            const bool found = inNote.value(id).contains(marker) || inConflicts.contains(marker) ||
                               inDeletedConflicts.contains(marker) || (deleted.contains(id) && archived(id).contains(marker));
            EXPECT_TRUE(found) << journal.copy.toStdString() << " saved " << marker.toStdString()
                               << ", which no note and no conflict note holds" << About(journals, marker);
        }
    }

    // ---- korvel-cli check on each folder: nothing to report
    for (Machine* machine : {&a, &b}) {
        QProcess check;
        check.start(KORVEL_CLI, {"check", "--dir", machine->data()});
        ASSERT_TRUE(check.waitForFinished(60000));
        const QString report = QString::fromUtf8(check.readAllStandardOutput()).trimmed();
        EXPECT_EQ(check.exitCode(), 0) << machine->name.toStdString() << ": korvel-cli check reports\n"
                                       << report.toStdString() << check.readAllStandardError().toStdString();
    }

    // ---- what was done, for the run log
    // Notes one side deleted and the other typed into.
    int deletedAndEdited = 0;
    for (const Journal& deleter : journals)
        for (const Journal& editor : journals)
            if (deleter.copy != editor.copy) deletedAndEdited += (deleter.Ids("deleted", true) & editor.Ids("saved")).size();
    for (const Journal& journal : journals) {
        const int changes = journal.Count("created") + journal.Count("deleted") + journal.Count("renamed") +
                            journal.Count("moved") + journal.Count("saved");
        if (changes == 0) continue;
        std::cout << "copy " << journal.copy.toStdString() << ": " << changes << " changes (" << journal.Count("created")
                  << " created, " << journal.Count("deleted") << " deleted, " << journal.Count("renamed") << " renamed, "
                  << journal.Count("moved") << " moved, " << journal.Count("typed") << " texts typed, "
                  << journal.Count("saved") << " saved)" << std::endl;
    }
    for (const Journal& journal : journals)
        for (const QString& line : journal.raw)
            if (line.contains(QStringLiteral("\tdialog\t")) || line.contains(QStringLiteral("-failed\t")) ||
                line.contains(QStringLiteral("\tnotice\t")))
                std::cout << "  " << line.toStdString() << std::endl;
    std::cout << "synced copies: " << conflictsDelivered.size() << " conflict copies delivered, " << conflictNotes
              << " conflict notes, " << deletedAndEdited << " notes deleted on one side and typed into on the other; "
              << captions.size() << " nodes (" << kept.size() << " made or there at the start and not deleted); "
              << saved << " saved texts checked; " << clock.elapsed() / 1000 << " s" << std::endl;

    // KORVEL_SYNCED_COPIES_KEEP=DIR keeps both folders and the journals of a
    // failed run there.
    const QString keep = qEnvironmentVariable("KORVEL_SYNCED_COPIES_KEEP");
    if (HasFailure() && !keep.isEmpty()) {
        for (Machine* machine : {&a, &b}) {
            QDir().mkpath(keep + "/" + machine->name);
            QProcess::execute("cp", {"-a", machine->data(), keep + "/" + machine->name + "/data"});
            QProcess::execute("sh", {"-c", "cp \"$0\"/journal-*.txt \"$0\"/output-*.txt \"$1\"", machine->own.path(),
                                     keep + "/" + machine->name});
        }
        std::cout << "kept in " << keep.toStdString() << std::endl;
    }
}

}  // namespace
}  // namespace korvel
