// korvel-cli import, end to end: a catalogue exported to Markdown and
// imported back is the same tree with the same text; a failed import leaves
// the data folder as it was.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <functional>

#include "catalogue/catalogue_store.h"
#include "notes/note_text.h"
#include "support/cli_run.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Runs korvel-cli on generated data folders and checks its exit code, its output and the files it
// leaves. MakeCatalogue writes a catalogue straight through the store and note code, and Cli runs
// one command on a data folder. For the round trip two catalogues are compared by their tree
// listing, by their text exports and by their picture files. For the failures DataFiles takes a
// picture of the whole folder before and after, and the two must be equal.
QString Id(int i) { return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')); }

// Creates missing folders first, so callers can name any path. The ASSERT returns from this helper
// only, and the file is closed on return, before a command reads it.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The same colour gives the same bytes at each call, so a picture can be made again wherever it is
// needed.
QByteArray Png(QColor colour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A note's text with some of what users format: bold, italic, underline,
// Cyrillic, now and then a table.
QByteArray NoteRtf(int i) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain, bold, italic, under;
    bold.setFontWeight(QFont::Bold);
    italic.setFontItalic(true);
    under.setFontUnderline(true);
    cursor.insertText(QStringLiteral("Заметка %1: ").arg(i), plain);
    cursor.insertText(QStringLiteral("жирный"), bold);
    cursor.insertText(QStringLiteral(" и "), plain);
    cursor.insertText(QStringLiteral("курсив"), italic);
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("подчёркнутый текст %1").arg(i * 7), under);
    // Notes 0, 97, 194 and so on up to 970 get a table, 11 out of a thousand, so the round trip
    // also covers cells.
    if (i % 97 == 0) {
        QTextTable* table = cursor.insertTable(2, 2);
        table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("а"));
        table->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("b"));
        table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("1"));
        table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("2"));
    }
    return SaveNoteText(document, NoteTextMode::Rich);
}

// N notes in three levels (10 top categories, 10 below each, the rest
// under those), icons varied, a picture in a few.
void MakeCatalogue(const QString& dataDir, int count) {
    // Takes a folder path that ends in a slash, because "base/" is joined to it directly. The
    // notes are written first and the catalogue files that refer to them last.
    CatalogueTree tree;
    std::vector<CatalogueNode*> level1, level2;
    for (int i = 0; i < count; ++i) {
        CatalogueNode* parent = &tree.root();
        // The second level is dealt out by the last digit: note 25 goes under note 5, and so do 15
        // and 35.
        if (i >= 10 && i < 110) parent = level1[std::size_t(i % 10)];
        if (i >= 110) parent = level2[std::size_t(i % level2.size())];
        // The slash cannot stand in a file name, so the caption must survive by other means than
        // the name. Every 50th note from 7 on is called "Дубль", and 57 and 107 both lie under
        // note 7, so two siblings share a caption and still need separate files.
        const QString caption = i % 50 == 7 ? QStringLiteral("Дубль") : QStringLiteral("Узел %1 / ok").arg(i);
        CatalogueNode* node = tree.append(*parent, caption, i % 45, Id(i + 1));
        (i < 10 ? level1 : level2).push_back(node);
        const QString folder = dataDir + "base/" + Id(i + 1) + "/";
        Write(folder + "start.kvl", NoteRtf(i));
        // The sixth line tells whether the first picture slot is filled, and it must agree with
        // the pic1.png written below. With 1000 notes this is true of 5, 305, 605 and 905, the
        // four pictures counted at the end of the round trip.
        QStringList lines{"unlock", Id(i + 1), "8", "0", "0", i % 300 == 5 ? "1" : "0", "0", "0", ".png", ".jpg", ".jpg"};
        if (i % 300 == 5) Write(folder + "pic1.png", Png(Qt::red));
        Write(folder + "setup.kvl", EncodeLines(lines));
    }
    SaveCatalogue(tree, CatalogueFiles::In(dataDir));
}

