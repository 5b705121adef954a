// Import of Markdown/text/HTML folders and CherryTree notebooks: what the
// readers make of each kind of input (hostile input included), and the
// writer's promise that a failed import leaves the data folder as it was.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <functional>
#include <map>

#include "catalogue/catalogue_store.h"
#include "exchange/import_writer.h"
#include "exchange/note_import.h"
#include "notes/note_text.h"
#include "notes/rtf_reader.h"
#include "notes/text_export.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "support/cli_run.h"
#include "support/fifo.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Tests the import in two steps, without the command line. ReadImportSource turns a folder or a
// notebook into a tree of ImportedNote values, and the tests look at its captions, icons, order,
// texts and pictures through Captions, ByPath and PlainOf. ImportStaging then writes such a tree
// into a data folder, where notes stay hidden until Commit and vanish if the staging object is
// destroyed without more being done. Sources are written by the tests themselves into a temporary
// folder, including damaged ones and some that lead out of it.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The same colour gives the same bytes, so a test can write a picture and later compare the
// imported bytes with a second call.
QByteArray Png(QColor colour) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Loads the note as RTF and takes its plain text, so it suits notes read in the rich mode. The
// test of the plain mode compares the raw bytes instead.
QString PlainOf(const ImportedNote& note) {
    QTextDocument document;
    LoadNoteText(note.text, NoteTextMode::Rich, &document);
    return ToPlainText(document);
}

// "caption" for the top's children, "A / B" below.
std::map<QString, const ImportedNote*> ByPath(const ImportedNote& root) {
    // The pointers lead into the tree that was passed in, so that tree must outlive the map and
    // its children must not be moved. The root itself gets no entry, and of two notes with the
    // same path the later one stays.
    std::map<QString, const ImportedNote*> out;
    std::function<void(const ImportedNote&, const QString&)> walk = [&](const ImportedNote& note, const QString& path) {
        for (const ImportedNote& child : note.children) {
            const QString here = path.isEmpty() ? child.caption : path + " / " + child.caption;
            out[here] = &child;
            walk(child, here);
        }
    };
    walk(root, QString());
    return out;
}

// Only the direct children, in the order of the import, so comparing this list also checks the
// sorting.
QStringList Captions(const ImportedNote& note) {
    QStringList out;
    for (const ImportedNote& child : note.children) out << child.caption;
    return out;
}

class ImportTest : public ::testing::Test {
protected:
    QString src() const { return dir.path() + "/src"; }
    QTemporaryDir dir;
    // Fresh for each test, which may change the mode or a limit before reading.
    ImportSettings settings;
};

// ---------------------------------------------------------------- folders

TEST_F(ImportTest, AFolderWrittenByOurExportReadsBackAsItsTree) {
    // The title holds a colon and a slash and differs from the folder name "Работа", so the
    // caption found below can only have come from the header of _index.md.
    Write(src() + "/Работа/_index.md", "---\ntitle: \"Работа: A/B\"\nicon: 7\norder: 2\n---\n\nКатегория **жирно**\n");
    Write(src() + "/Работа/Zeta.md", "---\ntitle: \"Zeta\"\nicon: 3\norder: 1\n---\n\n*курсив* и <u>подчёркнуто</u>\n");
    Write(src() + "/Работа/Alpha.md", "---\ntitle: \"Alpha\"\norder: 2\n---\n\n|a|b|\n|--|--|\n|1|2|\n");
    Write(src() + "/Дом.md", "---\ntitle: \"Дом\"\nicon: 1\norder: 1\n---\n\nтекст\n");
    const ImportResult result = ReadImportSource(src(), settings);
    EXPECT_EQ(result.root.caption, "src");
    // The order number decides: Дом has 1 and Работа has 2. Below, Zeta comes before Alpha for the
    // same reason, against the alphabet.
    EXPECT_EQ(Captions(result.root), QStringList({"Дом", "Работа: A/B"}));
    const auto notes = ByPath(result.root);
    const ImportedNote& work = *notes.at("Работа: A/B");
    EXPECT_EQ(work.icon, 7);
    EXPECT_EQ(Captions(work), QStringList({"Zeta", "Alpha"}));
    EXPECT_EQ(work.children[0].icon, 3);
    EXPECT_EQ(PlainOf(work), "Категория жирно\n");
    EXPECT_EQ(PlainOf(work.children[0]), "курсив и подчёркнуто\n");
    // Cells are parted by a tab and rows by a newline, and the dashes line of the Markdown table
    // is not a row.
    EXPECT_EQ(PlainOf(work.children[1]), "a\tb\n1\t2\n");
    // The formatting survives into the RTF.
    QTextDocument document;
    LoadNoteText(work.children[0].text, NoteTextMode::Rich, &document);
    const QTextCharFormat italic = document.begin().begin().fragment().charFormat();
    EXPECT_TRUE(italic.fontItalic());
    // find returns a cursor with the match selected, and charFormat describes the text just before
    // its position, the end of the match. If the word were missing, the format would be a plain
    // one and the check would fail.
    const QTextCursor under = document.find("подчёркнуто");
    EXPECT_TRUE(under.charFormat().fontUnderline());
}

