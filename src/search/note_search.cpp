#include "search/note_search.h"
#include "notes/note_conflict.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <map>
#include <memory>

#include "catalogue/catalogue_tree.h"
#include "notes/note_files.h"
#include "notes/note_plain_text.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "search/search_words.h"

namespace korvel {

namespace {

struct MemoryHit {
    QString noteId;
    QString text;
    int hits = 0;
    std::size_t order = 0;
    bool partial = false;  // searched by its beginning only
    bool locked = false;   // protected, and no password given opens it
};

bool AnyPasswordOpens(const QStringList& settings, const QString& noteId, const QStringList& passwords) {
    if (settings.size() < 2) return false;
    return std::any_of(passwords.begin(), passwords.end(), [&](const QString& password) {
        return !password.isEmpty() && NoteVerifierOpens(noteId, settings, password);
    });
}

// A protected note, or any note when the index is out of use.
void searchInMemory(const QString& dataDir, MemoryHit& hit, const QStringList& words, const QStringList& passwords,
                    bool sealedOnly) {
    try {
        const NoteFilePaths files = NoteFilesIn(dataDir, hit.noteId);
        if (!files.isValid()) return;
        const QStringList settings = ReadLineFile(files.settings).lines;
        QString text;
        if (IsProtected(settings)) {
            hit.locked = !AnyPasswordOpens(settings, hit.noteId, passwords);
            if (!hit.locked) text = OpenedNoteText(dataDir, hit.noteId, passwords);
        }
        else if (!sealedOnly)
            text = NotePlainText(ReadNoteTextHead(files.text, &hit.partial));
        hit.hits = CountHits(text, words);
        if (hit.hits > 0) hit.text = std::move(text);
    } catch (const Error&) {
        hit.hits = 0;  // a note that cannot be read has no words
    }
}

}  // namespace

std::vector<SearchTarget> SearchTargets(const CatalogueTree& tree) {
    std::vector<SearchTarget> targets;
    QSet<QString> seen;
    std::map<const CatalogueNode*, QString> paths;
    tree.forEach([&](const CatalogueNode& node) {
        const auto parent = paths.find(node.parent);
        const QString path = parent == paths.end() ? node.caption : parent->second + QStringLiteral(" / ") + node.caption;
        paths[&node] = path;
        if (node.noteId.isEmpty() || seen.contains(node.noteId)) return;
        seen.insert(node.noteId);
        targets.push_back(SearchTarget{node.noteId, path});
    });
    return targets;
}

QString CaptionPath(const CatalogueNode& node) {
    QStringList captions;
    for (const CatalogueNode* n = &node; n && n->parent; n = n->parent) captions.prepend(n->caption);
    return captions.join(QStringLiteral(" / "));
}

void UseTargets(SearchRequest& request, std::vector<SearchTarget> targets) {
    auto paths = std::make_shared<QHash<QString, QString>>();
    request.noteIds.clear();
    for (SearchTarget& target : targets) {
        request.noteIds.append(target.noteId);
        paths->insert(target.noteId, std::move(target.path));
    }
    request.pathOf = [paths](const QString& noteId) { return paths->value(noteId); };
}

void UseTree(SearchRequest& request, const CatalogueTree& tree) {
    request.noteIds.clear();
    tree.forEach([&](const CatalogueNode& node) {
        if (!node.noteId.isEmpty()) request.noteIds.append(node.noteId);
    });
    // Built at the first hit: most searches ask for a few paths only.
    auto nodes = std::make_shared<QHash<QString, const CatalogueNode*>>();
    request.pathOf = [&tree, nodes](const QString& noteId) {
        if (nodes->isEmpty()) {
            tree.forEach([&](const CatalogueNode& node) {
                if (!node.noteId.isEmpty() && !nodes->contains(node.noteId)) nodes->insert(node.noteId, &node);
            });
        }
        const CatalogueNode* node = nodes->value(noteId);
        return node ? CaptionPath(*node) : QString();
    };
}

QString OpenedNoteText(const QString& dataDir, const QString& noteId, const QStringList& passwords) {
    const NoteFilePaths files = NoteFilesIn(dataDir, noteId);
    if (!files.isValid()) return QString();
    const QStringList settings = ReadLineFile(files.settings).lines;
    if (!IsProtected(settings) || settings.size() < 2) return QString();
    for (const QString& password : passwords) {
        if (password.isEmpty() || !NoteVerifierOpens(noteId, settings, password)) continue;
        QString sealed;
        for (const QString& line : ReadLineFile(files.text).lines) sealed += line + QLatin1String("\r\n");
        NoteCipher cipher;
        const QString opened = OpenNoteText(settings[setup::kCheck], sealed, password, cipher);
        return NotePlainText(CodePage::ansi().encode(opened));
    }
    return QString();
}

SearchOutcome SearchNotes(const SearchRequest& request, const NoteIndex::Progress& progress,
                          const std::atomic<bool>* cancel) {
    SearchOutcome outcome;
    const QStringList words = SearchWords(request.query);
    const QStringList& noteIds = request.noteIds;
    auto pathOf = [&](const QString& noteId) { return request.pathOf ? request.pathOf(noteId) : QString(); };

    // In memory: protected notes always; every note when the index fails.
    QStringList inMemory;
    bool sealedOnly = true;
    try {
        NoteIndex index(request.dataDir, request.indexFile);
        outcome.index = index.Refresh(noteIds, progress, cancel);
        for (const QString& noteId : index.PartlyIndexedNotes()) outcome.partlySearched.push_back(SearchTarget{noteId, pathOf(noteId)});
        if (words.isEmpty() || (cancel && cancel->load())) return outcome;
        // Refresh has just dropped every note not asked for.
        for (NoteIndex::Match& match : index.Find(words, request.limit))
            outcome.results.push_back(SearchResult{match.noteId, pathOf(match.noteId), Snippet(match.text, FirstHit(match.text, words))});
        if (!request.passwords.isEmpty())
            inMemory = index.SealedNotes();
        else
            outcome.protectedSkipped = int(index.SealedNotes().size());
    } catch (const Error& e) {
        outcome.indexProblem = e.message();
        outcome.results.clear();
        outcome.partlySearched.clear();
        sealedOnly = false;
        inMemory = noteIds;
    }
    if (words.isEmpty()) return outcome;

    std::vector<MemoryHit> hits;
    hits.reserve(static_cast<std::size_t>(inMemory.size()));
    for (const QString& noteId : inMemory) hits.push_back(MemoryHit{noteId, QString(), 0, hits.size()});
    QtConcurrent::blockingMap(hits, [&](MemoryHit& hit) { searchInMemory(request.dataDir, hit, words, request.passwords, sealedOnly); });
    for (const MemoryHit& hit : hits) {
        if (hit.partial) outcome.partlySearched.push_back(SearchTarget{hit.noteId, pathOf(hit.noteId)});
        if (hit.locked) ++outcome.protectedSkipped;
    }
    std::erase_if(hits, [](const MemoryHit& h) { return h.hits == 0; });
    std::stable_sort(hits.begin(), hits.end(), [](const MemoryHit& a, const MemoryHit& b) { return a.hits > b.hits; });
    for (MemoryHit& hit : hits) {
        if (request.limit >= 0 && static_cast<int>(outcome.results.size()) >= request.limit) break;
        outcome.results.push_back(SearchResult{hit.noteId, pathOf(hit.noteId), Snippet(hit.text, FirstHit(hit.text, words))});
        hit.text.fill(QLatin1Char(' '));  // the opened text does not outlive the search
    }
    return outcome;
}

}  // namespace korvel
