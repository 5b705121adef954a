/*
 * Answers a query over the notes of one data folder. The index is refreshed and then asked for its
 * matches, while protected notes are opened with the request's passwords and scanned in memory on
 * several threads. When the index fails, the problem is recorded in the outcome, what it had given
 * is dropped, and every note is scanned in memory instead. Caption paths are looked up last and
 * together, either through the request's own pathOf or from a catalogue whose notes are kept in
 * the index.
 */
#include "search/note_search.h"
#include "notes/note_conflict.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <memory>
#include <optional>

#include "catalogue/catalogue_tree.h"
#include "notes/note_files.h"
#include "notes/note_plain_text.h"
#include "platform/code_page.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "search/catalogue_hash.h"
#include "search/search_words.h"

namespace korvel {

namespace {

// One slot for each note to scan. The parallel scan writes only to the slot it was handed, so the
// slots need no lock.
struct MemoryHit {
    QString noteId;
    QString text;
    int hits = 0;
    std::size_t order = 0;
    bool partial = false;  // searched by its beginning only
    bool locked = false;   // protected, and no password given opens it
};

// Stops at the first password the verifier accepts. Empty passwords are not tried, and settings of
// fewer than two lines count as not opened.
bool AnyPasswordOpens(const QStringList& settings, const QString& noteId, const QStringList& passwords) {
    if (settings.size() < 2) return false;
    return std::any_of(passwords.begin(), passwords.end(), [&](const QString& password) {
        return !password.isEmpty() && NoteVerifierOpens(noteId, settings, password);
    });
}

// A protected note, or any note when the index is out of use.
void searchInMemory(const QString& dataDir, MemoryHit& hit, const QStringList& words, const QStringList& passwords,
                    bool sealedOnly) {
    // Errors are caught for each note, so one unreadable note does not end the scan of the others.
    try {
        const NoteFilePaths files = NoteFilesIn(dataDir, hit.noteId);
        if (!files.isValid()) return;
        const QStringList settings = ReadLineFile(files.settings).lines;
        QString text;
        // The settings are read anew here, so protection is judged as it stands now and not as the
        // refresh saw it.
        if (IsProtected(settings)) {
            hit.locked = !AnyPasswordOpens(settings, hit.noteId, passwords);
            if (!hit.locked) text = OpenedNoteText(dataDir, hit.noteId, passwords);
        }
        else if (!sealedOnly)
            text = NotePlainText(ReadNoteTextHead(files.text, &hit.partial));
        hit.hits = CountHits(text, words);
        // Only a note with hits keeps its text, for the snippet; other texts are released on
        // return.
        if (hit.hits > 0) hit.text = std::move(text);
    } catch (const Error&) {
        hit.hits = 0;  // a note that cannot be read has no words
    }
}

}  // namespace

// Gives each note once, under the first place it has in the tree's order.
std::vector<SearchTarget> SearchTargets(const CatalogueTree& tree) {
    std::vector<SearchTarget> targets;
    QSet<QString> seen;
    // The nodes come parents first: the path of each node's parent is on
    // the stack of those not yet left behind.
    std::vector<std::pair<const CatalogueNode*, QString>> above;
    // With A holding B and C, the stack is A, B when C arrives. B is popped because it is not C's
    // parent, which leaves A and gives "A / C". A node whose parent is not on the stack empties it
    // and starts a path with its own caption.
    tree.forEach([&](const CatalogueNode& node) {
        while (!above.empty() && above.back().first != node.parent) above.pop_back();
        const QString path = above.empty() ? node.caption : above.back().second + QStringLiteral(" / ") + node.caption;
        // Pushed before the check below, since a node without a note, or with one already seen,
        // can still have children that need its path.
        above.emplace_back(&node, path);
        if (node.noteId.isEmpty() || seen.contains(node.noteId)) return;
        seen.insert(node.noteId);
        targets.push_back(SearchTarget{node.noteId, path});
    });
    return targets;
}

// Climbs from the node and stops before the one without a parent, so the root's caption is left
// out and the root itself gives an empty path.
QString CaptionPath(const CatalogueNode& node) {
    QStringList captions;
    for (const CatalogueNode* n = &node; n && n->parent; n = n->parent) captions.prepend(n->caption);
    return captions.join(QStringLiteral(" / "));
}

// The map is shared with the lambda, so pathOf stays usable after this returns and in copies of
// the request. An unknown id gives an empty path; for an id listed twice the later path wins.
void UseTargets(SearchRequest& request, std::vector<SearchTarget> targets) {
    auto paths = std::make_shared<QHash<QString, QString>>();
    request.noteIds.clear();
    for (SearchTarget& target : targets) {
        request.noteIds.append(target.noteId);
        paths->insert(target.noteId, std::move(target.path));
    }
    request.pathOf = [paths](const QString& noteId) { return paths->value(noteId); };
}

// The tree is held by reference and its nodes by pointer, so it must outlive the request's use of
// pathOf and keep its nodes in place.
void UseTree(SearchRequest& request, const CatalogueTree& tree) {
    request.noteIds.clear();
    tree.forEach([&](const CatalogueNode& node) {
        if (!node.noteId.isEmpty()) request.noteIds.append(node.noteId);
    });
    // Built at the first hit: most searches ask for a few paths only.
    auto nodes = std::make_shared<QHash<QString, const CatalogueNode*>>();
    // The first call fills the shared map without a lock, so calls must not overlap. SearchNotes
    // asks for paths only after its parallel scan has ended.
    request.pathOf = [&tree, nodes](const QString& noteId) {
        if (nodes->isEmpty()) {
            tree.forEach([&](const CatalogueNode& node) {
                // The first node of a note is kept, the same place SearchTargets would choose.
                if (!node.noteId.isEmpty() && !nodes->contains(node.noteId)) nodes->insert(node.noteId, &node);
            });
        }
        const CatalogueNode* node = nodes->value(noteId);
        return node ? CaptionPath(*node) : QString();
    };
}

// An empty result stands for a malformed id, a note that is not protected, or no password that
// fits. Errors from reading or opening are passed on to the caller.
QString OpenedNoteText(const QString& dataDir, const QString& noteId, const QStringList& passwords) {
    const NoteFilePaths files = NoteFilesIn(dataDir, noteId);
    if (!files.isValid()) return QString();
    const QStringList settings = ReadLineFile(files.settings).lines;
    if (!IsProtected(settings) || settings.size() < 2) return QString();
    for (const QString& password : passwords) {
        // The text file is read only once a password has passed the verifier, and later passwords
        // are then not tried.
        if (password.isEmpty() || !NoteVerifierOpens(noteId, settings, password)) continue;
        QString sealed;
        for (const QString& line : ReadLineFile(files.text).lines) sealed += line + QLatin1String("\r\n");
        NoteCipher cipher;
        const QString opened = OpenNoteText(settings[setup::kCheck], sealed, password, cipher);
        // NotePlainText takes the bytes of a note file, so the opened string is encoded first, and
        // both kinds of note go through the same conversion.
        return NotePlainText(CodePage::ansi().encode(opened));
    }
    return QString();
}

namespace {

// The notes a search looks at and the caption paths of those it finds: the
// request's own list, or the catalogue's notes, kept in the index while
// the catalogue files' bytes stay the same.
class SearchedNotes {
public:
    SearchedNotes(const SearchRequest& request, NoteIndex* index) : request_(request), index_(index) {
        if (!request.readCatalogue) {
            keys_ = NoteKeysOf(request.noteIds);
            return;
        }
        if (index) {
            try {
                const QByteArray hash = CatalogueFilesHash(request.dataDir);
                // A match on the hash spares parsing the catalogue; read_ then stays empty until
                // paths() needs it.
                if (!hash.isEmpty() && index->CatalogueNotes(hash, &keys_)) {
                    kept_ = true;
                    return;
                }
            } catch (const Error&) {
                // A cache that cannot tell: the files are read.
            }
        }
        read();
        if (!index || read_.hash.isEmpty()) return;
        try {
            QStringList paths;
            std::vector<NoteKey> keys;
            keys.reserve(read_.targets.size());
            for (const SearchTarget& target : read_.targets) {
                // A malformed id is left out of both lists, because a key and its path belong
                // together by position.
                if (const std::optional<NoteKey> key = NoteKey::Of(target.noteId)) {
                    keys.push_back(*key);
                    paths.append(target.path);
                }
            }
            index->KeepCatalogueNotes(read_.hash, keys, paths);
        } catch (const Error&) {
            // Only a cache: the next search reads the files again.
        }
    }

