// The whole catalogue as Markdown files and as a site: the tree as folders,
// names that stay inside OUTDIR whatever the captions, protected notes, a
// cancel and a full disk that leave nothing behind.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include "catalogue/catalogue_tree.h"
#include "exchange/catalogue_export.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "protection/note_cipher.h"
#include "support/cli_run.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// Builds a small catalogue in a temporary program folder, exports it and inspects what lands on
// disk. Make writes the catalogue files and notes, and fills nodes from an equal tree in memory;
// the in-process tests hand nodes to ExportCatalogue, while the command-line test lets korvel-cli
// read the files. Protect overwrites a note with its sealed form, so it has to come after Make.
// Files and Read then look at the output, and warnings gathers what the exporter reports in calls
// made through Export.
QString U(const char* s) { return QString::fromUtf8(s); }
// The number in hex, padded with zeros to the 32 digits of a NoteId: Id(10) is 31 zeros and an
// "a".
QString Id(int i) { return QString("%1").arg(i, 32, 16, QLatin1Char('0')).replace(' ', '0'); }

// The lines of setup.kvl after the lock word and the id. They stay in plain text for protected
// notes too.
const QByteArray kSettings = "8\r\n0\r\n0\r\n1\r\n0\r\n0\r\n.png\r\n.jpg\r\n.jpg\r\n";
const QString kPassword = U("пароль1");

// Each test gets a fresh fixture, so the folder, nodes and warnings of one test never reach
// another.
class CatalogueExportTest : public ::testing::Test {
protected:
    // Node i: caption, depth, NoteId Id(i); a note "text i".
    void Make(const std::vector<std::pair<QString, int>>& nodes) {
        QString tre;
        QByteArray ids, ims;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // One tab per level of depth, the form in which test.tre stores the tree.
            tre += QString(nodes[i].second, '\t') + nodes[i].first + "\r\n";
            ids += Id(int(i)).toLatin1() + "\r\n";
            ims += QByteArray::number(int(i) % 7) + "\r\n";
            WriteNote(int(i), "{\\rtf1\\ansi text " + QByteArray::number(int(i)) + " \\b bold\\b0\\par}");
        }
        // The byte order mark goes with the UTF-8 text, so captions need not fit the ANSI code
        // page.
        dir.write("test.tre", tre.toUtf8().prepend("\xEF\xBB\xBF"));
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        CatalogueTree tree;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            std::vector<CatalogueNode*>& path = parents;
            // path holds the latest node of each depth, so cutting it to the new node's depth
            // leaves the parent last. For depths 0, 1, 2, 1 the fourth node cuts path to one entry
            // and hangs under the first. A depth may exceed the previous one by at most 1: a
            // larger jump would pad path with null pointers, and the parent is dereferenced.
            path.resize(std::size_t(nodes[i].second));
            CatalogueNode& parent = path.empty() ? tree.root() : *path.back();
            // Number and id repeat what went into test.ims and test.ids, so the tree in memory and
            // the files describe the same catalogue.
            path.push_back(tree.append(parent, nodes[i].first, int(i) % 7, Id(int(i))));
        }
        // The parameter hides the member of the same name, hence this->.
        this->nodes = ExportNodesOf(tree);
        // The tree ends with this method, so no pointer to its nodes may stay behind in the
        // fixture.
        parents.clear();
    }
    // Writes an open note: the RTF as it is, and a setup.kvl with "unlock" and the plain id.
    // Called again for the same number, it replaces the text.
    void WriteNote(int i, const QByteArray& rtf) {
        dir.write("base/" + Id(i) + "/start.kvl", rtf);
        dir.write("base/" + Id(i) + "/setup.kvl", "unlock\r\n" + Id(i).toLatin1() + "\r\n" + kSettings);
    }
    // Seals note i under kPassword. The RTF is encrypted, and setup.kvl says "lock" and carries
    // the id encrypted with the same password instead of in plain text.
    void Protect(int i) {
        NoteCipher cipher;
        const QString rtf = CodePage::ansi().decode("{\\rtf1\\ansi sealed words\\par}");
        dir.write("base/" + Id(i) + "/start.kvl", (cipher.EncryptText(rtf, kPassword) + "\r\n").toLatin1());
        dir.write("base/" + Id(i) + "/setup.kvl", "lock\r\n" + cipher.EncryptText(Id(i), kPassword).toLatin1() + "\r\n" + kSettings);
    }
    // Without a password, protected notes are skipped. Warnings add up over several calls, so a
    // test that counts them per export has to clear the list in between.
    ExportSummary Export(ExportFormat format, const QString& out, std::optional<QString> password = {}) {
        ExportOptions options;
        options.format = format;
        options.outDir = out;
        options.password = password;
        options.warning = [this](const QString& w) { warnings << w; };
        return ExportCatalogue(nodes, options);
    }
    // Every file under OUTDIR, relative, sorted; and none outside it.
    QStringList Files(const QString& out) {
        QStringList files;
        const QString root = QFileInfo(out).canonicalFilePath() + "/";
        // Hidden and System entries are listed too, so leftovers with a dot name or a dangling
        // link cannot go unnoticed.
        QDirIterator it(out, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            // The canonical path resolves symbolic links, so an entry that points out of OUTDIR
            // fails even if its own path looks right.
            EXPECT_TRUE(info.canonicalFilePath().startsWith(root)) << info.filePath().toStdString();
            EXPECT_FALSE(info.isSymLink());
            // The limit of common file systems counts bytes, not characters: a Cyrillic letter
            // takes two in UTF-8.
            EXPECT_LE(info.fileName().toUtf8().size(), 255);
            // Folders end in "/", which tells "x.md/" from a note file "x.md". The cut assumes
            // that out has no slash at its end.
            files << info.filePath().mid(out.size() + 1) + (info.isDir() ? "/" : "");
        }
        files.sort();
        return files;
    }
    QString Read(const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(f.readAll());
    }

    test::TempProgramDir dir;
    std::vector<ExportNode> nodes;
    // Working storage of Make, empty again when it returns.
    std::vector<CatalogueNode*> parents;
    QStringList warnings;
};