// Plain folders: names as captions in a person's order, the encodings of
// text files, HTML without anything fetched.
TEST_F(ImportTest, PlainFoldersTakeNamesEncodingsAndHtml) {
    Write(src() + "/note 10.txt", "ten");
    // These bytes are not valid UTF-8, while utf8.txt holds a sign that the code page lacks. Both
    // have the same extension, so the reader has to tell the encoding from the content.
    Write(src() + "/note 9.txt", CodePage::ansi().encode(u"девять в 1251"));
    Write(src() + "/utf8.txt", QString("юникод ✓").toUtf8());
    Write(src() + "/page.html",
          "<html><head><meta charset=\"utf-8\"><link rel=stylesheet href=\"http://127.0.0.1:9/x.css\"></head>"
          "<body><p><b>веб</b> <img src=\"http://127.0.0.1:9/x.png\" alt=\"далёкая\"></p></body></html>");
    Write(src() + "/sub/deeper/a.md", "глубоко");
    // A folder with nothing but pictures gives no note, and neither does a file whose name starts
    // with a dot. Both are absent from the captions below.
    Write(src() + "/only-pictures/p.png", Png(Qt::red));
    Write(src() + "/.hidden.md", "never");
    const ImportResult result = ReadImportSource(src(), settings);
    // Numbers are compared by value, so "note 9" comes before "note 10", where a plain comparison
    // of characters would turn them round.
    EXPECT_EQ(Captions(result.root), QStringList({"note 9", "note 10", "page", "sub", "utf8"}));
    const auto notes = ByPath(result.root);
    EXPECT_EQ(PlainOf(*notes.at("note 9")), "девять в 1251\n");
    EXPECT_EQ(PlainOf(*notes.at("utf8")), "юникод ✓\n");
    // The far picture stays a link, with its address; nothing was fetched.
    EXPECT_EQ(PlainOf(*notes.at("page")), "веб далёкая (http://127.0.0.1:9/x.png)\n");
    EXPECT_TRUE(notes.at("page")->pictures.empty());
    // Each folder on the way becomes a note of its own, even if it holds only another folder.
    EXPECT_EQ(PlainOf(*notes.at("sub / deeper / a")), "глубоко\n");
}

TEST_F(ImportTest, PicturesInsideTheSourceFillTheThreeSlotsAndTheRestStayLinks) {
    QTemporaryDir outside;
    Write(outside.path() + "/secret.png", Png(Qt::black));
    Write(src() + "/img/1.png", Png(Qt::red));
    Write(src() + "/img/2.jpg", QByteArray());  // replaced below by a real JPEG
    // JPEG does not keep exact pixels or bytes across encoders, so further down only the extension
    // of this picture is checked.
    QImage(3, 3, QImage::Format_RGB32).save(src() + "/img/2.jpg", "JPG");
    Write(src() + "/img/3 x.png", Png(Qt::green));
    Write(src() + "/img/4.png", Png(Qt::blue));
    // The path lies inside the source but the file it leads to does not. Such a picture must not
    // be taken in, although its address in the note looks harmless.
    ASSERT_TRUE(QFile::link(outside.path() + "/secret.png", src() + "/img/leak.png"));
    // The first picture named is the one that leads outside, which shows that a rejected one uses
    // up no slot. "3%20x.png" has to be decoded to find "3 x.png".
    Write(src() + "/n.md",
          "До\n\n![leak](img/leak.png)\n\n![](img/1.png)\n\n![two](img/2.jpg) ![three](img/3%20x.png)\n\n"
          "![four](img/4.png)\n\nПосле\n");
    const ImportResult result = ReadImportSource(src(), settings);
    const ImportedNote& note = result.root.children.at(0);
    // Slots are filled in the order of the text: 1.png, 2.jpg and "3 x.png". The fourth valid
    // picture finds none free.
    ASSERT_EQ(note.pictures.size(), 3u);
    EXPECT_EQ(note.pictures[0].extension, ".png");
    EXPECT_EQ(note.pictures[0].bytes, Png(Qt::red));
    EXPECT_EQ(note.pictures[1].extension, ".jpg");
    EXPECT_EQ(note.pictures[2].bytes, Png(Qt::green));
    // The link leaving the folder and the fourth picture stay links; the
    // slot pictures leave the text, and their own paragraphs with them.
    EXPECT_EQ(PlainOf(note), "До\nleak (img/leak.png)\nfour (img/4.png)\nПосле\n");
}

