// node.kvl, a note folder's own record of its node's place: read only from
// a real note folder and only when it names that folder's note, written only
// into a real note folder and only when its bytes change; and which records
// a save changes, told without looking at any file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/catalogue_store.h"
#include "catalogue/place_record.h"
#include "platform/error.h"
#include "support/fifo.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Checks place records in three steps: the bytes of one record in memory, then writing and reading
// through a scratch base/ folder, then which records differ between two trees. Expected bytes are
// spelled out by hand for the first round trip, so that test pins the format itself, while the
// file tests lean on the encoder. The baseline tests build their trees from indented lines and
// touch no disk. NoteIds are small numbers widened to 32 lower-case hex digits, so 5 becomes
// thirty-one zeros and a 5.
QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A byte order mark, then each line in UTF-8 ended by CRLF. Lines go in as given, so a test can
// also spell records the encoder would not write.
QByteArray RecordBytes(const QStringList& lines) {
    QByteArray bytes = "\xEF\xBB\xBF";
    for (const QString& line : lines) bytes += line.toUtf8() + "\r\n";
    return bytes;
}

TEST(PlaceRecord, WrittenAndReadBack) {
    // The aggregate is filled as note, caption, parent, sibling before, position, icon, while the
    // file puts the caption last. Position and icon differ, so swapping them would show.
    const PlaceRecord record{Id(5), U("Покупки ✓"), Id(1), Id(4), 3, 17};
    const QByteArray bytes = EncodePlaceRecord(record);
    EXPECT_EQ(bytes, RecordBytes({"note=" + Id(5), "parent=" + Id(1), "after=" + Id(4), "position=3", "icon=17",
                                  U("caption=Покупки ✓")}));
    EXPECT_EQ(ParsePlaceRecord(bytes, Id(5)), record);
    // The top level and a first child: no parent, no sibling before.
    const PlaceRecord top{Id(6), "", "", "", 0, 0};
    EXPECT_EQ(ParsePlaceRecord(EncodePlaceRecord(top), Id(6)), top);
}

TEST(PlaceRecord, WhatIsNotARecordOfThisNoteReadsAsNone) {
    // The hex digits of this number include letters, so toUpper() in a case below really changes
    // the string. With Id(5) it would change nothing.
    const QString own = Id(0xabcd5);
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<PlaceRecord> expected;
    };
    // A file that does not name this note, or is too long, gives nothing at all; a bad field in a
    // file that does name it costs only that field. The junk has an explicit length because it
    // begins with a NUL byte. The last case has no byte order mark and its caption bytes C4 EE EC
    // are not valid UTF-8, so they have to be read by the ANSI code page to give Дом.
    const Case cases[] = {
        {"copied from another note's folder", RecordBytes({"note=" + Id(6), "caption=x"}), std::nullopt},
        {"no note line", RecordBytes({"parent=" + Id(1), "caption=x"}), std::nullopt},
        {"a malformed NoteId of its own", RecordBytes({"note=" + own.toUpper(), "caption=x"}), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
        {"binary junk", QByteArray("\x00\x01\xff\xfe garbage", 13), std::nullopt},
        {"over the limit", RecordBytes({"note=" + own, "caption=" + QString(kPlaceRecordLimit, 'x')}), std::nullopt},
        {"malformed fields read as none and 0",
         RecordBytes({"note=" + own, "parent=../../etc", "after=" + own, "position=-4", "icon=lots", "caption=c"}),
         PlaceRecord{own, "c", "", "", 0, 0}},
        {"its own parent is none", RecordBytes({"note=" + own, "parent=" + own, "caption=c"}), PlaceRecord{own, "c", "", "", 0, 0}},
        {"unknown keys, lines without '=' and an ANSI file are taken",
         QByteArray("future=1\r\nnote=") + own.toLatin1() + "\r\nnonsense\r\nicon=3\r\ncaption=\xc4\xee\xec\r\n",
         PlaceRecord{own, U("Дом"), "", "", 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsePlaceRecord(c.bytes, own), c.expected);
    }
}

TEST(PlaceRecord, ACaptionIsAlwaysOneLineOfWhatTheTreeFileHolds) {
    // Ten characters over the limit. я takes two bytes in UTF-8, so the expected cut shows that
    // the limit counts QString characters, not bytes.
    const QString longCaption = QString(catalogue::kLineLimit + 10, QChar(u'я'));
    const PlaceRecord record{Id(5), U("две\r\nстроки") + QChar(0) + "!", "", "", 0, 0};
    const std::optional<PlaceRecord> back = ParsePlaceRecord(EncodePlaceRecord(record), Id(5));
    ASSERT_TRUE(back);
    // CR, LF and NUL each become one space, so the CRLF leaves two and the caption keeps its 13
    // characters.
    EXPECT_EQ(back->caption, U("две  строки !"));
    const std::optional<PlaceRecord> cut = ParsePlaceRecord(EncodePlaceRecord({Id(5), longCaption, "", "", 0, 0}), Id(5));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->caption, longCaption.left(catalogue::kLineLimit));
}