TEST_F(CatalogueExportTest, MarkdownKeepsTheTreeAsFoldersWithEachCaptionInItsFrontMatter) {
    // Notes 0 to 5 in this order. Работа and Отчёт have children, so each becomes a folder with
    // its own text in _index.md. План and план differ only in case, so the second gets " (2)".
    Make({{U("Работа"), 0}, {U("План"), 1}, {U("план"), 1}, {U("Отчёт"), 1}, {U("Глава"), 2}, {U("Дом"), 0}});
    dir.write("base/" + Id(1) + "/pic1.png", "PNG bytes");
    dir.write("base/" + Id(1) + "/pic2.jpg", "JPEG bytes");  // a slot not in use
    const ExportSummary summary = Export(ExportFormat::Markdown, dir.file("out"));
    EXPECT_EQ(summary.exported, 6);
    QStringList expected{U("Дом.md"), U("Работа/"), U("Работа/_index.md"), U("Работа/Отчёт/"), U("Работа/Отчёт/_index.md"),
                         U("Работа/Отчёт/Глава.md"), U("Работа/План.md"), U("Работа/План.pic1.png"),
                         U("Работа/план (2).md")};
    expected.sort();
    EXPECT_EQ(Files(dir.file("out")).join('\n').toStdString(), expected.join('\n').toStdString());
    const QString plan = Read(dir.file(U("out/Работа/План.md")));
    // Icon is 1 % 7 = 1, and order counts from 1 among siblings, so Отчёт, the third child of
    // Работа, has order 3. The picture link is percent-encoded and relative to the note's folder.
    EXPECT_EQ(plan.toStdString(), std::string("---\ntitle: \"План\"\nicon: 1\norder: 1\n---\n\ntext 1 **bold**\n\n"
                      "![](%D0%9F%D0%BB%D0%B0%D0%BD.pic1.png)\n"));
    EXPECT_TRUE(Read(dir.file(U("out/Работа/план (2).md"))).startsWith(U("---\ntitle: \"план\"\nicon: 2\norder: 2\n")));
    EXPECT_TRUE(Read(dir.file(U("out/Работа/Отчёт/_index.md"))).contains("order: 3\n"));
    EXPECT_EQ(QFile(dir.file(U("out/Работа/План.pic1.png"))).size(), 9);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// Captions a file system would take for paths, or that would meet another
// node's file: every name stays inside OUTDIR, each node gets its own, and
// the front matter keeps the caption exactly.
TEST_F(CatalogueExportTest, HostileCaptionsStayInsideOutdirAndApart) {
    // 300 letters of two bytes each make 600 bytes, well over the 255 that Files allows for a
    // name.
    const QString longCaption = QString(U("д")).repeated(300);
    const std::vector<std::pair<QString, int>> tree = {
        {"../../escape", 0}, {"..", 0},          {".", 0},           {"...", 0},   {"a/b\\c:d*e?f\"g<h>i|j", 0},
        {"CON", 0},          {"nul.txt", 0},     {longCaption, 0},   {"_index", 0}, {"index", 0},
        {"A", 0},            {"A.pic1.png", 0},  {"child", 1},       {"x.md", 0},  {"inner", 1},
        {"x", 0},            {"X", 0},           {" spaced . ", 0},  {"tab\there", 0}, {"", 0},
    };
    Make(tree);
    // Note 10 is "A", so its picture wants the name A.pic1.png, which is also the caption of node
    // 11. That node has a child and needs a folder, so the folder has to give way and becomes
    // "A.pic1.png (2)/".
    dir.write("base/" + Id(10) + "/pic1.png", "PNG bytes");
    for (ExportFormat format : {ExportFormat::Markdown, ExportFormat::Site}) {
        const QString out = dir.file(format == ExportFormat::Site ? "site" : "md");
        const ExportSummary summary = Export(format, out);
        EXPECT_EQ(summary.exported, int(tree.size()));
        const QStringList files = Files(out);
        const QString ext = format == ExportFormat::Site ? ".html" : ".md";
        // One note file per node; the names ignoring case all differ.
        const QStringList notes = files.filter(QRegularExpression(QRegularExpression::escape(ext) + "$"))
                                      .filter(QRegularExpression("^(?!index\\.html$)"));
        // The second filter drops only the site's own start page at the root, which is no note. A
        // node captioned "index" must therefore have another file name, or the count falls short.
        EXPECT_EQ(notes.size(), int(tree.size())) << files.join('\n').toStdString();
        // Pictures and folders count here as well as notes, so no two entries would merge on a
        // file system that ignores case.
        QSet<QString> lower;
        for (const QString& f : files) lower.insert(f.toLower());
        EXPECT_EQ(lower.size(), files.size()) << files.join('\n').toStdString();
        // CON and NUL are device names on Windows, with or without an extension, so such captions
        // may not be used as they stand.
        for (const char* name : {"CON", "nul.txt", "..", "."}) EXPECT_FALSE(files.contains(QString(name) + ext)) << name;
        EXPECT_TRUE(files.contains("_CON" + ext)) << files.join('\n').toStdString();
        EXPECT_TRUE(files.contains("A.pic1.png")) << files.join('\n').toStdString();
        EXPECT_TRUE(files.contains("A.pic1.png (2)/")) << files.join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(dir.file("escape")) || QFile::exists(dir.path() + "../escape"));
        if (format == ExportFormat::Markdown) {
            QStringList titles;
            for (const QString& f : notes) {
                const QString text = Read(out + "/" + f);
                // Takes the quoted title up to its first unescaped quote; an empty caption matches
                // too.
                const QRegularExpressionMatch m = QRegularExpression("^---\ntitle: \"((?:[^\"\\\\]|\\\\.)*)\"\n").match(text);
                ASSERT_TRUE(m.hasMatch()) << f.toStdString();
                titles << m.captured(1).replace("\\\\", "\\").replace("\\\"", "\"").replace("\\u0009", "\t");
            }
            QStringList captions;
            for (const auto& [caption, depth] : tree) captions << caption;
            // Files come in name order and captions in tree order, so both lists are sorted before
            // they are compared.
            titles.sort();
            captions.sort();
            EXPECT_EQ(titles, captions);
        }
    }
}

