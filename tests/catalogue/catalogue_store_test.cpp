/*
 * Checks the catalogue store by loading text and files into a CatalogueTree, saving trees to
 * test.tre, test.ids, test.ims and test.sum, and comparing the bytes or the reloaded tree.
 * LoadTreeText creates the nodes from indented captions; AttachNodeData has to come after it,
 * because it pairs the lines of the id and icon files with existing nodes by absolute index.
 * ReadCatalogueSnapshot followed by BuildCatalogue reaches the same result through one snapshot of
 * the files. Tests that use the disk make their own temporary directory or small file system, so
 * they can run in any order. The last two tests, on note ids and file times, use no files.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <vector>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>

#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// "caption@depth" for every node in absolute order.
QStringList Shape(const CatalogueTree& tree) {
    QStringList out;
    // The root is not visited, so an empty tree gives an empty list and top-level nodes show as
    // "@0".
    tree.forEach([&](const CatalogueNode& n) { out << QStringLiteral("%1@%2").arg(n.caption).arg(n.depth()); });
    return out;
}

TEST(LoadTreeText, LevelsFollowLeadingTabsAndSpaces) {
    struct Case {
        const char* name;
        QByteArray tre;
        QStringList shape;
    };
    // Level is the count of leading TABs or spaces, with two exceptions shown here. The first line
    // is forced to level 0, so after "\t\tA" the line "\tB" is a plain child at level 1. An empty
    // line between others makes a node, while the line break that ends the last line does not; "
    // C" without one is still read.
    const Case cases[] = {
        {"siblings, children and climbing back", "A\r\n\tB\r\n\t\tC\r\n\tD\r\nE\r\n", {"A@0", "B@1", "C@2", "D@1", "E@0"}},
        {"climb several levels", "A\r\n\tB\r\n\t\tC\r\n\t\t\tD\r\n\tE\r\n", {"A@0", "B@1", "C@2", "D@3", "E@1"}},
        {"first line is top level whatever its level", "\t\tA\r\n\tB\r\n", {"A@0", "B@1"}},
        {"spaces count as levels", "A\n B\n  C", {"A@0", "B@1", "C@2"}},
        {"blank line is a top-level node with no caption", "A\r\n\r\nB\r\n", {"A@0", "@0", "B@0"}},
        {"empty file, empty tree", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueTree tree;
        LoadTreeText(tree, c.tre);
        EXPECT_EQ(Shape(tree), c.shape);
        // Compared apart from the shape, so that the tree's own count cannot drift from what a
        // walk finds; neither includes the root.
        EXPECT_EQ(tree.count(), c.shape.size());
    }
}

TEST(LoadTreeText, LineTwoLevelsDeeperStopsTheLoad) {
    CatalogueTree tree;
    try {
        // A is at level 0 and B has two TABs, so B would have no parent at level 1. Going down is
        // limited to one level per line, while climbing back may skip several.
        LoadTreeText(tree, QByteArray("A\r\n\t\tB\r\nC\r\n"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("2"));
        EXPECT_TRUE(e.message().contains("B"));
    }
    // The failed load does not roll back: A stays, and C after the bad line is not read. A caller
    // that catches the error is left with a partial tree.
    EXPECT_EQ(Shape(tree), QStringList{"A@0"});
}

TEST(AttachNodeData, MissingAndExtraCompanionLines) {
    test::TempProgramDir dir;
    CatalogueTree tree;
    LoadTreeText(tree, QByteArray("A\r\n\tB\r\nC\r\n"));
    dir.write("test.ids", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n");
    dir.write("test.ims", "7\r\nx\r\n3\r\n9\r\n");
    // The two files fail differently. Only one id line exists for three nodes, so B and C get an
    // empty id and one message each. The icon file has four lines: "x" becomes 0 and the surplus
    // "9" is dropped, both without a message.
    const QStringList messages = AttachNodeData(tree, dir.file("test.ids"), dir.file("test.ims"));
    EXPECT_EQ(messages, (QStringList{QString::fromUtf8("Ошибка загрузки позиции B"),
                                     QString::fromUtf8("Ошибка загрузки позиции C")}));
    EXPECT_EQ(tree.nodeAt(0)->noteId, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_TRUE(tree.nodeAt(1)->noteId.isEmpty());
    EXPECT_EQ(tree.nodeAt(0)->icon, 7);
    EXPECT_EQ(tree.nodeAt(1)->icon, 0);  // "x" is not a number
    EXPECT_EQ(tree.nodeAt(2)->icon, 3);

    // Fewer icon lines than nodes: the rest get icon 0, without a message.
    dir.write("test.ids", "1\r\n2\r\n3\r\n4\r\n");
    dir.write("test.ims", "5\r\n");
    EXPECT_TRUE(AttachNodeData(tree, dir.file("test.ids"), dir.file("test.ims")).isEmpty());
    // Node 2 held icon 3 after the first call, so 0 shows that a second call on the same tree
    // overwrites old values and does not keep them where lines are lacking.
    EXPECT_EQ(tree.nodeAt(2)->icon, 0);
    EXPECT_EQ(tree.nodeAt(2)->noteId, "3");

    // An icon file that exists but is empty is accepted like any short one, so the error expected
    // below can come only from the removed id file.
    dir.write("test.ims", "");
    QFile::remove(dir.file("test.ids"));
    EXPECT_THROW(AttachNodeData(tree, dir.file("test.ids"), dir.file("test.ims")), Error);
}

TEST(SaveCatalogue, SaveThenLoadGivesTheSameTree) {
    test::TempProgramDir dir;
    CatalogueTree tree;
    CatalogueNode* a = tree.append(tree.root(), QString::fromUtf8("Работа"), 4, "0123456789abcdef0123456789abcdef");
    CatalogueNode* b = tree.append(*a, "Plans", 44, "fedcba9876543210fedcba9876543210");
    tree.append(*b, QString::fromUtf8("Глубже"), 1, "00000000000000000000000000000001");
    tree.append(tree.root(), "Home", 0, "00000000000000000000000000000002");
    const CatalogueFiles files = CatalogueFiles::In(dir.path());
    SaveCatalogue(tree, files);
    // Depth is written as one TAB per level, and the last line also ends in CR LF. Cyrillic takes
    // one byte per letter in Windows-1251, with no byte order mark: six bytes for the first
    // caption.
    EXPECT_EQ(dir.read("test.tre"), QByteArray("\xd0\xe0\xe1\xee\xf2\xe0\r\n\tPlans\r\n\t\t\xc3\xeb\xf3\xe1\xe6\xe5\r\nHome\r\n"));

    CatalogueTree back;
    LoadTreeText(back, files.tre);
    EXPECT_TRUE(AttachNodeData(back, files.ids, files.ims).isEmpty());
    EXPECT_EQ(Shape(back), Shape(tree));
    for (int i = 0; i < tree.count(); ++i) {
        EXPECT_EQ(back.nodeAt(i)->noteId, tree.nodeAt(i)->noteId);
        EXPECT_EQ(back.nodeAt(i)->icon, tree.nodeAt(i)->icon);
    }
}

TEST(SaveCatalogue, CaptionsThatCannotSurvive) {
    test::TempProgramDir dir;
    CatalogueTree tree;
    tree.append(tree.root(), QString::fromUtf8("中 é"), 0, "1");
    tree.append(tree.root(), " lead", 0, "2");
    // CR and LF each turn into one space, which is why the expected caption has two spaces between
    // the words.
    tree.append(tree.root(), "two\r\nlines", 0, "3");
    CatalogueNode* parent = tree.append(tree.root(), "last", 0, "4");
    // Left as it is, this caption would follow one TAB of depth with three more blanks, giving
    // level 4 straight after a level 0 line, and the load would throw.
    tree.append(*parent, "\t \tchild", 0, "5");
    const CatalogueFiles files = CatalogueFiles::In(dir.path());
    SaveCatalogue(tree, files);
    CatalogueTree back;
    LoadTreeText(back, files.tre);
    AttachNodeData(back, files.ids, files.ims);
    // Leading blanks and TABs are never written (they would read as levels
    // and break the load); characters the code page lacks are kept (the file
    // turns UTF-8); a line break never shifts the later nodes.
    EXPECT_EQ(Shape(back), (QStringList{QString::fromUtf8("中 é@0"), "lead@0", "two  lines@0", "last@0", "child@1"}));
    EXPECT_EQ(back.nodeAt(3)->noteId, "4");
    EXPECT_EQ(back.nodeAt(4)->noteId, "5");
}

TEST(SaveCatalogue, TheTreeFileIsUtf8OnlyWhenACaptionNeedsIt) {
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        QByteArray readFrom;  // the test.tre the tree was loaded from; empty: a new tree
        QString caption;      // given to the second node before the save
        QByteArray written;   // the whole test.tre written
    };
    const QString mixed = QString::fromUtf8("✓ 漢字 café");
    // The UTF-16 literals need the explicit length of 16, two bytes of mark and seven two-byte
    // characters, because a QByteArray made from a plain C string ends at the first zero byte. The
    // mark is a separate literal since "A" or "C" directly after \xFE would be read as more hex
    // digits.
    const Case cases[] = {
        {"code page captions stay ANSI for older copies", {}, QString::fromUtf8("Дом"), "A\r\n\t\xc4\xee\xec\r\n"},
        {"a caption the code page lacks", {}, mixed, bom + "A\r\n\t" + mixed.toUtf8() + "\r\n"},
        {"outside the 16-bit range", {}, QString::fromUtf8("𝄞"), bom + "A\r\n\t\xF0\x9D\x84\x9E\r\n"},
        {"a UTF-8 file stays UTF-8", bom + "A\r\n\tB\r\n", "Plain", bom + "A\r\n\tPlain\r\n"},
        {"a UTF-16 file stays UTF-16", QByteArray("\xFF\xFE" "A\0\r\0\n\0\t\0B\0\r\0\n\0", 16), "C",
         QByteArray("\xFF\xFE" "A\0\r\0\n\0\t\0C\0\r\0\n\0", 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir dir;
        const CatalogueFiles files = CatalogueFiles::In(dir.path());
        CatalogueTree tree;
        if (c.readFrom.isEmpty()) {
            // Builds the same two nodes as the file branch, with ids 0 and 1 and icons 0 and 7, so
            // the checks after the save hold for both. The caption of the child is filled in
            // below.
            tree.append(*tree.append(tree.root(), "A", 0, "0"), QString(), 7, "1");
        } else {
            dir.write("test.tre", c.readFrom);
            dir.write("test.ids", "0\r\n1\r\n");
            dir.write("test.ims", "0\r\n7\r\n");
            LoadTreeText(tree, files.tre);
            AttachNodeData(tree, files.ids, files.ims);
        }
        // The encoding found at load stays with the tree and takes part in the choice at save:
        // "Plain" would fit the code page, yet a tree read from UTF-8 is written with its mark
        // again.
        tree.nodeAt(1)->caption = c.caption;
        SaveCatalogue(tree, files);
        EXPECT_EQ(dir.read("test.tre"), c.written);
        // NoteIds and icons are ASCII: their files stay as older copies write them.
        EXPECT_EQ(dir.read("test.ids"), "0\r\n1\r\n");
        EXPECT_EQ(dir.read("test.ims"), "0\r\n7\r\n");

        CatalogueTree back;
        // Must be fatal: nodeAt gives nullptr for an index the tree lacks, and the lines below
        // dereference nodeAt(1).
        ASSERT_TRUE(BuildCatalogue(back, ReadCatalogueSnapshot(files)).complete());
        EXPECT_EQ(Shape(back), (QStringList{"A@0", c.caption + "@1"}));
        EXPECT_EQ(back.nodeAt(1)->noteId, "1");
        EXPECT_EQ(back.nodeAt(1)->icon, 7);
    }
}

// A caption that turns the tree file into UTF-8 makes it longer: on a full
// disk the old set stays whole.
TEST(SaveCatalogue, AUtf8TreeThatDoesNotFitLeavesTheOldFiles) {
    test::SmallTmpfs disk;
    // Without the mounted small file system there is no full disk to test on, so the test is
    // skipped, not failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    const CatalogueFiles files = CatalogueFiles::In(disk.path());
    CatalogueTree tree;
    for (int i = 0; i < 40; ++i) tree.append(tree.root(), QString::fromUtf8("Дом %1").arg(i), 0, QString::number(i));
    SaveCatalogue(tree, files);
    const QByteArray old[] = {ReadWholeFile(files.tre), ReadWholeFile(files.ids), ReadWholeFile(files.ims)};
    // If filling the disk fails the test has to end here, because a save that still finds room
    // would not throw and the checks below would mean nothing.
    ASSERT_NO_FATAL_FAILURE(disk.Fill());
    // The nodes are changed in place, so the next save has to write these longer captions over the
    // set saved above.
    tree.forEach([](CatalogueNode& n) { n.caption += QString::fromUtf8(" ✓ 漢字 café"); });
    EXPECT_THROW(SaveCatalogue(tree, files), Error);
    EXPECT_EQ(ReadWholeFile(files.tre), old[0]);
    EXPECT_EQ(ReadWholeFile(files.ids), old[1]);
    EXPECT_EQ(ReadWholeFile(files.ims), old[2]);
    // A failed save must not leave the pending file behind either.
    EXPECT_FALSE(QFileInfo::exists(files.pending));
}

TEST(SaveCatalogue, EmptyTreeGivesThreeEmptyFiles) {
    test::TempProgramDir dir;
    CatalogueTree tree;
    // Empty files differ from absent ones: AttachNodeData throws when the id file is missing, so a
    // set without nodes still needs its files on disk.
    SaveCatalogue(tree, CatalogueFiles::In(dir.path()));
    for (const char* f : {"test.tre", "test.ids", "test.ims"}) {
        EXPECT_TRUE(QFile::exists(dir.file(f)));
        EXPECT_TRUE(dir.read(f).isEmpty());
    }
}

TEST(SaveCatalogue, CompanionFilesKeepTheirByteOrderMark) {
    test::TempProgramDir dir;
    dir.write("test.tre", "A\r\n");
    // The literal is split after the mark because a, b and c are hex digits and would otherwise be
    // taken into the last escape.
    dir.write("test.ids", "\xEF\xBB\xBF" "abc\r\n");
    dir.write("test.ims", "2\r\n");
    CatalogueTree tree;
    LoadTreeText(tree, dir.file("test.tre"));
    AttachNodeData(tree, dir.file("test.ids"), dir.file("test.ims"));
    SaveCatalogue(tree, CatalogueFiles::In(dir.path()));
    EXPECT_EQ(dir.read("test.ids"), QByteArray("\xEF\xBB\xBF" "abc\r\n"));
    // The encoding is kept per file: the mark on test.ids does not spread to test.ims.
    EXPECT_EQ(dir.read("test.ims"), QByteArray("2\r\n"));
}

// The keeper takes what the save says it wrote as the base of its next
// merge, and its hash as the set the next save starts from: both must be
// the files on disk exactly, whatever the captions, icons and encodings.
TEST(SaveCatalogue, WhatItSaysItWroteIsWhatIsOnDisk) {
    struct Case {
        const char* name;
        TextEncoding ids, ims;
        QStringList captions;  // each one level below the one before when it starts with ">"
        int icon;
    };
    const Case cases[] = {
        {"ANSI throughout", TextEncoding::Ansi, TextEncoding::Ansi, {"Дом", ">Работа", ">>Глубже", "Home"}, 44},
        {"captions that must change", TextEncoding::Ansi, TextEncoding::Ansi, {" lead", ">two\r\nlines", ">>\t\tchild", QStringLiteral("nul") + QChar(0) + "in"}, 0},
        {"a caption the code page lacks", TextEncoding::Ansi, TextEncoding::Ansi, {QString::fromUtf8("✓ 漢字"), "b"}, 3},
        {"companions in UTF-16 and UTF-8", TextEncoding::Utf16LE, TextEncoding::Utf8, {"a", ">b"}, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramDir dir;
        CatalogueTree tree;
        // Set by hand, since this tree is not loaded from files that would supply the encodings.
        tree.idsEncoding = c.ids;
        tree.imsEncoding = c.ims;
        // levels[d] is the parent for a node at depth d, with the root at 0. After "Дом",
        // ">Работа" and ">>Глубже" it holds the root and those three nodes; "Home" at depth 0 cuts
        // it back to the root. A caption may go only one level below the one before, otherwise
        // resize pads with null pointers and the append dereferences one.
        std::vector<CatalogueNode*> levels{&tree.root()};
        int n = 0;
        for (QString caption : c.captions) {
            int depth = 0;
            while (caption.startsWith('>')) caption.remove(0, 1), ++depth;
            levels.resize(size_t(depth) + 1);
            // Icon and id both depend on n, so swapped or shifted nodes show up in the comparison
            // at the end. For n = 1 the id is thirty-two ones; left(32) would trim a number of two
            // digits.
            levels.push_back(tree.append(*levels[size_t(depth)], caption, c.icon + n, QString::number(n).repeated(32).left(32)));
            ++n;
        }
        const CatalogueFiles files = CatalogueFiles::In(dir.path());
        SavedCatalogue saved;
        // The third argument names the set this save started from and comes back in the "from"
        // line of test.sum, checked below.
        SaveCatalogue(tree, files, "a base set", nullptr, &saved);

        const CatalogueSnapshot read = ReadCatalogueSnapshot(files);
        EXPECT_EQ(saved.snapshot.tre.bytes, read.tre.bytes);
        EXPECT_EQ(saved.snapshot.ids.bytes, read.ids.bytes);
        EXPECT_EQ(saved.snapshot.ims.bytes, read.ims.bytes);
        EXPECT_TRUE(saved.snapshot.tre.read && saved.snapshot.ids.read && saved.snapshot.ims.read);
        EXPECT_EQ(saved.setHash, CatalogueSetHash(read));
        // SnapshotOf gets only the tree, so this ties three results together: the bytes reported
        // by the save, those on disk and those worked out from the nodes.
        const CatalogueSnapshot expected = SnapshotOf(tree);
        EXPECT_EQ(saved.snapshot.tre.bytes, expected.tre.bytes);
        EXPECT_EQ(saved.snapshot.ids.bytes, expected.ids.bytes);
        EXPECT_EQ(saved.snapshot.ims.bytes, expected.ims.bytes);

        // test.sum names each file by its SHA-256, as any other tool computes it.
        QByteArray sum = "korvel catalogue sum 1\nnodes\t" + QByteArray::number(tree.count()) + "\n";
        // The order of the files is part of the format, as the whole of test.sum is compared. Each
        // line holds name, size in bytes and lower-case hex digest, parted by TABs.
        for (const char* name : {"test.tre", "test.ids", "test.ims"}) {
            const QByteArray bytes = dir.read(name);
            sum += QByteArray(name) + '\t' + QByteArray::number(bytes.size()) + '\t' +
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
        }
        EXPECT_EQ(dir.read("test.sum"), sum + "from\ta base set\n");
        // All files come from one save, so none may be reported as not matching test.sum.
        EXPECT_TRUE(CheckCatalogueSet(read).outOfStep.isEmpty());

        CatalogueTree back;
        EXPECT_TRUE(BuildCatalogue(back, read).complete());
        ASSERT_EQ(back.count(), tree.count());
        for (int i = 0; i < tree.count(); ++i) {
            EXPECT_EQ(back.nodeAt(i)->noteId, tree.nodeAt(i)->noteId);
            EXPECT_EQ(back.nodeAt(i)->icon, tree.nodeAt(i)->icon);
            EXPECT_EQ(back.nodeAt(i)->depth(), tree.nodeAt(i)->depth());
            // Compared through StoredCaption, because saving may alter a caption: " lead" comes
            // back as "lead", and the raw text would not match.
            EXPECT_EQ(back.nodeAt(i)->caption, StoredCaption(tree.nodeAt(i)->caption));
        }
    }
}

// Gives the modification time in nanoseconds, or -1 if the file cannot be examined. lstat looks at
// the entry itself and does not follow a symbolic link. Full precision matters, since times cut to
// milliseconds could look equal for files stamped one after another.
qint64 ModifiedNs(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return qint64(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

TEST(SaveCatalogue, TheFourFilesOfOneSaveShareOneModificationTime) {
    test::TempProgramDir dir;
    const CatalogueFiles files = CatalogueFiles::In(dir.path());
    CatalogueTree tree;
    tree.append(tree.root(), "A", 1, QString(32, '1'));
    // Files of different ages before: each save gives all four its own time.
    for (const QString& path : {files.tre, files.ids, files.ims, files.sum}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * (path.size() % 7 + 1)),
                                  QFileDevice::FileModificationTime));
    }
    QByteArray identity;
    for (int save = 0; save < 3; ++save) {
        SCOPED_TRACE(save);
        // Each round adds a node with a caption of 0, 1000 or 2000 characters, so every save
        // writes a larger tree file than the one before and a stale identity or time cannot pass
        // for a new one.
        tree.append(tree.root(), QString(save * 1000, 'x'), save, QString(32, QLatin1Char(char('a' + save))));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        SaveCatalogue(tree, files, {}, &identity);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const qint64 tre = ModifiedNs(files.tre);
        for (const QString& path : {files.ids, files.ims, files.sum}) EXPECT_EQ(ModifiedNs(path), tre) << path.toStdString();
        // The division cuts nanoseconds to the milliseconds of the two clock readings, so a file
        // stamped in the same millisecond as "before" still passes. It also catches missing files:
        // -1 for all four would satisfy the equality above, but gives 0 here.
        EXPECT_GE(tre / 1000000, before);
        EXPECT_LE(tre / 1000000, after);
        // The time was on the files before their renames: what the save
        // says it wrote is what stands.
        EXPECT_EQ(identity, CatalogueFilesIdentity(files));
    }
}

TEST(CatalogueTree, AbsoluteIndexWalksTheWholeTree) {
    CatalogueTree tree;
    LoadTreeText(tree, QByteArray("A\n\tB\n\t\tC\n\tD\nE\n\tF\n"));
    // Absolute order puts a parent before its children and a whole branch before the next sibling:
    // A 0, B 1, C 2, D 3, E 4, F 5.
    for (int i = 0; i < tree.count(); ++i) EXPECT_EQ(tree.absoluteIndexOf(tree.nodeAt(i)), i);
    EXPECT_EQ(tree.nodeAt(3)->caption, "D");
    // Six nodes end at index 5; an index outside the range gives nullptr, not an error.
    EXPECT_EQ(tree.nodeAt(6), nullptr);
    EXPECT_EQ(tree.nodeAt(-1), nullptr);
    // Removing a node takes its branch along, so six nodes become four and D moves from index 3 to
    // 1. Absolute indexes obtained before a removal must not be used after it.
    tree.remove(tree.nodeAt(1));  // B with C
    EXPECT_EQ(tree.count(), 4);
    EXPECT_EQ(tree.nodeAt(1)->caption, "D");
}

TEST(NoteId, OnlyThirtyTwoLowerCaseHexDigitsMakeAPath) {
    EXPECT_TRUE(IsValidNoteId(u"7b6b538caf740356740c04729eb2c87b"));
    // NoteFolder reports a bad id by an empty path, which callers have to test for. The list has
    // upper case, 31 and 33 digits, and a slash inside an id of exactly 32 characters, which a
    // check of length alone would let through.
    for (const char* bad : {"", "7BC8475EECF258F6958D71D4EBCB4B58", "../../../../etc/passwd0000000000000",
                            "7b6b538caf740356740c04729eb2c87", "7b6b538caf740356740c04729eb2c87b0", "7b6b538caf74035/740c04729eb2c87b"})
        EXPECT_TRUE(NoteFolder(bad).isEmpty()) << bad;
}

TEST(FileTimes, DifferOnlyByMoreThanTenWholeSeconds) {
    // The times are doubles counted in days, so one second is 1/86400.
    const double second = 1.0 / 86400.0;
    EXPECT_FALSE(FileTimesDiffer(45000.0, 45000.0 + 10 * second));
    // The fraction is dropped, not rounded: 10.9 seconds count as 10, which is still within the
    // limit.
    EXPECT_FALSE(FileTimesDiffer(45000.0, 45000.0 + 10.9 * second));
    // The later time comes first here, so the order of the arguments does not matter. Exactly 11
    // seconds would be a shaky case: near 45000 a double has steps of about 0.6 microseconds, and
    // a difference just under 11 would count as 10.
    EXPECT_TRUE(FileTimesDiffer(45000.0 + 12 * second, 45000.0));
}

}  // namespace
}  // namespace korvel
