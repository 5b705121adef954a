// Notes as Markdown, read back by independent readers (pandoc and
// cmark-gfm from the system): the words a reader sees are the note's words,
// the marks are the note's marks.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "exchange/markdown_export.h"
#include "notes/note_text.h"
#include "notes/text_export.h"

namespace korvel {
namespace {

QTextDocument* FromRtf(const QByteArray& rtf, QTextDocument* document) {
    LoadNoteText(rtf, NoteTextMode::Rich, document);
    return document;
}

// Every note gets the same front matter here: 3 becomes the icon and 2 the order. The last list,
// the pictures, stays empty.
QString Markdown(const QTextDocument& document) { return NoteToMarkdown(document, MarkdownNote{"Заметка", 3, 2, {}, {}}); }

// ran is false only when the program is not installed, and callers skip such a result. A program
// that was found but failed has ran set and an error text in html.
struct Rendered {
    bool ran = false;
    QString html;
};

// The reader's HTML of the Markdown, or nothing when it is not installed.
Rendered Render(const QString& program, const QStringList& args, const QString& markdown) {
    if (QStandardPaths::findExecutable(program).isEmpty()) return {};
    QProcess process;
    process.start(program, args);
    process.write(markdown.toUtf8());
    // The reader takes its input from stdin up to the end of file; with the channel left open it
    // would keep waiting until the timeout.
    process.closeWriteChannel();
    // A timeout or a non-zero exit code still counts as a run. The "failed: " text then goes into
    // the comparisons, which makes the test fail with the program's own message instead of passing
    // over it.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return {true, "failed: " + process.readAllStandardError()};
    return {true, QString::fromUtf8(process.readAllStandardOutput())};
}

// The text an HTML page shows, as words.
QStringList WordsOfHtml(QString html) {
    // Readers write a break as <br>, <br/> or <br />. Each becomes a space, so one<br />two gives
    // two words.
    html.replace(QRegularExpression("<br */?>"), " ");
    QTextDocument page;
    // Loading the page into a document drops the tags and resolves entities, so &amp;amp; in the
    // source counts as the characters a reader would see.
    page.setHtml(html);
    return page.toPlainText().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

QStringList WordsOfText(const QString& text) {
    // Without the Unicode option \s does not match U+2028, so the line separator is replaced
    // first; otherwise the words around a soft break would stick together. The copy keeps the
    // caller's string unchanged.
    return QString(text).replace(QChar::LineSeparator, ' ').split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

// The first item is the program, the rest are its arguments. cmark-gfm has tables and
// strikethrough only as extensions to be switched on, and without --unsafe it leaves out raw HTML
// such as <u>.
const QStringList kReaders[] = {{"pandoc", "-f", "gfm", "-t", "html"}, {"cmark-gfm", "-e", "table", "-e", "strikethrough", "--unsafe"}};

// Gives one result per reader, in the order of kReaders, including readers that did not run.
std::vector<Rendered> RenderAll(const QString& markdown, bool withFrontMatter = false) {
    std::vector<Rendered> out;
    for (const QStringList& reader : kReaders) {
        QString input = markdown;
        // cmark-gfm knows no front matter; pandoc takes it as the title.
        if (reader.first() == "cmark-gfm" && !withFrontMatter) input = input.mid(input.indexOf("\n---\n") + 5);
        out.push_back(Render(reader.first(), reader.mid(1), input));
    }
    return out;
}

// Text that Markdown would take for markup, at the start of a line, inside
// a word, in a table cell; the reader must show each character as it is.
TEST(MarkdownExport, EveryReaderShowsTheNotesOwnWords) {
    const QByteArray cases[] = {
        "{\\rtf1\\ansi *not italic* _nor this_ **nor bold** `code` [link](x) <b>tag</b> &amp; a|b ~~x~~ \\\\ back\\par}",
        "{\\rtf1\\ansi # not a heading\\par - not a list\\par + nor this\\par 1. nor numbered\\par 2) nor this\\par"
        " > no quote\\par ===\\par ---\\par ***\\par ```\\par ~~~ \\par}",
        "{\\rtf1\\ansi     four spaces are no code\\par\\tab tab too\\par}",
        "{\\rtf1\\ansi first line\\line # second line\\line - third\\par}",
        "{\\rtf1\\ansi \\b bold\\b0  \\i italic\\i0  \\ul under\\ulnone  \\strike gone\\strike0  \\b\\i both\\b0\\i0\\par}",
        // A long marked run that the writer wraps over several lines.
        "{\\rtf1\\ansi plain \\b one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
        "fifteen sixteen seventeen eighteen nineteen twenty - 1. # end \\b0\\par next\\par}",
        // A run that ends just where the writer would wrap the line.
        "{\\rtf1\\ansi \\b kniga invoice muzyka shopping contract version proekt programma contract proekt \\b0 "
        "film proekt mashina ispravlenie rabota reliz remont ispravlenie dom sborka\\par}",
        "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 \\'ec\\'e8\\'f0 *\\'e7\\'e2\\'b8\\'e7\\'e4\\'fb*\\par}",
    };
    for (const QByteArray& rtf : cases) {
        QTextDocument document;
        FromRtf(rtf, &document);
        const QString markdown = Markdown(document);
        // The expected words come from the plain-text export of the same document, so each case
        // needs only its RTF and no hand-written answer.
        const QStringList expected = WordsOfText(ToPlainText(document));
        for (const Rendered& r : RenderAll(markdown)) {
            if (!r.ran) continue;
            EXPECT_EQ(WordsOfHtml(r.html), expected) << rtf.constData() << "\n" << markdown.toStdString() << "\n" << r.html.toStdString();
            // Comparing words would not notice a line turned into a heading or list item, so the
            // tags are checked as well. "<h" covers h1 to h6; it can be this broad because pandoc
            // runs without -s and gives a fragment with no <html> or <head>.
            EXPECT_FALSE(r.html.contains("<pre") || r.html.contains("<code") || r.html.contains("<h") ||
                         r.html.contains("<li") || r.html.contains("<blockquote") || r.html.contains("<hr"))
                << markdown.toStdString() << "\n" << r.html.toStdString();
        }
    }
}

TEST(MarkdownExport, MarksAndLineBreaksAsAReaderShowsThem) {
    QTextDocument document;
    FromRtf("{\\rtf1\\ansi a \\b bold\\b0  b \\i italic\\i0  c \\ul under\\ulnone  d \\strike gone\\strike0 "
            "\\cf1 red\\cf0\\line after break\\par}",
            &document);
    const QString markdown = Markdown(document);
    EXPECT_TRUE(markdown.contains("**bold**")) << markdown.toStdString();
    // Markdown has no mark of its own for underline, so it travels as raw HTML.
    EXPECT_TRUE(markdown.contains("<u>under</u>")) << markdown.toStdString();
    for (const Rendered& r : RenderAll(markdown)) {
        if (!r.ran) continue;
        EXPECT_TRUE(r.html.contains("<strong>bold</strong>")) << r.html.toStdString();
        EXPECT_TRUE(r.html.contains("<em>italic</em>")) << r.html.toStdString();
        EXPECT_TRUE(r.html.contains("<u>under</u>")) << r.html.toStdString();
        EXPECT_TRUE(r.html.contains("<del>gone</del>")) << r.html.toStdString();
        // Readers differ in how they write the tag and may put a newline after it; the pattern
        // takes both.
        EXPECT_TRUE(r.html.contains(QRegularExpression("red<br */?>\\s*after break"))) << r.html.toStdString();
        EXPECT_FALSE(r.html.contains("color")) << r.html.toStdString();
    }
}

TEST(MarkdownExport, ListsStayListsWithLongMarkedItems) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat plain, bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText("intro", plain);
    for (QTextListFormat::Style style : {QTextListFormat::ListDisc, QTextListFormat::ListDecimal}) {
        // createList turns the current block into the first item, so a new block is needed first;
        // otherwise the text before it would join the list. The plain insertBlock calls further
        // down inherit the list and add items to it.
        cursor.insertBlock();
        cursor.createList(style);
        cursor.insertText("short item", plain);
        cursor.insertBlock();
        cursor.insertText("a long item that goes on and on well past the width a writer wraps its lines at, with ", plain);
        cursor.insertText("a marked part in", bold);
        // The bold run ends in the middle of "inside", so the closing mark has a letter right
        // after it.
        cursor.insertText("side a word and ", plain);
        cursor.insertText("one that stands alone", bold);
        cursor.insertText(" at the end of it all", plain);
        cursor.insertBlock();
        // The item's own text begins with a dash and holds an asterisk; both must come out as
        // characters, not as a nested list or emphasis.
        cursor.insertText("- last * item", plain);
        // A fresh block format belongs to no list, which is what ends the list before "outro".
        cursor.insertBlock(QTextBlockFormat());
        cursor.insertText("outro", plain);
    }
    const QString markdown = Markdown(document);
    // The plain-text export puts "1. " or "• " before items, while the words read from HTML have
    // no such markers, so they are removed at each line start. The dash of "- last * item" does
    // not match and stays.
    const QStringList expected = WordsOfText(ToPlainText(document).remove(QRegularExpression("(?m)^(\\d+\\.|•) ")));
    for (const Rendered& r : RenderAll(markdown)) {
        if (!r.ran) continue;
        // Two lists of three items make 6, each list staying in one piece. Each has two bold runs,
        // hence 4 below.
        EXPECT_EQ(r.html.count("<li"), 6) << markdown.toStdString() << r.html.toStdString();
        EXPECT_EQ(r.html.count("<ul"), 1) << r.html.toStdString();
        EXPECT_EQ(r.html.count("<ol"), 1) << r.html.toStdString();
        EXPECT_EQ(r.html.count(QRegularExpression("<(strong|b)>")), 4) << markdown.toStdString() << r.html.toStdString();
        EXPECT_EQ(WordsOfHtml(r.html), expected) << markdown.toStdString() << r.html.toStdString();
    }
}

TEST(MarkdownExport, TablesAreGitHubTables) {
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText("before");
    QTextTable* table = cursor.insertTable(3, 3);
    // The bar separates cells in a Markdown table, so unescaped it would split this header in two.
    table->cellAt(0, 0).firstCursorPosition().insertText("head|er");
    table->cellAt(0, 1).firstCursorPosition().insertText("second");
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    table->cellAt(1, 0).firstCursorPosition().insertText("bold cell", bold);
    QTextCursor cell = table->cellAt(1, 1).firstCursorPosition();
    cell.insertText("two");
    // A row of a Markdown table is a single line, so the second paragraph can only follow as a
    // <br>.
    cell.insertBlock();
    cell.insertText("paragraphs");
    table->cellAt(2, 1).firstCursorPosition().insertText("- not a list");
    // The third column is empty from top to bottom.
    cursor.movePosition(QTextCursor::End);
    // The move to the end has put the cursor behind the table, so this text is an ordinary
    // paragraph.
    cursor.insertText("after");
    const QString markdown = Markdown(document);
    for (const Rendered& r : RenderAll(markdown)) {
        if (!r.ran) continue;
        const QString html = r.html;
        EXPECT_EQ(html.count("<table"), 1) << markdown.toStdString() << html.toStdString();
        EXPECT_EQ(html.count("<tr"), 3) << html.toStdString();
        // Three rows of three, with the empty cells counted too. The space or > after the name
        // keeps <thead> from being taken for a <th>.
        EXPECT_EQ(html.count(QRegularExpression("<t[hd][ >]")), 9) << markdown.toStdString() << html.toStdString();
        EXPECT_TRUE(html.contains("head|er")) << html.toStdString();
        EXPECT_TRUE(html.contains("<strong>bold cell</strong>")) << html.toStdString();
        EXPECT_TRUE(html.contains(QRegularExpression("two<br */?>paragraphs"))) << html.toStdString();
        EXPECT_TRUE(html.contains("- not a list")) << html.toStdString();
        EXPECT_TRUE(html.contains("before") && html.contains("after")) << html.toStdString();
    }
}

TEST(MarkdownExport, FrontMatterAndPicturesAreReadAsSuch) {
    QTextDocument document;
    FromRtf("{\\rtf1\\ansi text\\par}", &document);
    const QString markdown = NoteToMarkdown(
        document, MarkdownNote{"A \"quoted\" \\ caption: # [x]", 7, 4, {}, {"A%20B.pic1.jpg", "A%20B.pic2.png"}});
    // Inside the quoted title each quote and backslash gets a backslash before it, while the
    // colon, # and brackets stay as they are.
    EXPECT_TRUE(markdown.startsWith("---\ntitle: \"A \\\"quoted\\\" \\\\ caption: # [x]\"\nicon: 7\norder: 4\n---\n"))
        << markdown.toStdString();
    // With -s pandoc writes a whole page, and only that has a <title> to hold the caption.
    const Rendered pandoc = Render("pandoc", {"-f", "gfm", "-t", "html", "-s"}, markdown);
    // Skipped only here, so the front matter's exact text is checked even without pandoc.
    if (!pandoc.ran) GTEST_SKIP() << "pandoc is not installed";
    EXPECT_TRUE(pandoc.html.contains("<title>A &quot;quoted&quot; \\ caption: # [x]</title>")) << pandoc.html.toStdString();
    EXPECT_TRUE(pandoc.html.contains("<img src=\"A%20B.pic1.jpg\"")) << pandoc.html.toStdString();
    EXPECT_TRUE(pandoc.html.contains("<img src=\"A%20B.pic2.png\"")) << pandoc.html.toStdString();
    EXPECT_FALSE(pandoc.html.contains("icon:")) << pandoc.html.toStdString();
}

}  // namespace
}  // namespace korvel