    const std::vector<NoteKey>& keys() const { return keys_; }
    // For a search without the index: every note, as the request named it.
    QStringList ids() const {
        // The request's list may hold malformed ids that keys_ lacks; the scan passes over them.
        if (!request_.readCatalogue) return request_.noteIds;
        QStringList ids;
        ids.reserve(static_cast<qsizetype>(keys_.size()));
        for (const NoteKey& key : keys_) ids.append(key.noteId());
        return ids;
    }
    void noIndex() { index_ = nullptr; }

    // Returns one path for each id, in the same order and empty where unknown. SearchNotes relies
    // on this to hand the paths out by position.
    QStringList paths(const QStringList& noteIds) {
        QStringList paths;
        paths.reserve(noteIds.size());
        if (!request_.readCatalogue) {
            for (const QString& noteId : noteIds) paths.append(request_.pathOf ? request_.pathOf(noteId) : QString());
            return paths;
        }
        if (kept_) {
            if (index_) {
                try {
                    std::vector<NoteKey> keys;
                    // A malformed id still takes a place, so the answers stay in step with
                    // noteIds.
                    for (const QString& noteId : noteIds) keys.push_back(NoteKey::Of(noteId).value_or(NoteKey()));
                    const std::vector<std::optional<QString>> kept = index_->CataloguePaths(keys);
                    // All or nothing: a single missing path sends the whole list to the catalogue
                    // files.
                    if (std::all_of(kept.begin(), kept.end(), [](const auto& path) { return path.has_value(); })) {
                        for (const std::optional<QString>& path : kept) paths.append(*path);
                        return paths;
                    }
                } catch (const Error&) {
                }
            }
            // The index failed or was made anew under us: the files are read
            // after all.
            try {
                read();
            } catch (const Error&) {
                // The matches are already found by now, so they are given without paths and the
                // search does not fail.
                for (qsizetype i = 0; i < noteIds.size(); ++i) paths.append(QString());
                return paths;
            }
        }
        QHash<QString, QString> pathOf;
        pathOf.reserve(static_cast<qsizetype>(read_.targets.size()));
        for (const SearchTarget& target : read_.targets) pathOf.insert(target.noteId, target.path);
        for (const QString& noteId : noteIds) paths.append(pathOf.value(noteId));
        return paths;
    }

private:
    void read() {
        // If this throws, the members below are still as they were.
        read_ = request_.readCatalogue();
        kept_ = false;
        keys_.clear();
        keys_.reserve(read_.targets.size());
        for (const SearchTarget& target : read_.targets)
            if (const std::optional<NoteKey> key = NoteKey::Of(target.noteId)) keys_.push_back(*key);
    }

