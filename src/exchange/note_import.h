#pragma once
// Import from other programs' notes: a folder of Markdown, text and HTML
// files (folders become categories) or a CherryTree notebook (.ctd XML,
// .ctb SQLite), read into a tree of ready note texts that import_writer.h
// then puts into the data folder. Nothing here touches the data folder.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "notes/note_text.h"

class QTextDocument;

namespace korvel {

struct ImportPicture {
    QString extension;  // with its dot, as a slot stores it
    QByteArray bytes;
};

struct ImportedNote {
    QString caption;
    int icon = 0;
    QByteArray text;  // start.kvl in the text mode of the import
    std::vector<ImportPicture> pictures;  // slots 1, 2, 3 in order
    std::vector<ImportedNote> children;
    QString noteId;  // given when the note is written

    // This note and all below it.
    int count() const;
};

// What one import may read. A file over its limit is skipped with a
// warning (a whole notebook over its limit is refused), deeper folders and
// nodes are not read, and more notes than maxNotes end the import.
struct ImportLimits {
    qint64 noteFileBytes = 32LL * 1024 * 1024;    // one .md/.txt/.html file
    qint64 notebookBytes = 1024LL * 1024 * 1024;  // one .ctd/.ctb file
    qint64 pictureBytes = 32LL * 1024 * 1024;     // one picture
    int maxDepth = 64;
    int maxNotes = 500000;
};

struct ImportSettings {
    NoteTextMode mode = NoteTextMode::Rich;
    ImportLimits limits;
    // Font size (points) the notes are typed in: CherryTree's heading
    // scales are relative to it.
    int fontPointSize = 8;
    // Called with the notes converted so far and their number; false
    // cancels the import (Error). May be called from worker threads, never
    // at the same time twice.
    std::function<bool(int done, int total)> progress;
};

struct ImportResult {
    ImportedNote root;  // named after the source; the imported notes below it
    QStringList warnings;  // what was skipped and why
};

// Reads a folder, a .ctd or a .ctb file. Throws Error: a source that cannot
// be read, a notebook that is not one (or is damaged), a protected notebook
// (.ctz, .ctx), a cancel.
ImportResult ReadImportSource(const QString& source, const ImportSettings& settings);

// ---- shared by the readers

// File bytes as text: a byte-order mark selects its encoding; otherwise
// UTF-8 when they are valid UTF-8, else the ANSI code page.
QString DecodeImportedText(const QByteArray& bytes);
// HTML bytes: the byte-order mark or <meta charset>, else as above.
QString DecodeImportedHtml(const QByteArray& bytes);

// The note's file bytes for the document, in the mode: RTF, or plain text
// in the code page, as UTF-8 with its mark when the page lacks a character.
QByteArray ImportedNoteText(const QTextDocument& document, NoteTextMode mode);

// A caption out of a name: line breaks and TABs become blanks, leading and
// trailing blanks go (they would read back as levels of the tree).
QString ImportedCaption(const QString& name);

// Runs the conversion of every note (work[i] fills its note) on all cores,
// reporting progress; the first error ends it (rethrown here).
void RunImportWork(std::vector<std::function<void()>>& work, const ImportSettings& settings);

}  // namespace korvel