TEST_F(CatalogueExportTest, ProtectedNotesOnlyWithTheirPassword) {
    Make({{U("Открытая"), 0}, {U("Секрет"), 0}, {U("Папка"), 0}, {U("Внутри"), 1}});
    Protect(1);
    Protect(2);
    ExportSummary without = Export(ExportFormat::Markdown, dir.file("out"));
    EXPECT_EQ(without.exported, 2);
    EXPECT_EQ(without.skipped, 2);
    // Папка is protected itself but its child is not: the folder stays for the child's sake,
    // without an _index.md.
    EXPECT_EQ(Files(dir.file("out")), QStringList({U("Открытая.md"), U("Папка/"), U("Папка/Внутри.md")}));
    EXPECT_EQ(warnings.filter("protected").size(), 2) << warnings.join('\n').toStdString();
    // The site keeps a page saying why, so its links lead somewhere.
    warnings.clear();
    EXPECT_EQ(Export(ExportFormat::Site, dir.file("site")).skipped, 2);
    EXPECT_TRUE(Read(dir.file(U("site/Секрет.html"))).contains(U("защищена")));
    EXPECT_FALSE(Read(dir.file(U("site/Секрет.html"))).contains("sealed words"));
    // A new folder is needed, since an export refuses one that exists.
    const ExportSummary with = Export(ExportFormat::Markdown, dir.file("out2"), kPassword);
    EXPECT_EQ(with.exported, 4);
    EXPECT_TRUE(Read(dir.file(U("out2/Секрет.md"))).contains("sealed words"));
    EXPECT_TRUE(QFile::exists(dir.file(U("out2/Папка/_index.md"))));
}