class PlaceRecordFiles : public ::testing::Test {
protected:
    void SetUp() override { base = dir.path() + "base/"; }
    // The regular setup.kvl is what makes this a real note folder: the write test below takes it
    // away or changes its kind, and the write is refused.
    void MakeNote(const QString& id) {
        dir.write("base/" + id + "/setup.kvl", "unlock\r\n" + id.toLatin1() + "\r\n");
        dir.write("base/" + id + "/start.kvl", "text");
    }
    QString recordPath(const QString& id) const { return base + id + "/node.kvl"; }
    // lstat looks at the name itself and not at a link's target; 0 stands for a failed lookup.
    // Comparing inodes around a write tells a file left alone from one replaced by another with
    // equal bytes.
    static ino_t Inode(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }
    test::TempProgramDir dir;
    QString base;
};

TEST_F(PlaceRecordFiles, WrittenOnlyIntoARealNoteFolderAndOnlyWhenItChanges) {
    MakeNote(Id(1));
    const PlaceRecord record{Id(1), "A", "", "", 0, 2};
    EXPECT_TRUE(WritePlaceRecord(base, record));
    EXPECT_EQ(dir.read("base/" + Id(1) + "/node.kvl"), EncodePlaceRecord(record));
    EXPECT_EQ(ReadPlaceRecord(base, Id(1)), record);
    // The same bytes again: the file is left as it is.
    const ino_t first = Inode(recordPath(Id(1)));
    EXPECT_FALSE(WritePlaceRecord(base, record));
    EXPECT_EQ(Inode(recordPath(Id(1))), first);
    // A change replaces it.
    PlaceRecord renamed = record;
    renamed.caption = "B";
    EXPECT_TRUE(WritePlaceRecord(base, renamed));
    // Rewriting the file in place would keep its inode, so a different number means that a new
    // file took over the name.
    EXPECT_NE(Inode(recordPath(Id(1))), first);
    EXPECT_EQ(ReadPlaceRecord(base, Id(1)), renamed);

    // No folder, a half-made folder (no setup.kvl), a setup.kvl that is no
    // file, a folder that is a link: nothing is written, nothing made.
    const PlaceRecord missing{Id(2), "M", "", "", 0, 0};
    EXPECT_FALSE(WritePlaceRecord(base, missing));
    EXPECT_FALSE(QFileInfo::exists(base + Id(2)));
    dir.write("base/" + Id(3) + "/start.kvl", "half made");
    EXPECT_FALSE(WritePlaceRecord(base, {Id(3), "H", "", "", 0, 0}));
    // mkpath makes setup.kvl a directory, so a check that the name merely exists would pass here;
    // the kind of the entry has to be looked at.
    ASSERT_TRUE(QDir().mkpath(base + Id(4) + "/setup.kvl"));
    EXPECT_FALSE(WritePlaceRecord(base, {Id(4), "F", "", "", 0, 0}));
    test::TempProgramDir outside;
    // The link's target has a proper setup.kvl, so only the link itself can be the reason for the
    // refusal.
    outside.write("setup.kvl", "unlock\r\n");
    ASSERT_TRUE(QFile::link(outside.path(), base + Id(7)));
    EXPECT_FALSE(WritePlaceRecord(base, {Id(7), "L", "", "", 0, 0}));
    EXPECT_FALSE(QFileInfo::exists(outside.file("node.kvl")));
    for (int i : {3, 4})
        EXPECT_FALSE(QFileInfo::exists(recordPath(Id(i)))) << i;
    // A malformed NoteId never reaches a path.
    EXPECT_FALSE(WritePlaceRecord(base, {"../x", "P", "", "", 0, 0}));
}