// Hostile folders: links out of the source, links to folders (loops), files
// over the limit, nesting over the limit, names with separators.
TEST_F(ImportTest, HostileFoldersAreReadOnlyWhereTheyAreSafe) {
    // Put outside the source so that its text can reach the result only by following a link, which
    // the last loop of this test looks for.
    QTemporaryDir outside;
    Write(outside.path() + "/outside.md", "secret");
    Write(src() + "/in.md", "inside");
    ASSERT_TRUE(QFile::link(outside.path() + "/outside.md", src() + "/leak.md"));
    ASSERT_TRUE(QFile::link(src() + "/in.md", src() + "/alias.md"));  // stays inside: read
    // A folder linked to itself would never end if it were followed.
    ASSERT_TRUE(QFile::link(src(), src() + "/loop"));
    {
        QFile huge(src() + "/huge.txt");
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(settings.limits.noteFileBytes + 1));  // sparse: nothing is read
    }
    QString deep = src();
    // Seventy levels against a limit of 64, so the file at the bottom lies beyond what is read.
    for (int i = 0; i < 70; ++i) deep += "/d";
    Write(deep + "/bottom.md", "too deep");
    // The file name holds a backslash, a colon and a star. The title holds an escaped newline and
    // tab, which become blanks since a caption is one line, while its slash is kept.
    Write(src() + "/a\\b:c*d.md", "---\ntitle: \"line\\nbreak\\tand / slash\"\n---\nx\n");
    // Opening a FIFO for reading normally blocks until somebody writes to it, and nobody does
    // here. The read therefore runs through RunAtOnce, which gives no value if the import is held
    // up.
    ASSERT_TRUE(test::MakeFifo(src() + "/pipe.md"));
    settings.limits.maxDepth = 64;
    const std::optional<ImportResult> read =
        test::RunAtOnce<ImportResult>([&] { return ReadImportSource(src(), settings); }, src() + "/pipe.md");
    ASSERT_TRUE(read.has_value()) << "a FIFO held the import";
    const ImportResult& result = *read;
    QStringList captions = Captions(result.root);
    // This test is about which entries survive, not about their order.
    captions.sort();
    EXPECT_EQ(captions, QStringList({"alias", "d", "in", "line break and / slash"}));
    EXPECT_EQ(PlainOf(*ByPath(result.root).at("alias")), "inside\n");
    const QString warnings = result.warnings.join('\n');
    EXPECT_TRUE(warnings.contains("leak.md")) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains("loop")) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains("huge.txt")) << warnings.toStdString();
    EXPECT_TRUE(warnings.contains("d/d/d")) << warnings.toStdString();
    // 64 levels of d below the top, and no deeper.
    int depth = 0;
    // The first "d" counts as 1, and the loop follows the first child until there is none.
    for (const ImportedNote* n = ByPath(result.root).at("d"); n; n = n->children.empty() ? nullptr : &n->children.front()) ++depth;
    EXPECT_EQ(depth, 64);
    for (const auto& [path, note] : ByPath(result.root)) EXPECT_FALSE(PlainOf(*note).contains("secret"));
}

// ---------------------------------------------------------------- CherryTree

const char* kCtd = R"(<?xml version="1.0" encoding="UTF-8"?>
<cherrytree>
  <bookmarks list=""/>
  <node name="Первый" unique_id="1" prog_lang="custom-colors" custom_icon_id="11">
    <rich_text>Обычный </rich_text><rich_text weight="heavy">жирный</rich_text><rich_text style="italic" foreground="#ff0000">красный</rich_text><rich_text underline="single" background="#00ff00">😀под</rich_text><rich_text scale="h1">Заголовок</rich_text><rich_text>