// Every link of the site (the tree, breadcrumbs, pictures) leads to a file
// of the export.
TEST_F(CatalogueExportTest, EverySiteLinkLeadsToAFileInside) {
    // Captions with #, &, % and ? have a meaning of their own in links or HTML, so they test both
    // kinds of escaping.
    Make({{U("Работа #1 & 100%"), 0}, {U("План?"), 1}, {U("Глава"), 2}, {U("Дом"), 0}});
    dir.write("base/" + Id(2) + "/pic1.png", "PNG bytes");
    ASSERT_EQ(Export(ExportFormat::Site, dir.file("site")).exported, 4);
    const QString index = Read(dir.file("site/index.html"));
    // One for each node with children: Работа #1 & 100% and План?.
    EXPECT_EQ(index.count("<details"), 2);
    EXPECT_TRUE(index.contains("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
    EXPECT_FALSE(index.contains("<script"));
    int links = 0;
    for (const QString& page : Files(dir.file("site")).filter(".html")) {
        const QString html = Read(dir.file("site/" + page));
        EXPECT_FALSE(html.contains("http:") || html.contains("https:") || html.contains("data:")) << page.toStdString();
        for (auto it = QRegularExpression("(?:href|src)=\"([^\"]*)\"").globalMatch(html); it.hasNext();) {
            const QString link = it.next().captured(1);
            // The link is decoded and followed from the folder of its own page, so a page two
            // folders deep has to climb back correctly.
            const QString target = QFileInfo(dir.file("site/" + page)).absolutePath() + "/" + QUrl::fromPercentEncoding(link.toUtf8());
            EXPECT_TRUE(QFileInfo::exists(target)) << page.toStdString() << " -> " << link.toStdString();
            EXPECT_TRUE(QFileInfo(target).canonicalFilePath().startsWith(QFileInfo(dir.file("site")).canonicalFilePath()));
            ++links;
        }
    }
    // At least 12 links must turn up; otherwise the loop would also pass if the pattern matched
    // nothing.
    EXPECT_GE(links, 4 + 3 + 2 * 2 + 1);
    // The question mark becomes "_" in the folder name, while #, & and % stay. The breadcrumbs
    // still show the caption with its question mark, and & as an HTML entity.
    const QString chapter = Read(dir.file(U("site/Работа #1 & 100%/План_/Глава.html")));
    EXPECT_TRUE(chapter.contains(QRegularExpression(U("index.html\">Содержание</a> › <a href=\"[^\"]+\">Работа #1 &amp; 100%</a> › <a href=\"[^\"]+\">План\\?</a></nav>"))))
        << chapter.toStdString();
    EXPECT_TRUE(chapter.contains("<img src=\"%D0%93%D0%BB%D0%B0%D0%B2%D0%B0.pic1.png\"")) << chapter.toStdString();
}

TEST_F(CatalogueExportTest, ACancelledExportLeavesNothing) {
    std::vector<std::pair<QString, int>> tree;
    for (int i = 0; i < 600; ++i) tree.push_back({QString("note %1").arg(i), 0});
    Make(tree);
    std::atomic_bool cancel{false};
    // Calls ExportCatalogue directly, because Export offers no way to set cancel or progress.
    ExportOptions options;
    options.format = ExportFormat::Markdown;
    options.outDir = dir.file("out");
    options.cancel = &cancel;
    int last = 0;
    options.progress = [&](int done, int) {
        last = done;
        // Relies on a progress call with done at exactly 10; the flag is then set in the middle of
        // the run.
        if (done == 10) cancel = true;
    };
    const ExportSummary summary = ExportCatalogue(nodes, options);
    EXPECT_TRUE(summary.cancelled);
    // Shows that the export stopped early, instead of finishing first and then removing its
    // result.
    EXPECT_LT(last, 600);
    // The pattern also catches a working folder whose name merely begins with "out".
    EXPECT_EQ(QDir(dir.path()).entryList({"out*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

TEST_F(CatalogueExportTest, AFullDiskLeavesNoOutdirAndAnExistingFolderIsNeverWrittenInto) {
    test::SmallTmpfs disk(256);
    if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
    Make({{"big", 0}, {"bigger", 0}});
    // "many words " is 11 bytes, so each note holds 220000 bytes of text. The notes lie in the
    // program folder; only the output goes to the small disk.
    for (int i : {0, 1}) WriteNote(i, "{\\rtf1\\ansi " + QByteArray("many words ").repeated(20000) + "\\par}");
    for (ExportFormat format : {ExportFormat::Markdown, ExportFormat::Site}) {
        EXPECT_THROW(Export(format, disk.file("out")), Error);
        // The second format uses the same path, so it also depends on the first having left
        // nothing there.
        EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }
    dir.write("full/mine.txt", "keep");
    EXPECT_THROW(Export(ExportFormat::Markdown, dir.file("full")), Error);
    EXPECT_EQ(QDir(dir.file("full")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"mine.txt"});
    // The same two notes export without trouble where there is room, so it was the disk that made
    // them fail above. The 200000 below is a little under the 220000 bytes of text and would show
    // a cut-off file.
    EXPECT_EQ(Export(ExportFormat::Markdown, dir.file("room")).exported, 2);
    EXPECT_GT(QFile(dir.file("room/bigger.md")).size(), 200000);
}

TEST_F(CatalogueExportTest, TheCommandLineWritesMarkdownAndASite) {
    Make({{U("Работа"), 0}, {U("План"), 1}});
    Protect(1);
    test::CliRun help = test::RunCli(KORVEL_CLI, {"export", "--help"});
    EXPECT_TRUE(help.out.contains("--to txt|html|md|site") && help.out.contains("_index.md")) << help.out.toStdString();
    test::CliRun md = test::RunCli(KORVEL_CLI, {"--dir", dir.path(), "export", "--to", "md", dir.file("md")});
    // A skipped note is a warning, not a failure, so the exit code stays 0.
    EXPECT_EQ(md.exitCode, 0) << md.err.toStdString();
    EXPECT_TRUE(md.err.contains(U("warning: \"План\" is protected, skipped"))) << md.err.toStdString();
    EXPECT_TRUE(md.err.contains("exported 1 notes")) << md.err.toStdString();
    // Работа is still a folder although its only child was skipped: the shape follows the tree,
    // not the notes that were written.
    EXPECT_TRUE(QFile::exists(dir.file(U("md/Работа/_index.md"))));
    EXPECT_EQ(test::RunCli(KORVEL_CLI, {"--dir", dir.path(), "export", "--to", "pdf", dir.file("x")}).exitCode, 1);
    // The file ends in a newline that is not part of the password, and the note must open all the
    // same.
    dir.write("pw", kPassword.toUtf8() + "\n");
    test::CliRun site = test::RunCli(KORVEL_CLI, {"--dir", dir.path(), "export", "--to", "site", dir.file("site"), "--password-file", dir.file("pw")});
    EXPECT_EQ(site.exitCode, 0) << site.err.toStdString();
    EXPECT_TRUE(Read(dir.file(U("site/Работа/План.html"))).contains("sealed words"));
}

}  // namespace
}  // namespace korvel
