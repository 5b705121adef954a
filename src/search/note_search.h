#pragma once
// Search across all notes: the index for notes in the clear, memory only
// for protected notes that one of the given passwords opens. Used by the
// window (on a worker thread) and by korvel-cli search.
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <vector>

#include "search/note_index.h"

namespace korvel {

class CatalogueTree;
struct CatalogueNode;

struct SearchTarget {
    QString noteId;
    QString path;  // captions from the top-level node down, joined by " / "
};

// Every node with a NoteId, in absolute order; a note under two nodes once,
// at its first.
std::vector<SearchTarget> SearchTargets(const CatalogueTree& tree);
// The captions from the top-level node down to this one, joined by " / ".
QString CaptionPath(const CatalogueNode& node);

struct SearchResult {
    QString noteId;
    QString path;
    QString snippet;  // one line around the first hit
};

struct SearchRequest {
    QString query;
    QStringList noteIds;  // the notes to search, in catalogue order
    // The caption path shown for a note found (asked only for the hits).
    std::function<QString(const QString& noteId)> pathOf;
    // Passwords that may open protected notes; their text is searched in
    // memory and never stored.
    QStringList passwords;
    int limit = -1;  // < 0: every hit
    QString dataDir;    // with a trailing separator
    QString indexFile;  // empty: NoteIndex::DefaultFile(dataDir)

    // Set in place of noteIds and pathOf: the notes are those of the
    // catalogue files in dataDir. The index keeps them while the files'
    // bytes stay the same; this reads the files when it does not (its Error
    // ends the search), with the hash of the bytes it read
    // (CatalogueBytesHash), or none when what it read is not to be kept (it
    // warned about something, say, which must then be said every time).
    struct CatalogueRead {
        std::vector<SearchTarget> targets;
        QByteArray hash;
    };
    std::function<CatalogueRead()> readCatalogue;
};

struct SearchOutcome {
    std::vector<SearchResult> results;
    NoteIndexStats index;
    // Set when the index could not be used (the cache cannot be written):
    // every note was then searched in memory.
    QString indexProblem;
    // Notes larger than kIndexedTextLimit: searched by their beginning only.
    std::vector<SearchTarget> partlySearched;
    // Protected notes left out: no password given opens them.
    int protectedSkipped = 0;
};

// Searches these notes (a copy: the request may go to another thread).
void UseTargets(SearchRequest& request, std::vector<SearchTarget> targets);
// Searches the notes of the tree, which must outlive the search; paths are
// made only for the hits.
void UseTree(SearchRequest& request, const CatalogueTree& tree);

// Notes holding every word of the query (case folded, each word a prefix),
// best first: indexed notes by rank, then protected ones by their number of
// hits. The index is brought up to date first, so a note changed since the
// last search is seen.
SearchOutcome SearchNotes(const SearchRequest& request, const NoteIndex::Progress& progress = {},
                          const std::atomic<bool>* cancel = nullptr);

// The text of a protected note as a reader sees it when one of the
// passwords passes its verifier; empty otherwise. Reads only, in memory.
QString OpenedNoteText(const QString& dataDir, const QString& noteId, const QStringList& passwords);

}  // namespace korvel