// Every note.txt of a text export by its path below OUTDIR.
std::map<QString, QString> TextExport(const QString& dir) {
    // The key is the folder of the note relative to the export, not the file name, which is
    // note.txt for all. A note.txt directly in the export folder gets the key ".".
    std::map<QString, QString> out;
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (e.isDir()) {
                walk(e.absoluteFilePath());
            } else if (e.fileName() == "note.txt") {
                QFile f(e.absoluteFilePath());
                EXPECT_TRUE(f.open(QIODevice::ReadOnly));
                out[QDir(dir).relativeFilePath(e.absolutePath())] = QString::fromUtf8(f.readAll());
            }
        }
    };
    walk(dir);
    return out;
}

test::CliRun Cli(const QString& dataDir, QStringList args) {
    return test::RunCli(KORVEL_CLI, QStringList{"--dir", dataDir} + args);
}

class ImportCliTest : public ::testing::Test {
protected:
    // The trailing slash is required by MakeCatalogue, which appends "base/" to this path.
    QString data() const { return work.path() + "/data/"; }
    QTemporaryDir work;
};

TEST_F(ImportCliTest, AThousandNotesExportedToMarkdownComeBackTheSame) {
    MakeCatalogue(data(), 1000);
    const test::CliRun md = Cli(data(), {"export", "--to", "md", work.path() + "/md"});
    ASSERT_EQ(md.exitCode, 0) << md.err.toStdString();
    const QString copy = work.path() + "/copy/";
    QDir().mkpath(copy);
    const test::CliRun imported = Cli(copy, {"import", work.path() + "/md"});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // The thousand notes and the category "md" that the import makes for the source folder.
    EXPECT_EQ(imported.out, "1001\n");

    // The same captions, order and icons, one level down (under "md").
    const test::CliRun before = Cli(data(), {"tree", "--format", "tsv"});
    const test::CliRun after = Cli(copy, {"tree", "--format", "tsv"});
    QStringList expected, got;
    for (const QString& line : before.out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        // Depth, icon and caption are compared, and the remaining columns are left out. The depth
        // is raised by one because the imported notes lie below "md".
        expected << QString("%1\t%2\t%3").arg(f[1].toInt() + 1).arg(f[2], f[4]);
    }
    const QStringList afterLines = after.out.split('\n', Qt::SkipEmptyParts);
    // first() must not be called on an empty list, so the test stops here if the listing is empty.
    ASSERT_FALSE(afterLines.isEmpty());
    EXPECT_TRUE(afterLines.first().endsWith("\tmd"));
    for (const QString& line : afterLines.mid(1)) {
        const QStringList f = line.split('\t');
        got << QString("%1\t%2\t%3").arg(f[1], f[2], f[4]);
    }
    EXPECT_EQ(got, expected);

    // The same plain text for every note.
    ASSERT_EQ(Cli(data(), {"export", "--to", "txt", work.path() + "/t1"}).exitCode, 0);
    ASSERT_EQ(Cli(copy, {"export", "--to", "txt", work.path() + "/t2"}).exitCode, 0);
    const auto one = TextExport(work.path() + "/t1");
    std::map<QString, QString> two;
    // Starting the walk at "md" makes the paths relative to it, so they match the keys of the
    // first export without any renaming.
    for (const auto& [path, text] : TextExport(work.path() + "/t2/md"))
        two[path] = text;
    // The text of the category "md" itself has the key "." and no partner in the original
    // catalogue.
    two.erase(".");
    // A thousand keys show that no two notes shared a folder, the siblings with equal captions
    // included. Without this check lost notes could go unseen if both exports lost the same ones.
    EXPECT_EQ(one.size(), 1000u);
    EXPECT_EQ(two, one);
    // The pictures came back into their slots.
    int pictures = 0;
    for (const QFileInfo& e : QDir(copy + "base").entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        pictures += QFileInfo::exists(e.absoluteFilePath() + "/pic1.png");
    EXPECT_EQ(pictures, 4);
}

// Every file of the data folder with its bytes.
QMap<QString, QByteArray> DataFiles(const QString& root) {
    // Maps each relative path to its bytes. Folders are entered with a slash and no bytes, so an
    // empty folder left behind also counts as a difference, and hidden entries are listed so that
    // a hidden staging folder cannot escape notice.
    QMap<QString, QByteArray> files;
    const QDir top(root);
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString name = top.relativeFilePath(e.absoluteFilePath());
            // Lock files may come and go with each run of the program and say nothing about the
            // user's data.
            if (name == ".filler" || name.startsWith(".korvel-lock") || name.endsWith(".lock")) continue;
            if (e.isDir()) {
                files[name + "/"] = {};
                walk(e.absoluteFilePath());
            } else {
                QFile f(e.absoluteFilePath());
                files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : "?";
            }
        }
    };
    walk(root);
    return files;
}