конец</rich_text>
    <table char_offset="8" justification="left" col_min="40" col_max="400"><row><cell>c1</cell><cell>c2</cell></row><row><cell>h1</cell><cell>h2</cell></row></table>
    <codebox char_offset="26" justification="left" syntax_highlighting="python">print(1)</codebox>
    <encoded_png char_offset="40" justification="left">PNGDATA</encoded_png>
    <node name="Код" unique_id="2" prog_lang="python" custom_icon_id="0"><rich_text>x = 1</rich_text></node>
  </node>
  <node name="Второй" unique_id="3" prog_lang="plain-text" custom_icon_id="21"><rich_text>plain</rich_text></node>
</cherrytree>
)";

// The picture is put in at run time because its base64 text has to match the bytes that Png gives.
QByteArray CtdWithPicture() {
    return QByteArray(kCtd).replace("PNGDATA", Png(Qt::red).toBase64());
}

TEST_F(ImportTest, CherryTreeXmlKeepsTreeFormattingObjectsAndIcons) {
    Write(dir.path() + "/book.ctd", CtdWithPicture());
    const ImportResult result = ReadImportSource(dir.path() + "/book.ctd", settings);
    EXPECT_EQ(result.root.caption, "book");
    ASSERT_EQ(Captions(result.root), QStringList({"Первый", "Второй"}));
    const ImportedNote& first = result.root.children[0];
    // Icon 11 of the notebook becomes 38 and icon 21 becomes 23. The child has icon 0 but a
    // programming language, and so gets the icon for code.
    EXPECT_EQ(first.icon, 38);                      // star
    EXPECT_EQ(result.root.children[1].icon, 23);    // terminal
    ASSERT_EQ(first.children.size(), 1u);
    EXPECT_EQ(first.children[0].icon, 17);          // a code node
    // Objects at their offsets (each earlier object counts one character,
    // the emoji one as CherryTree counts); the header row comes first.
    EXPECT_EQ(PlainOf(first), "Обычный \nh1\th2\nc1\tc2\nжирныйкрасный😀под\nprint(1)\nЗаголовок\nконец\n");
    ASSERT_EQ(first.pictures.size(), 1u);
    EXPECT_EQ(first.pictures[0].extension, ".png");
    EXPECT_EQ(first.pictures[0].bytes, Png(Qt::red));

    QTextDocument document;
    LoadNoteText(first.text, NoteTextMode::Rich, &document);
    EXPECT_EQ(document.find("жирный").charFormat().fontWeight(), QFont::Bold);
    const QTextCharFormat red = document.find("красный").charFormat();
    EXPECT_TRUE(red.fontItalic());
    EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
    const QTextCharFormat under = document.find("под").charFormat();
    EXPECT_TRUE(under.fontUnderline());
    EXPECT_EQ(under.background().color(), QColor(0, 255, 0));
    // The heading has no fixed size here, it only has to be larger than the normal text size of
    // the settings.
    EXPECT_GT(document.find("Заголовок").charFormat().fontPointSize(), settings.fontPointSize);
}

TEST_F(ImportTest, PlainModeWritesTheCodePageOrUtf8WithItsMark) {
    Write(src() + "/a.md", "Привет **мир**");
    Write(src() + "/b.md", "snow ☃");
    settings.mode = NoteTextMode::Plain;
    const ImportResult result = ReadImportSource(src(), settings);
    // Every character fits the code page, so the text is stored in it, without the Markdown stars.
    // The snowman in the next note does not fit, so that note becomes UTF-8 and starts with the
    // three mark bytes by which it can be recognised.
    EXPECT_EQ(result.root.children[0].text, CodePage::ansi().encode(u"Привет мир"));
    EXPECT_EQ(result.root.children[1].text, QByteArray("\xEF\xBB\xBFsnow ☃"));
}

// What is no notebook, or a damaged one, is refused whole with a message
// that names it.
TEST_F(ImportTest, DamagedAndProtectedNotebooksAreRefused) {
    // One unreadable notebook: its file name, its content, and a piece of text that the error
    // message has to contain.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* says;
    };
    const Case cases[] = {
        {"cut.ctd", QByteArray(kCtd).left(400), "cut.ctd"},
        {"wrong.ctd", "<html><body>no</body></html>", "wrong.ctd"},
        {"notes.ctb", "this is no SQLite file at all", "notes.ctb"},
        {"empty.ctb", "", "empty.ctb"},
        {"locked.ctz", "7z\xBC\xAF\x27\x1C", "CherryTree"},
        {"locked.ctx", "7z\xBC\xAF\x27\x1C", "locked.ctx"},
    };
    for (const Case& c : cases) {
        Write(dir.path() + "/" + c.name, c.bytes);
        try {
            ReadImportSource(dir.path() + "/" + c.name, settings);
            // Records the failure and goes on, so one notebook that is wrongly accepted does not
            // hide the results of the others.
            ADD_FAILURE() << c.name << " was read";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(c.says)) << c.name << ": " << e.message().toStdString();
        }
    }
    // A notebook nested deeper than the limit.
    QByteArray deep = "<?xml version=\"1.0\"?><cherrytree>";
    // The nodes are closed properly, so depth is the only reason for refusal. A folder that is too
    // deep is cut off with a warning, but a notebook is refused as a whole.
    for (int i = 0; i < 100; ++i) deep += "<node name=\"n\">";
    for (int i = 0; i < 100; ++i) deep += "</node>";
    deep += "</cherrytree>";
    Write(dir.path() + "/deep.ctd", deep);
    EXPECT_THROW(ReadImportSource(dir.path() + "/deep.ctd", settings), Error);
}