    const SearchRequest& request_;
    NoteIndex* index_;
    std::vector<NoteKey> keys_;
    bool kept_ = false;  // keys_ came from the index
    SearchRequest::CatalogueRead read_;
};

}  // namespace

// An empty query still refreshes the index but gives no results. Index matches come first, then
// the hits from memory, and both share one limit.
SearchOutcome SearchNotes(const SearchRequest& request, const NoteIndex::Progress& progress,
                          const std::atomic<bool>* cancel) {
    SearchOutcome outcome;
    const QStringList words = SearchWords(request.query);

    std::optional<NoteIndex> index;
    try {
        index.emplace(request.dataDir, request.indexFile);
    } catch (const Error& e) {
        outcome.indexProblem = e.message();
    }
    // An Error reading the catalogue ends the search.
    SearchedNotes notes(request, index ? &*index : nullptr);

    // In memory: protected notes always; every note when the index fails.
    QStringList inMemory;
    bool sealedOnly = true;
    QStringList partly;
    std::vector<NoteIndex::Match> matches;
    if (index) {
        try {
            // Must come before Find, SealedNotes and PartlyIndexedNotes, which answer from what
            // the last refresh left.
            outcome.index = index->RefreshNotes(notes.keys(), progress, cancel);
            partly = index->PartlyIndexedNotes();
            if (!words.isEmpty() && !(cancel && cancel->load())) {
                // Refresh has just dropped every note not asked for.
                matches = index->Find(words, request.limit);
                // Without passwords no protected note could be opened, so they are only counted as
                // skipped.
                if (!request.passwords.isEmpty())
                    inMemory = index->SealedNotes();
                else
                    outcome.protectedSkipped = int(index->SealedNotes().size());
            }
        } catch (const Error& e) {
            outcome.indexProblem = e.message();
            notes.noIndex();
        }
    }
    if (!outcome.indexProblem.isEmpty()) {
        // The scan below covers every note, so anything kept from the index would be reported or
        // counted twice.
        partly.clear();
        matches.clear();
        outcome.protectedSkipped = 0;
        sealedOnly = false;
        inMemory = notes.ids();
    }

    std::vector<MemoryHit> hits;
    if (!words.isEmpty() && !(cancel && cancel->load() && outcome.indexProblem.isEmpty())) {
        hits.reserve(static_cast<std::size_t>(inMemory.size()));
        for (const QString& noteId : inMemory) hits.push_back(MemoryHit{noteId, QString(), 0, hits.size()});
        // Returns only when every slot is done, so the loops below can read them freely.
        QtConcurrent::blockingMap(hits, [&](MemoryHit& hit) { searchInMemory(request.dataDir, hit, words, request.passwords, sealedOnly); });
        // Done before the hits are thinned out, since a locked or partly read note may have no
        // hits and would be gone.
        for (const MemoryHit& hit : hits) {
            if (hit.partial) partly.append(hit.noteId);
            if (hit.locked) ++outcome.protectedSkipped;
        }
        std::erase_if(hits, [](const MemoryHit& h) { return h.hits == 0; });
        // Most hits first; notes with equal counts keep the order of inMemory.
        std::stable_sort(hits.begin(), hits.end(), [](const MemoryHit& a, const MemoryHit& b) { return a.hits > b.hits; });
    }
    std::size_t shown = hits.size();
    // The index matches use up the limit first: with a limit of 10 and 7 matches, 3 hits from
    // memory are shown. The inner min keeps the unsigned subtraction from going below zero when
    // the matches reach the limit.
    if (request.limit >= 0)
        shown = std::min(shown, static_cast<std::size_t>(request.limit) - std::min(matches.size(), static_cast<std::size_t>(request.limit)));

    // The paths of every note named, in one go.
    QStringList named = partly;
    for (const NoteIndex::Match& match : matches) named.append(match.noteId);
    for (std::size_t i = 0; i < shown; ++i) named.append(hits[i].noteId);
    const QStringList paths = notes.paths(named);
    // Walks the paths in the order named was filled: partly searched notes, index matches, then
    // shown hits. The loops below must keep that order.
    qsizetype at = 0;
    for (const QString& noteId : partly) outcome.partlySearched.push_back(SearchTarget{noteId, paths[at++]});
    for (const NoteIndex::Match& match : matches)
        outcome.results.push_back(SearchResult{match.noteId, paths[at++], Snippet(match.text, FirstHit(match.text, words))});
    // Goes over all hits, also those past the limit, so that their text is overwritten too. The
    // snippet is taken first because it needs the text.
    for (std::size_t i = 0; i < hits.size(); ++i) {
        MemoryHit& hit = hits[i];
        if (i < shown) outcome.results.push_back(SearchResult{hit.noteId, paths[at++], Snippet(hit.text, FirstHit(hit.text, words))});
        hit.text.fill(QLatin1Char(' '));  // the opened text does not outlive the search
    }
    return outcome;
}

}  // namespace korvel