// A source that fails half-way (a damaged notebook, a source that is no
// notebook, a protected one) changes nothing: exit 2, one message.
TEST_F(ImportCliTest, AFailedImportLeavesTheDataFolderAsItWas) {
    MakeCatalogue(data(), 20);
    const auto before = DataFiles(data());
    QByteArray ctd = "<?xml version=\"1.0\"?><cherrytree>";
    // Three hundred complete nodes come before the point where the text breaks off, so the reader
    // has already accepted many notes when it meets the damage.
    for (int i = 0; i < 300; ++i) ctd += "<node name=\"n\"><rich_text>text</rich_text></node>";
    Write(work.path() + "/cut.ctd", ctd);  // never closed
    Write(work.path() + "/bad.ctb", "SQLite format 2 and then nothing");
    Write(work.path() + "/locked.ctz", "7z");
    // The last name is never created and stands for a source that does not exist.
    for (const char* source : {"cut.ctd", "bad.ctb", "locked.ctz", "missing-folder"}) {
        const test::CliRun r = Cli(data(), {"import", work.path() + "/" + source});
        EXPECT_EQ(r.exitCode, 2) << source << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(source)) << r.err.toStdString();
        // Compared after each source, so a failure names the one that changed the folder.
        EXPECT_EQ(DataFiles(data()), before) << source;
    }
    // A missing argument is a wrong call and exits with 1, while a source that cannot be imported
    // exits with 2.
    EXPECT_EQ(Cli(data(), {"import"}).exitCode, 1);
}

// The disk fills up while the notes are written: the catalogue and base/
// stay as they were, no staging folder is left.
TEST_F(ImportCliTest, AFullDiskChangesNothing) {
    test::SmallTmpfs disk(512);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    MakeCatalogue(disk.path(), 5);
    // The source lies outside the small disk, 300 notes of 3000 bytes or 900,000 bytes in all, so
    // only the writing of the imported notes can run out of room.
    for (int i = 0; i < 300; ++i) Write(work.path() + QString("/src/n%1.md").arg(i), QByteArray(3000, 'x'));
    disk.Fill(96 * 1024);
    // Taken after the disk has been filled, so that the filling is part of both pictures and only
    // the import can make them differ.
    const auto before = DataFiles(disk.path());
    const test::CliRun r = Cli(disk.path(), {"import", work.path() + "/src"});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_EQ(DataFiles(disk.path()), before);
}

TEST_F(ImportCliTest, UnderANoteTheSourcesCategoryBecomesItsLastChild) {
    MakeCatalogue(data(), 3);
    Write(work.path() + "/Источник/a.md", "a");
    const test::CliRun r = Cli(data(), {"import", work.path() + "/Источник", "--under", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Two notes are made: the category named after the source folder and the note "a" inside it.
    EXPECT_EQ(r.out, "2\n");
    // The whole tree is compared, which shows that "--under 1" means Узел 1, the second line, and
    // that the notes around it keep their places.
    EXPECT_EQ(Cli(data(), {"tree"}).out, "Узел 0 / ok\nУзел 1 / ok\n  Источник\n    a\nУзел 2 / ok\n");
}

}  // namespace
}  // namespace korvel
