// CherryTree as the real peer: a notebook written here (as .ctd, and the
// same content as .ctb through sqlite3) is exported to text by CherryTree
// itself and imported by korvel-cli; each node's text must be the same in
// both. Registered only where cherrytree, xvfb-run and sqlite3 are installed.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include "support/cli_run.h"

namespace korvel {
namespace {

// Builds one notebook in memory, writes it in CherryTree's XML or SQLite form, and compares what
// two programs make of it. Notebook gives the nodes, Ctd and CtbSql turn the same nodes into the
// two formats, and both share RichText for the formatted text. CherryTreeText and KorvelText each
// run their program and return the note texts keyed by node id, with trailing newlines removed.
// The tests then compare the two maps node by node, so the expected text comes from CherryTree and
// is not written down here.
struct Run {
    QString text;
    QString attributes;  // as written into <rich_text ...>
};
// The order of nodes in the vector is also the order of siblings in both file formats. Ids start
// at 1, since a parent of 0 means the top level.
struct Node {
    int id = 0;
    int parent = 0;  // 0: top level
    QString name;
    int icon = 0;
    std::vector<Run> runs;
};

// Quotes are escaped along with angle brackets and ampersands, so the result fits both element
// text and a quoted attribute such as the node name.
QString Escape(const QString& text) { return text.toHtmlEscaped(); }

// Nested nodes, formatting of every kind CherryTree writes, several scripts.
std::vector<Node> Notebook() {
    const QStringList words = {"Привет", "мир", "αβγ", "漢字", "café", "ёлка", "текст", "Zürich", "شكرا", "日本語"};
    const QStringList formats = {
        "", "weight=\"heavy\"", "style=\"italic\"", "underline=\"single\"", "foreground=\"#ff0000\"",
        "background=\"#ffff00\" weight=\"heavy\"", "scale=\"h2\"", "strikethrough=\"true\"", "family=\"monospace\"",
        "foreground=\"#0000ffff0000\" style=\"italic\" underline=\"single\""};
    std::vector<Node> nodes;
    int id = 0;
    // Nodes are numbered parent first, three levels deep: 3 at the top, 3 below each of those and
    // 2 below each of these, which makes 3 + 9 + 18 = 30. A top node with all below it takes 10
    // ids, so the top nodes are 1, 11 and 21. The function is held in a std::function because it
    // calls itself.
    std::function<void(int, int, int)> make = [&](int parent, int depth, int count) {
        for (int k = 0; k < count; ++k) {
            Node node;
            node.id = ++id;
            node.parent = parent;
            // The id at the end keeps names unique, which KorvelText relies on when it finds a
            // note by its path. Node 1 takes words[3] and becomes "漢字 1".
            node.name = QString("%1 %2").arg(words[(id * 3) % words.size()]).arg(id);
            // Every fifth node gets icon 11, six of the thirty, so the icon check in the XML test
            // has something to find.
            node.icon = id % 5 == 0 ? 11 : 0;
            const int runs = 3 + id % 5;
            for (int r = 0; r < runs; ++r) {
                // Words and formats are picked by arithmetic, so each run of the test sees the
                // same notebook. For node 1 and r = 2 both words are words[3], the text ends in a
                // newline because 2 % 3 is 2, and the format is formats[3], the underline.
                QString text = words[(id + r) % words.size()] + " " + words[(id * r + 1) % words.size()];
                text += r % 3 == 2 ? "\n" : " ";
                node.runs.push_back({text, formats[(id + r) % formats.size()]});
            }
            // The last run starts with a newline and ends in visible text, so the node's own text
            // has no trailing newline that Trimmed could take away.
            node.runs.push_back({"\nконец " + QString::number(id), ""});
            nodes.push_back(node);
            const int self = id;
            if (depth < 3) make(self, depth + 1, depth == 1 ? 3 : 2);
        }
    };
    make(0, 1, 3);
    return nodes;
}

QString RichText(const Node& node) {
    QString xml;
    // All three values go into one arg call, which fills the places in a single pass, so a percent
    // sign and digit inside the text would not be taken for a place to fill. A run without
    // attributes gets no blank after the tag name.
    for (const Run& run : node.runs)
        xml += QString("<rich_text%1%2>%3</rich_text>").arg(run.attributes.isEmpty() ? "" : " ", run.attributes, Escape(run.text));
    return xml;
}

QByteArray Ctd(const std::vector<Node>& nodes) {
    // Each call picks out the direct children of one parent in vector order and nests their own
    // children inside the node element, after its text. Starting from 0 writes the whole tree, and
    // a node without children adds an empty string.
    std::function<QString(int)> children = [&](int parent) {
        QString xml;
        for (const Node& node : nodes) {
            if (node.parent != parent) continue;
            xml += QString("<node name=\"%1\" unique_id=\"%2\" prog_lang=\"custom-colors\" tags=\"\" readonly=\"0\" "
                           "custom_icon_id=\"%3\" is_bold=\"0\" foreground=\"\" ts_creation=\"0\" ts_lastsave=\"0\">")
                       .arg(Escape(node.name))
                       .arg(node.id)
                       .arg(node.icon);
            xml += RichText(node) + children(node.id) + "</node>\n";
        }
        return xml;
    };
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cherrytree>\n<bookmarks list=\"\"/>\n" + children(0) +
            "</cherrytree>\n")
        .toUtf8();
}

// The same notebook as CherryTree's SQLite file.
QString CtbSql(const std::vector<Node>& nodes) {
    // SQL writes a single quote inside a string as two, so it's becomes 'it''s'. The text is taken
    // by value because replace changes it in place.
    auto quote = [](QString text) { return "'" + text.replace("'", "''") + "'"; };
    QString sql =
        "CREATE TABLE node (node_id INTEGER UNIQUE,name TEXT,txt TEXT,syntax TEXT,tags TEXT,is_ro INTEGER,"
        "is_richtxt INTEGER,has_codebox INTEGER,has_table INTEGER,has_image INTEGER,level INTEGER,"
        "ts_creation INTEGER,ts_lastsave INTEGER);\n"
        "CREATE TABLE codebox (node_id INTEGER,offset INTEGER,justification TEXT,txt TEXT,syntax TEXT,width INTEGER,"
        "height INTEGER,is_width_pix INTEGER,do_highl_bra INTEGER,do_show_linenum INTEGER);\n"
        "CREATE TABLE grid (node_id INTEGER,offset INTEGER,justification TEXT,txt TEXT,col_min INTEGER,col_max INTEGER);\n"
        "CREATE TABLE image (node_id INTEGER,offset INTEGER,justification TEXT,anchor TEXT,png BLOB,filename TEXT,"
        "link TEXT,time INTEGER);\n"
        "CREATE TABLE children (node_id INTEGER UNIQUE,father_id INTEGER,sequence INTEGER,master_id INTEGER);\n"
        "CREATE TABLE bookmark (node_id INTEGER UNIQUE,sequence INTEGER);\n"
        "BEGIN;\n";
    // A missing key starts at 0 and is raised before use, so the siblings under each parent are
    // numbered from 1. Node 11, the second at the top, gets 2.
    std::map<int, int> sequence;
    for (const Node& node : nodes) {
        const QString txt = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><node>" + RichText(node) + "</node>";
        // The icon shares the is_ro column with the flag in its lowest bit. Shifted left by one,
        // icon 11 is stored as 22 and the flag stays 0.
        sql += QString("INSERT INTO node VALUES(%1,%2,%3,'custom-colors','',%4,1,0,0,0,0,0,0);\n")
                   .arg(node.id)
                   .arg(quote(node.name), quote(txt))
                   .arg(node.icon << 1);
        sql += QString("INSERT INTO children VALUES(%1,%2,%3,0);\n").arg(node.id).arg(node.parent).arg(++sequence[node.parent]);
    }
    return sql + "COMMIT;\n";
}

// The two exports may end a note with a different number of newlines, so those at the end are
// dropped on both sides. Newlines at the start or in the middle stay and are compared.
QString Trimmed(QString text) {
    while (text.endsWith('\n')) text.chop(1);
    return text;
}

// CherryTree's text export: one file per node, "<path>_<id>.txt", its
// first line the node's name as a heading.
std::map<int, QString> CherryTreeText(const QString& notebook, const QString& out) {
    QProcess process;
    // The -a option lets xvfb-run look for a free display number, so a display already in use does
    // not stop the test.
    process.start("xvfb-run", {"-a", "cherrytree", notebook, "-t", out});
    // ASSERT cannot be used in a function that returns a value. After a failure here the map comes
    // back short or empty, and the size check in the test stops before any lookup.
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    std::map<int, QString> texts;
    QDirIterator it(out, {"*.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).completeBaseName();
        // Only the digits after the last underscore are the id, so underscores within the path do
        // no harm: "a_b_12" gives 12.
        const int id = name.mid(name.lastIndexOf('_') + 1).toInt();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        text = text.mid(text.indexOf('\n') + 1);  // the heading
        texts[id] = Trimmed(text);
    }
    return texts;
}

// Korvel's text export of what it imported, by node (captions are unique).
std::map<int, QString> KorvelText(const std::vector<Node>& nodes, const QString& notebook, const QString& data,
                                  const QString& out) {
    QDir().mkpath(data);
    const test::CliRun imported = test::RunCli(KORVEL_CLI, {"--dir", data, "import", notebook});
    EXPECT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // The import prints how many notes it made: the 30 nodes and one category for the notebook
    // itself, so 31.
    EXPECT_EQ(imported.out, QString("%1\n").arg(nodes.size() + 1));
    const test::CliRun exported = test::RunCli(KORVEL_CLI, {"--dir", data, "export", "--to", "txt", out});
    EXPECT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    std::map<int, QString> paths;
    // Climbs from a node to the top and puts the notebook's base name in front, since the import
    // places everything under that category. Node 3 of book.ctd becomes "book/漢字 1/текст 2/日本語 3".
    // The names hold no character that a file name would have to replace.
    std::function<QString(int)> pathOf = [&](int id) -> QString {
        for (const Node& node : nodes)
            if (node.id == id) return (node.parent ? pathOf(node.parent) : QFileInfo(notebook).completeBaseName()) + "/" + node.name;
        return QString();
    };
    std::map<int, QString> texts;
    for (const Node& node : nodes) {
        QFile file(out + "/" + pathOf(node.id) + "/note.txt");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        texts[node.id] = Trimmed(QString::fromUtf8(file.readAll()));
    }
    return texts;
}

// Each test gets its own folder, removed when the test ends, and the same generated notebook, so
// both formats are tested with equal content.
class CherryTreePeerTest : public ::testing::Test {
protected:
    QTemporaryDir work;
    std::vector<Node> nodes = Notebook();
};

TEST_F(CherryTreePeerTest, AnXmlNotebookReadsAsCherryTreeExportsIt) {
    const QString ctd = work.path() + "/book.ctd";
    QFile file(ctd);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Ctd(nodes));
    // Closing writes out what is still buffered. Both programs open the file by its path and would
    // otherwise see part of it.
    file.close();
    const auto theirs = CherryTreeText(ctd, work.path() + "/ct");
    const auto ours = KorvelText(nodes, ctd, work.path() + "/data/", work.path() + "/txt");
    // The sizes are checked first because at() throws for a missing id, which would end the test
    // without showing the difference.
    ASSERT_EQ(theirs.size(), nodes.size());
    for (const Node& node : nodes) EXPECT_EQ(ours.at(node.id), theirs.at(node.id)) << node.name.toStdString();
    // Icons: CherryTree's star is ours.
    const test::CliRun tree = test::RunCli(KORVEL_CLI, {"--dir", work.path() + "/data/", "tree", "--format", "tsv"});
    // With a tab on both sides 38 matches only as a whole column, not as part of a longer number.
    EXPECT_TRUE(tree.out.contains(QString("\t38\t")));
}

TEST_F(CherryTreePeerTest, AnSqliteNotebookReadsAsCherryTreeExportsIt) {
    const QString ctb = work.path() + "/book.ctb";
    QProcess sqlite;
    sqlite.start("sqlite3", {ctb});
    ASSERT_TRUE(sqlite.waitForStarted());
    sqlite.write(CtbSql(nodes).toUtf8());
    // sqlite3 reads its commands until the input ends. Without closing the channel it would keep
    // waiting and the next line would time out.
    sqlite.closeWriteChannel();
    ASSERT_TRUE(sqlite.waitForFinished(60000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    // The bytes are taken after sqlite3 has finished and before the import, so the comparison
    // below sees what the import alone did.
    const QByteArray before = [&] {
        QFile f(ctb);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // Korvel runs before CherryTree here, unlike in the XML test, so that a change made by
    // CherryTree cannot be mistaken for one made by the import.
    const auto ours = KorvelText(nodes, ctb, work.path() + "/data/", work.path() + "/txt");
    // Read-only and immutable: not a byte of the notebook changed, no journal beside it.
    QFile after(ctb);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_FALSE(QFileInfo::exists(ctb + "-journal"));
    const auto theirs = CherryTreeText(ctb, work.path() + "/ct");
    ASSERT_EQ(theirs.size(), nodes.size());
    for (const Node& node : nodes) EXPECT_EQ(ours.at(node.id), theirs.at(node.id)) << node.name.toStdString();
}

}  // namespace
}  // namespace korvel