// ---------------------------------------------------------------- writing

// Every folder of base/ and the catalogue files with their bytes.
QMap<QString, QByteArray> DataFiles(const QString& root) {
    // Folders get a key with a slash and no bytes, so empty ones count too. Hidden entries are
    // listed, which is how a forgotten staging folder would show up.
    QMap<QString, QByteArray> files;
    const QDir top(root);
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString name = top.relativeFilePath(e.absoluteFilePath());
            if (name == ".filler") continue;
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

// Gives the eight settings lines before the picture extensions. The staging adds the extensions
// and sets the slot flags itself, so the sixth line is "0" here and "1" in the file of a note with
// a first picture.
ImportStaging::SettingsLines Lines() {
    return [](const QString& id, int) { return QStringList{"unlock", id, "8", "0", "0", "0", "0", "0"}; };
}

TEST_F(ImportTest, StagedNotesEnterBaseOnlyOnCommitAndLeaveNothingWhenDiscarded) {
    Write(src() + "/a.md", "![p](p.png)\n\ntext");
    Write(src() + "/p.png", Png(Qt::red));
    Write(src() + "/sub/b.txt", "b");
    // Not const, because writing fills in the noteId of each note, which the test reads after the
    // commit.
    ImportResult result = ReadImportSource(src(), settings);
    const QString base = dir.path() + "/data/base/";
    QDir().mkpath(base);
    {
        // The inner block ends the life of the staging object before the last check, so its
        // destructor has already run there.
        ImportStaging staging(base, Lines());
        staging.Write(result.root, {});
        EXPECT_TRUE(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());  // only the hidden staging
        staging.Commit();
        const QString a = result.root.children[0].noteId;
        // The source folder, a, sub and b: folders are notes as well and get their own place in
        // base.
        EXPECT_EQ(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 4);
        QFile settingsFile(base + a + "/setup.kvl");
        ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(ParseLines(settingsFile.readAll()).lines,
                  QStringList({"unlock", a, "8", "0", "0", "1", "0", "0", ".png", ".jpg", ".jpg"}));
        QFile picture(base + a + "/pic1.png");
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
        EXPECT_EQ(picture.readAll(), Png(Qt::red));
        // The catalogue write failed: the caller discards (the destructor does).
    }
    // Even the committed notes are gone. Commit moves them into base but does not yet make them
    // permanent, so a caller whose later catalogue write fails can still take everything back.
    EXPECT_TRUE(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A full disk half-way through the notes: nothing of the import stays, and
// what was there is untouched.
TEST_F(ImportTest, AFullDiskLeavesTheDataFolderAsItWas) {
    test::SmallTmpfs disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    // Stands for the user's existing note and catalogue, which must come through with the same
    // bytes.
    Write(disk.file("base/0123456789abcdef0123456789abcdef/start.kvl"), "kept");
    Write(disk.file("test.tre"), "kept\r\n");
    for (int i = 0; i < 200; ++i) Write(src() + QString("/n%1.md").arg(i), QByteArray(2000, 'x'));
    // The source is read completely into memory before the disk is filled, so only the writing
    // below can fail.
    ImportResult result = ReadImportSource(src(), settings);
    disk.Fill(64 * 1024);
    // Taken after the filling, so that the import is the only thing that can change the folder
    // between the two pictures.
    const auto before = DataFiles(disk.path());
    ImportStaging staging(disk.file("base"), Lines());
    EXPECT_THROW(staging.Write(result.root, {}), Error);
    // The staging object is still alive here, so Write has to clean up after its own failure and
    // cannot leave that to the destructor.
    EXPECT_EQ(DataFiles(disk.path()), before);
}

}  // namespace
}  // namespace korvel
