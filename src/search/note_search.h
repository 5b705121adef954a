#pragma once
// Search across all notes: the index for notes in the clear, memory only
// for protected notes that one of the given passwords opens. Used by the
// window (on a worker thread) and by korvel-cli search.
#include <QString>
#include <QStringList>
#include <atomic>
#include <vector>

#include "search/note_index.h"

namespace korvel {

class CatalogueTree;

struct SearchTarget {
    QString noteId;
    QString path;  // captions from the top-level node down, joined by " / "
};

// Every node with a NoteId, in absolute order; a note under two nodes once,
// at its first.
std::vector<SearchTarget> SearchTargets(const CatalogueTree& tree);

struct SearchResult {
    QString noteId;
    QString path;
    QString snippet;  // one line around the first hit
};

struct SearchRequest {
    QString query;
    std::vector<SearchTarget> notes;
    // Passwords that may open protected notes; their text is searched in
    // memory and never stored.
    QStringList passwords;
    int limit = -1;  // < 0: every hit
    QString dataDir;    // with a trailing separator
    QString indexFile;  // empty: NoteIndex::DefaultFile(dataDir)
};

struct SearchOutcome {
    std::vector<SearchResult> results;
    NoteIndexStats index;
    // Set when the index could not be used (the cache cannot be written):
    // every note was then searched in memory.
    QString indexProblem;
};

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
