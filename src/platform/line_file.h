#pragma once
// Line files: the text files that notes, settings and the catalogue are kept
// in. Written in the ANSI code page (Windows-1251) with CR LF after every
// line; a file that began with a byte-order mark is written back in its own
// encoding, mark included.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvel {

enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct LineList {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Ansi;
};

// Decodes file bytes: a leading UTF-8, UTF-16 LE or UTF-16 BE byte-order mark
// selects that encoding and is dropped; otherwise the ANSI code page. The
// text ends at the first NUL character.
QString DecodeText(const QByteArray& bytes, TextEncoding* encoding = nullptr);
// Splits at CR LF, lone CR and lone LF; a last line without a line end still
// counts; an empty text has no lines.
QStringList SplitLines(QStringView text);
// The same split without building a list: f(QStringView line) per line.
template <typename F>
void ForEachLine(QStringView text, F&& f) {
    const qsizetype n = text.size();
    const QChar* p = text.data();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c == u'\r' || c == u'\n') {
            f(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && p[i + 1].unicode() == u'\n') ++i;
            start = i + 1;
        }
    }
    if (start < n) f(text.mid(start));
}

LineList ParseLines(const QByteArray& bytes);
QByteArray EncodeLines(const QStringList& lines, TextEncoding encoding = TextEncoding::Ansi);
// ANSI text whose first bytes would read back as a byte-order mark is
// written as UTF-8 with its mark instead.
QByteArray EncodeText(QStringView text, TextEncoding encoding);
bool StartsWithByteOrderMark(const QByteArray& bytes);

// Throws Error when the file is missing or cannot be read.
LineList ReadLineFile(const QString& path);
QByteArray ReadWholeFile(const QString& path);
// The same for files whose size has a bound: a file larger than limit bytes
// is refused with an Error naming it (FileTooLargeMessage), and no more than
// limit + 1 of its bytes are ever read.
QByteArray ReadWholeFile(const QString& path, qint64 limit);
LineList ReadLineFile(const QString& path, qint64 limit);
// "The file ... is larger than 64 KB": the refusal of a file over its limit.
QString FileTooLargeMessage(const QString& path, qint64 limit);
// A size as it is shown in messages: "64 KB", "128 MB".
QString SizeText(qint64 bytes);
// Writes atomically (temporary file in the same folder, then rename).
void WriteLineFile(const QString& path, const QStringList& lines, TextEncoding encoding = TextEncoding::Ansi);

}  // namespace korvel