TEST_F(PlaceRecordFiles, ReadNeverThroughALinkNorFromAnythingButASmallFile) {
    test::TempProgramDir outside;
    const PlaceRecord record{Id(1), "Outside", "", "", 0, 0};
    // This record is valid and names Id(1), so a read that followed either link would find it and
    // fail the case.
    outside.write("node.kvl", EncodePlaceRecord(record));
    outside.write("setup.kvl", "unlock\r\n");
    // Each make builds one obstacle in an empty base/. An ASSERT inside it leaves only the lambda,
    // so the loop still goes on to its checks after a failed setup.
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"the folder is a link", [&] { ASSERT_TRUE(QFile::link(outside.path(), base + Id(1))); }},
        {"the record is a link",
         [&] {
             MakeNote(Id(1));
             ASSERT_TRUE(QFile::link(outside.file("node.kvl"), recordPath(Id(1))));
         }},
        {"the record is a folder",
         [&] {
             MakeNote(Id(1));
             ASSERT_TRUE(QDir().mkpath(recordPath(Id(1))));
         }},
        {"the record is larger than the limit",
         [&] {
             MakeNote(Id(1));
             // A valid record with newlines added after it, so its size is the only thing wrong
             // with it.
             dir.write("base/" + Id(1) + "/node.kvl", EncodePlaceRecord(record) + QByteArray(kPlaceRecordLimit, '\n'));
         }},
        {"no record", [&] { MakeNote(Id(1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // removeRecursively deletes a link and not what it points to, so the outside folder is
        // intact for the next case.
        QDir(base).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(base));
        c.make();
        EXPECT_FALSE(ReadPlaceRecord(base, Id(1)).has_value());
        EXPECT_EQ(ReadPlaceRecordBytes(base, Id(1)), QByteArray());
    }
    // A FIFO in its place is refused at once, never waited on.
    QDir(base).removeRecursively();
    MakeNote(Id(1));
    ASSERT_TRUE(test::MakeFifo(recordPath(Id(1))));
    // Opening a FIFO for reading normally blocks until a writer comes, which would hang the whole
    // run. An empty result from RunAtOnce turns that wait into an ordinary failure.
    const auto read = test::RunAtOnce<bool>([&] { return ReadPlaceRecord(base, Id(1)).has_value(); }, recordPath(Id(1)));
    ASSERT_TRUE(read.has_value()) << "the read waited for a writer";
    EXPECT_FALSE(*read);
}

// ---------------------------------------------------------------- the baseline

// A tree from lines: a tab per level, then "caption icon", NoteId by line number.
CatalogueTree MakeTree(const QStringList& lines, const QList<int>& ids = {}) {
    CatalogueTree tree;
    // levels[d] is the parent for a row at depth d, with the root at 0.
    std::vector<CatalogueNode*> levels{&tree.root()};
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        int depth = 0;
        while (line.startsWith('\t')) line.remove(0, 1), ++depth;
        // Drops the branches deeper than this row's parent. After a row at depth 1, "Отпуск 3" at
        // depth 0 shrinks the list to the root alone and is added there. A row may be at most one
        // level deeper than the one before it, or the resize would leave a null parent.
        levels.resize(size_t(depth) + 1);
        const QStringList parts = line.split(' ');
        // The split is at spaces, so captions must have none; a missing icon reads as 0. ids, when
        // given, needs an entry for each row.
        levels.push_back(tree.append(*levels[size_t(depth)], parts[0], parts.value(1).toInt(), Id(ids.isEmpty() ? i : ids[i])));
    }
    return tree;
}

// Keeps the order of the records, so comparisons with the result also check that changes come in
// tree order.
QStringList Captions(const QList<PlaceRecord>& records) {
    QStringList captions;
    for (const PlaceRecord& r : records) captions << r.caption;
    return captions;
}

