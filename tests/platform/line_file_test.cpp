/*
 * Covers turning bytes into lines with a detected encoding, writing lines back as bytes, the size
 * limit on reads, and a few code pages. Some cases stay in memory, while others write to a
 * temporary directory and read the result back. The encoding found on reading is handed to the
 * next write, which is how a file keeps its byte order mark.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "platform/code_page.h"
#include "platform/error.h"
#include "support/file_state.h"
#include "support/qt_print.h"
#include "platform/line_file.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

struct ReadCase {
    const char* name;
    // Rows with NUL bytes build this array with an explicit length, since a plain literal would
    // end at its first NUL.
    QByteArray bytes;
    QStringList lines;
    TextEncoding encoding;
};

TEST(LineFile, ReadsEveryEncodingAndLineEnd) {
    const ReadCase cases[] = {
        {"empty file has no lines", QByteArray(), {}, TextEncoding::Ansi},
        {"crlf", "a\r\nb\r\n", {"a", "b"}, TextEncoding::Ansi},
        {"lone cr and lone lf", "a\rb\nc", {"a", "b", "c"}, TextEncoding::Ansi},
        {"last line without end", "a\r\nb", {"a", "b"}, TextEncoding::Ansi},
        {"blank lines kept", "\r\n\r\nx\r\n", {"", "", "x"}, TextEncoding::Ansi},
        {"cp1251", "\xcf\xf0\xe8\xe2\xe5\xf2\r\n", {QString::fromUtf8("Привет")}, TextEncoding::Ansi},
        {"nul ends the text", QByteArray("ab\r\ncd\0ef\r\ngh", 13), {"ab", "cd"}, TextEncoding::Ansi},
        {"utf8 bom", "\xEF\xBB\xBF\xD0\xAF\r\nz", {QString::fromUtf8("Я"), "z"}, TextEncoding::Utf8},
        {"utf16le bom", QByteArray("\xFF\xFE\x2F\x04\x0D\x00\x0A\x00x\x00", 10), {QString::fromUtf8("Я"), "x"},
         TextEncoding::Utf16LE},
        {"utf16be bom", QByteArray("\xFE\xFF\x04\x2F\x00\x0A\x00x", 8), {QString::fromUtf8("Я"), "x"},
         TextEncoding::Utf16BE},
        {"utf16 nul ends the text", QByteArray("\xFF\xFEq\x00\x00\x00r\x00", 8), {"q"}, TextEncoding::Utf16LE},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        LineList list = ParseLines(c.bytes);
        EXPECT_EQ(list.lines, c.lines);
        EXPECT_EQ(list.encoding, c.encoding);
    }
}

TEST(LineFile, WritesAnsiWithCrLfAfterEveryLine) {
    // An empty string still gets its line end, so three lines give three CR LF pairs, while an
    // empty list gives no bytes.
    EXPECT_EQ(EncodeLines({QString::fromUtf8("Привет"), "", "x"}), QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2\r\n\r\nx\r\n"));
    EXPECT_EQ(EncodeLines({}), QByteArray());
    // Characters missing from the code page become a similar letter or "?".
    EXPECT_EQ(EncodeLines({QString::fromUtf8("é中😀")}), QByteArray("e??\r\n"));
    // Never a blank: an ideographic space is no similar letter for a space.
    EXPECT_EQ(EncodeLines({QString::fromUtf8("\u3000x")}), QByteArray("?x\r\n"));
}

TEST(LineFile, AnsiTextThatLooksLikeAMarkReadsBackAsWritten) {
    // In code page 1251 these beginnings are the bytes FE FF, FF FE and EF BB BF, the same as the
    // UTF-16 and UTF-8 marks. Only the lines are compared, so the encoding reported for them is
    // left open.
    for (const char* first : {"юя", "яю", "п»ї"}) {
        const QStringList lines{QString::fromUtf8(first) + "d", "x"};
        EXPECT_EQ(ParseLines(EncodeLines(lines)).lines, lines) << first;
    }
}

TEST(LineFile, FileWithMarkIsWrittenBackInItsEncoding) {
    test::TempProgramDir dir;
    for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Utf16BE, TextEncoding::Ansi}) {
        const QStringList lines{QString::fromUtf8("Заметка 中"), "two"};
        WriteLineFile(dir.file("f.txt"), lines, enc);
        LineList back = ReadLineFile(dir.file("f.txt"));
        EXPECT_EQ(back.encoding, enc);
        // Code page 1251 has no 中, so the first write already turns it into "?". The three Unicode
        // encodings keep it.
        if (enc == TextEncoding::Ansi)
            EXPECT_EQ(back.lines, (QStringList{QString::fromUtf8("Заметка ?"), "two"}));
        else
            EXPECT_EQ(back.lines, lines);
        // The second file is written from what was read, so equal bytes show that mark, text and
        // line ends survive a read and a write.
        WriteLineFile(dir.file("g.txt"), back.lines, back.encoding);
        EXPECT_EQ(dir.read("g.txt"), dir.read("f.txt"));
    }
}

TEST(LineFile, MissingFileIsAClearError) {
    test::TempProgramDir dir;
    try {
        ReadLineFile(dir.file("nothing.kvl"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("nothing.kvl"));
    }
}

// A bounded read takes a file up to its limit and refuses a larger one by
// name, without reading it: a sparse gigabyte is refused as fast as a
// small file.
TEST(LineFile, ABoundedReadRefusesALargerFileByName) {
    test::TempProgramDir dir;
    // A whole number of kilobytes, because the message expected below gives it as 4 КБ.
    const qint64 limit = 4096;
    const struct {
        qint64 size;
        bool reads;
    } cases[] = {{0, true}, {limit, true}, {limit + 1, false}, {qint64(1) << 30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(test::MakeSparse(dir.file("f.kvl"), c.size));
        if (c.reads) {
            // A sparse file reads as zero bytes. At the limit the whole-file read therefore
            // returns all 4096 of them, while the line read finds no line.
            EXPECT_EQ(ReadWholeFile(dir.file("f.kvl"), limit).size(), c.size);
            EXPECT_EQ(ReadLineFile(dir.file("f.kvl"), limit).lines, QStringList());  // NUL ends the text
            continue;
        }
        // Both readers must refuse with the same message, so each is wrapped as a function without
        // arguments and run through one check.
        for (const auto& read : {std::function<void()>([&] { ReadWholeFile(dir.file("f.kvl"), limit); }),
                                 std::function<void()>([&] { ReadLineFile(dir.file("f.kvl"), limit); })}) {
            try {
                read();
                // Records the failure and carries on, where FAIL would leave the test before the
                // second reader is tried.
                ADD_FAILURE() << "read";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8("Файл \"%1\" больше 4 КБ и не прочитан.").arg(QDir::toNativeSeparators(dir.file("f.kvl"))));
            }
        }
    }
    EXPECT_EQ(SizeText(64 * 1024), QString::fromUtf8("64 КБ"));
    EXPECT_EQ(SizeText(128LL * 1024 * 1024), QString::fromUtf8("128 МБ"));
    EXPECT_EQ(SizeText(1000), QString::fromUtf8("1000 байт"));
}

TEST(CodePage, KnowsTheCommonWindowsPages) {
    for (int n : {1251, 1252, 1250, 1253, 1254, 1257, 866}) {
        const CodePage* page = CodePage::forNumber(n);
        // The next line uses the pointer, so a null one has to end the test here.
        ASSERT_NE(page, nullptr) << n;
        EXPECT_TRUE(page->isSingleByte()) << n;
    }
    EXPECT_EQ(CodePage::forNumber(1252)->decode(QByteArray("\x80")), QString(QChar(0x20AC)));
    const CodePage* sjis = CodePage::forNumber(932);
    ASSERT_NE(sjis, nullptr);
    EXPECT_FALSE(sjis->isSingleByte());
    // Two lead and trail byte pairs, 93 FA and 96 7B, give two characters.
    EXPECT_EQ(sjis->decode(QByteArray("\x93\xfa\x96\x7b")), QString::fromUtf8("日本"));
}

}  // namespace
}  // namespace korvel
