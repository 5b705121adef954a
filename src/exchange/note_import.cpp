/*
 * Turns a folder or a CherryTree notebook into a tree of ImportedNote. ReadImportSource picks a
 * reader by the kind of source; the reader fills the tree and queues conversion jobs, which
 * RunImportWork runs in parallel and waits for before the result is completed. The other functions
 * settle the encoding of imported bytes, encode a note's text for the chosen mode and tidy
 * captions.
 */
#include "exchange/note_import.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QTextDocument>
#include <QtConcurrent/QtConcurrentMap>
#include <atomic>
#include <mutex>

#include "base/message_ids.h"
#include "base/messages.h"
#include "exchange/import_readers.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/line_file.h"

namespace korvel {

// Counts the note itself, so a note with two childless children gives 3.
int ImportedNote::count() const {
    int n = 1;
    for (const ImportedNote& child : children) n += child.count();
    return n;
}

QString DecodeImportedText(const QByteArray& bytes) {
    if (StartsWithByteOrderMark(bytes)) return DecodeText(bytes);
    // Stateless makes a sequence cut off at the end of the bytes an error as well, instead of
    // input to be continued by a later call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // Reached only when the bytes are not valid UTF-8, such as a lone 0xE9 before an ASCII letter.
    // Plain ASCII never gets here.
    return CodePage::ansi().decode(bytes);
}

QString DecodeImportedHtml(const QByteArray& bytes) {
    if (StartsWithByteOrderMark(bytes)) return DecodeText(bytes);
    // <meta charset> names the encoding; without one the guess of plain text.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // decoderForHtml falls back to UTF-8 when it finds no encoding, so a valid decoder alone does
    // not show that the page named one; hence the search for "charset" in the first 4096 bytes.
    if (decoder.isValid() && bytes.left(4096).toLower().contains("charset")) {
        QString text = decoder.decode(bytes);
        // A page whose bytes do not fit the charset it names is decoded like plain text below.
        if (!decoder.hasError()) return text;
    }
    return DecodeImportedText(bytes);
}

QByteArray ImportedNoteText(const QTextDocument& document, NoteTextMode mode) {
    if (mode == NoteTextMode::Rich) return SaveNoteText(document, mode);
    // Plain notes are kept in the code page; one it cannot hold is written
    // as UTF-8 with its mark, as the catalogue does, so nothing is lost.
    const QString text = PlainNoteText(document);
    // A single character without an exact byte in the code page turns the whole note to UTF-8.
    const CodePage& ansi = CodePage::ansi();
    for (QChar c : text)
        if (!ansi.hasExactByte(c.unicode())) return EncodeText(text, TextEncoding::Utf8);
    return EncodeText(text, TextEncoding::Ansi);
}

// Each control character becomes one space, so a CR LF inside a name leaves two. A name of nothing
// else comes out empty, which ReadImportSource replaces.
QString ImportedCaption(const QString& name) {
    QString caption = name;
    for (QChar& c : caption)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c.unicode() < 0x20)
            c = QLatin1Char(' ');
    return caption.trimmed();
}

// Returns only when no job is running any more. Jobs run on several threads at once, so they must
// not change shared data without a lock. The first failure is kept and thrown again on the
// caller's thread.
void RunImportWork(std::vector<std::function<void()>>& work, const ImportSettings& settings) {
    const int total = int(work.size());
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::mutex reportLock;
    std::exception_ptr failure;
    QtConcurrent::blockingMap(work, [&](std::function<void()>& job) {
        // After a failure or a cancel the remaining jobs are still visited but return here without
        // running.
        if (stop.load()) return;
        try {
            job();
            job = nullptr;  // what it held is no longer needed
        } catch (...) {
            std::lock_guard<std::mutex> lock(reportLock);
            if (!failure) failure = std::current_exception();
            stop = true;
            return;
        }
        const int now = ++done;
        // With 120 jobs this reports at 50, 100 and 120. The lock keeps progress calls from
        // overlapping, though they may come from worker threads.
        if (settings.progress && (now % 50 == 0 || now == total)) {
            std::lock_guard<std::mutex> lock(reportLock);
            // stop is looked at again because another thread may have set it while this one waited
            // for the lock.
            if (!stop.load() && !settings.progress(now, total)) {
                if (!failure) failure = std::make_exception_ptr(Error(ResString(msg::kImportCancelled)));
                stop = true;
            }
        }
    });
    if (failure) std::rethrow_exception(failure);
}

ImportResult ReadImportSource(const QString& source, const ImportSettings& settings) {
    const QFileInfo info(source);
    if (!info.exists()) throw Error(ResString(msg::kImportNoSource).arg(source));
    ImportResult result;
    std::vector<std::function<void()>> work;
    const QString suffix = info.suffix().toLower();
    // Tested before the suffix, so a folder named "old.ctb" is still read as a folder.
    if (info.isDir()) {
        result.root.caption = ImportedCaption(QFileInfo(QFileInfo(source).absoluteFilePath()).fileName());
        ReadFolderSource(info.absoluteFilePath(), settings, result, work);
    } else if (suffix == QLatin1String("ctz") || suffix == QLatin1String("ctx")) {
        // Password-protected notebooks are 7-Zip archives: open and save them
        // unprotected in CherryTree first.
        throw Error(ResString(msg::kImportProtectedNotebook).arg(info.fileName()));
    } else if (suffix == QLatin1String("ctd") || suffix == QLatin1String("ctb")) {
        // Only the last suffix goes: "a.b.ctd" gives "a.b".
        result.root.caption = ImportedCaption(info.completeBaseName());
        if (suffix == QLatin1String("ctd"))
            ReadCherryXml(info.absoluteFilePath(), settings, result, work);
        else
            ReadCherrySqlite(info.absoluteFilePath(), settings, result, work);
    } else {
        throw Error(ResString(msg::kImportUnknownSource).arg(info.fileName()));
    }
    if (result.root.caption.isEmpty()) result.root.caption = QStringLiteral("Import");
    // Must come before the check below, since a queued job may be what fills the top note's text.
    RunImportWork(work, settings);
    // The top category gets an empty note unless the folder had one for it.
    if (result.root.text.isEmpty()) {
        QTextDocument empty;
        result.root.text = ImportedNoteText(empty, settings.mode);
    }
    return result;
}

}  // namespace korvel
