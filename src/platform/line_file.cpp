/*
 * Turns files into lists of text lines and back. Reading takes the whole file as bytes, picks the
 * encoding from the byte-order mark, decodes, and splits; the encoding found travels with the
 * lines, so a caller can write them back in the same one. Writing joins the lines, encodes them
 * and replaces the file atomically. Failures to open or read are thrown as Error with a message
 * ready to show.
 */
#include "platform/line_file.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include "platform/atomic_file.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "base/messages.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

// Starts past the mark at start. An odd last byte is dropped: 5 bytes from start 2 give one unit.
// Little-endian bytes 16 04 become U+0416.
QString fromUtf16(const QByteArray& bytes, qsizetype start, bool bigEndian) {
    const qsizetype units = (bytes.size() - start) / 2;
    QString text(units, Qt::Uninitialized);
    QChar* out = text.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + start);
    for (qsizetype i = 0; i < units; ++i) {
        char16_t u = bigEndian ? char16_t(p[2 * i] << 8 | p[2 * i + 1]) : char16_t(p[2 * i + 1] << 8 | p[2 * i]);
        out[i] = QChar(u);
    }
    return text;
}

// Text ends at its first NUL, whatever follows it.
void cutAtNul(QString& text) {
    qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0) text.truncate(nul);
}

}  // namespace

// The mark is not part of the returned text, and encoding may be null. Bytes without a mark are
// taken as ANSI, even if they happen to be UTF-8.
QString DecodeText(const QByteArray& bytes, TextEncoding* encoding) {
    TextEncoding found = TextEncoding::Ansi;
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        found = TextEncoding::Utf8;
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE")) {
        found = TextEncoding::Utf16LE;
        text = fromUtf16(bytes, 2, false);
    } else if (bytes.startsWith("\xFE\xFF")) {
        found = TextEncoding::Utf16BE;
        text = fromUtf16(bytes, 2, true);
    } else {
        // Cut before decoding, so bytes after a NUL never reach the code page.
        qsizetype nul = bytes.indexOf('\0');
        text = CodePage::ansi().decode(bytes.constData(), nul < 0 ? bytes.size() : nul);
    }
    cutAtNul(text);
    if (encoding) *encoding = found;
    return text;
}

QStringList SplitLines(QStringView text) {
    QStringList lines;
    ForEachLine(text, [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

LineList ParseLines(const QByteArray& bytes) {
    LineList list;
    list.lines = SplitLines(DecodeText(bytes, &list.encoding));
    return list;
}

// These must stay the same marks DecodeText looks for, since EncodeText relies on this to foresee
// a misreading.
bool StartsWithByteOrderMark(const QByteArray& bytes) {
    return bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
}

QByteArray EncodeText(QStringView text, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Ansi: {
            // The result can therefore be UTF-8 although ANSI was asked for, and the next read
            // then reports Utf8.
            QByteArray bytes = CodePage::ansi().encode(text);
            // Text beginning with "яю", "юя" or "п»ї" would read back as a
            // byte-order mark and turn into garbage; UTF-8 with its mark
            // reads back as written.
            if (StartsWithByteOrderMark(bytes)) return EncodeText(text, TextEncoding::Utf8);
            return bytes;
        }
        case TextEncoding::Utf8: return "\xEF\xBB\xBF" + text.toUtf8();
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            const bool big = encoding == TextEncoding::Utf16BE;
            QByteArray out;
            out.reserve(2 + text.size() * 2);
            out.append(big ? "\xFE\xFF" : "\xFF\xFE", 2);
            for (QChar c : text) {
                // Works on UTF-16 units, so a surrogate pair is written as two units, each in the
                // chosen byte order.
                char hi = static_cast<char>(c.unicode() >> 8), lo = static_cast<char>(c.unicode() & 0xFF);
                if (big) { out.append(hi); out.append(lo); } else { out.append(lo); out.append(hi); }
            }
            return out;
        }
    }
    return {};
}

// The last line gets its CR LF too: "a" and "b" become 6 characters, the total reserved here. No
// lines give an empty text.
QByteArray EncodeLines(const QStringList& lines, TextEncoding encoding) {
    QString text;
    qsizetype total = 0;
    for (const QString& line : lines) total += line.size() + 2;
    text.reserve(total);
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return EncodeText(text, encoding);
}

namespace {

// A negative limit means none. The descriptor is closed before each Error thrown after the open.
QByteArray ReadFileUpTo(const QString& path, qint64 limit) {
    const QString shown = QDir::toNativeSeparators(path);
    // Non-blocking, so a FIFO in place of a file cannot hang the open; only
    // a regular file is read at all (a FIFO or a device would never end).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) throw Error(ResString(msg::kFileNotFound).arg(shown));
        throw Error(ResString(msg::kCannotOpenFile).arg(shown, QString::fromLocal8Bit(std::strerror(error))));
    }
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the one read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Error(ResString(msg::kNotARegularFile).arg(shown));
    }
    // Refuses early, before reading; a file of exactly limit bytes passes.
    if (limit >= 0 && info.st_size > limit) {
        ::close(fd);
        throw Error(FileTooLargeMessage(path, limit));
    }
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[1 << 16];
    while (true) {
        // A file that grows while it is read is cut one byte past the limit.
        const qint64 room = limit < 0 ? qint64(sizeof buffer) : std::min<qint64>(sizeof buffer, limit + 1 - bytes.size());
        // With limit 10, the room after 10 bytes is 1; an eleventh byte makes it 0 and ends the
        // loop, and the size check below throws.
        if (room <= 0) break;
        const ssize_t n = ::read(fd, buffer, static_cast<size_t>(room));
        // A signal interrupted the read before it got data, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw Error(ResString(msg::kCannotReadFile).arg(shown, QString::fromLocal8Bit(std::strerror(error))));
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (limit >= 0 && bytes.size() > limit) throw Error(FileTooLargeMessage(path, limit));
    return bytes;
}

}  // namespace

// Uses the largest unit that divides evenly, so nothing is rounded: 2097152 is 2 megabytes,
// 1572864 is 1536 kilobytes, 1500 stays in bytes.
QString SizeText(qint64 bytes) {
    constexpr qint64 kMegabyte = 1024 * 1024;
    if (bytes >= kMegabyte && bytes % kMegabyte == 0) return ResString(msg::kSizeMegabytes).arg(bytes / kMegabyte);
    if (bytes >= 1024 && bytes % 1024 == 0) return ResString(msg::kSizeKilobytes).arg(bytes / 1024);
    return ResString(msg::kSizeBytes).arg(bytes);
}

QString FileTooLargeMessage(const QString& path, qint64 limit) {
    return ResString(msg::kFileTooLarge).arg(QDir::toNativeSeparators(path), SizeText(limit));
}

QByteArray ReadWholeFile(const QString& path) { return ReadFileUpTo(path, -1); }

// A negative limit becomes 0, which lets only an empty file through; passed on unchanged it would
// lift the limit.
QByteArray ReadWholeFile(const QString& path, qint64 limit) { return ReadFileUpTo(path, std::max<qint64>(limit, 0)); }

LineList ReadLineFile(const QString& path) { return ParseLines(ReadWholeFile(path)); }

LineList ReadLineFile(const QString& path, qint64 limit) { return ParseLines(ReadWholeFile(path, limit)); }

void WriteLineFile(const QString& path, const QStringList& lines, TextEncoding encoding) {
    WriteFileAtomically(path, EncodeLines(lines, encoding));
}

}  // namespace korvel