TEST(PlaceBaseline, OnlyTheNodesWhosePlaceOrLookChangedCount) {
    //   0 Дом, 1 Работа (2 Встречи, 3 Проекты, 4 Планы), 5 Отпуск
    const QStringList start{"Дом 1", "Работа 2", "\tВстречи 0", "\tПроекты 0", "\tПланы 0", "Отпуск 3"};
    struct Case {
        const char* name;
        QStringList lines;
        QList<int> ids;
        QStringList changed;
    };
    // A shift of position alone does not count: after the insertion Проекты goes from position 1
    // to 2 but still follows Встречи, so it is absent. A removed node has no record to give; only
    // Планы appears, since the sibling before it is now Встречи and no longer Проекты.
    const Case cases[] = {
        {"nothing changed", start, {}, {}},
        {"a caption", {"Дом 1", "Работа 2", "\tВстречи 0", "\tПланы2 0", "\tПланы 0", "Отпуск 3"}, {}, {"Планы2"}},
        {"an icon", {"Дом 1", "Работа 2", "\tВстречи 0", "\tПроекты 9", "\tПланы 0", "Отпуск 3"}, {}, {"Проекты"}},
        // Moved under Дом: itself, and the sibling that followed it.
        {"a move",
         {"Дом 1", "\tПроекты 0", "Работа 2", "\tВстречи 0", "\tПланы 0", "Отпуск 3"},
         {0, 3, 1, 2, 4, 5},
         {"Проекты", "Планы"}},
        // A new first child: it and the one now after it, not every later row.
        {"a node inserted first",
         {"Дом 1", "Работа 2", "\tНовая 0", "\tВстречи 0", "\tПроекты 0", "\tПланы 0", "Отпуск 3"},
         {0, 1, 9, 2, 3, 4, 5},
         {"Новая", "Встречи"}},
        {"a node removed", {"Дом 1", "Работа 2", "\tВстречи 0", "\tПланы 0", "Отпуск 3"}, {0, 1, 2, 4, 5}, {"Планы"}},
        {"a parent renamed: its children keep their records",
         {"Дом 1", "Труд 2", "\tВстречи 0", "\tПроекты 0", "\tПланы 0", "Отпуск 3"},
         {},
         {"Труд"}},
        // A NoteId twice: the first node is the note's.
        {"a NoteId twice", start + QStringList{"Копия 0"}, {0, 1, 2, 3, 4, 5, 5}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaceBaseline baseline;
        EXPECT_FALSE(baseline.known());
        baseline.Reset(MakeTree(start));
        EXPECT_TRUE(baseline.known());
        const CatalogueTree after = MakeTree(c.lines, c.ids);
        EXPECT_EQ(Captions(baseline.Update(after)), c.changed);
        // The tree is the baseline now.
        EXPECT_TRUE(baseline.Update(after).isEmpty());
    }
}

TEST(PlaceBaseline, TheRecordsGivenAreTheNodesPlaces) {
    PlaceBaseline baseline;
    baseline.Reset(MakeTree({"A 1", "B 2"}));
    const CatalogueTree tree = MakeTree({"A 1", "B 2", "\tC 0", "\tD 4"}, {0, 1, 2, 3});
    const QList<PlaceRecord> changed = baseline.Update(tree);
    ASSERT_EQ(changed.size(), 2);
    // C is the first child of B, so its sibling before is empty and its position 0; D follows it
    // at position 1.
    EXPECT_EQ(changed[0], (PlaceRecord{Id(2), "C", Id(1), "", 0, 0}));
    EXPECT_EQ(changed[1], (PlaceRecord{Id(3), "D", Id(1), Id(2), 1, 4}));
    // A node gone and back is new again; a record that failed to be written
    // is given again.
    baseline.Update(MakeTree({"A 1", "B 2"}));
    EXPECT_EQ(Captions(baseline.Update(tree)), (QStringList{"C", "D"}));
    // A is the same as in the baseline, so it is given again only because it was forgotten; the
    // other three stay out.
    baseline.Forget(Id(0));
    EXPECT_EQ(baseline.Update(tree), QList<PlaceRecord>{(PlaceRecord{Id(0), "A", "", "", 0, 1})});
    // All needs no baseline and gives the unchanged nodes too, in tree order.
    EXPECT_EQ(PlaceBaseline::All(tree).size(), 4);
    EXPECT_EQ(PlaceBaseline::All(tree)[1], (PlaceRecord{Id(1), "B", "", Id(0), 1, 2}));
}

}  // namespace
}  // namespace korvel
