/*
 * Runs searches and index refreshes on one worker thread and shows the answers in a dialog. A
 * pause in typing or Enter emits queryChanged, which leads to run; run gives the job its own copy
 * of the request, and the outcome comes back to the controller's thread as a queued call. A
 * refresh takes the same route with an empty query and shows no results. A chosen result goes
 * through OpenResult, which selects the note and marks its first hit using the words of the latest
 * search.
 */
#include "search/ui/search_window.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "catalogue/catalogue_navigator.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "platform/app_dir.h"
#include "search/search_words.h"
#include "base/messages.h"

namespace korvel {

namespace {
constexpr int kResultLimit = 200;
constexpr int kTypingPauseMs = 250;
constexpr int kRefreshAfterSaveMs = 1500;
constexpr int kFirstBuildDelayMs = 3000;
}  // namespace

SearchWindow::SearchWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SearchForm"));
    setWindowTitle(QStringLiteral("Поиск по всем заметкам"));
    resize(560, 420);
    auto* layout = new QVBoxLayout(this);
    query_ = new QLineEdit(this);
    query_->setObjectName(QStringLiteral("SearchAllEdit"));
    query_->setPlaceholderText(QStringLiteral("Слова из текста заметок"));
    query_->setClearButtonEnabled(true);
    results_ = new QListWidget(this);
    results_->setObjectName(QStringLiteral("SearchResults"));
    results_->setWordWrap(true);
    results_->setAlternatingRowColors(true);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("SearchStatus"));
    layout->addWidget(query_);
    layout->addWidget(results_, 1);
    layout->addWidget(status_);

    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(kTypingPauseMs);
    // Starting a running timer begins the wait anew: keystrokes at 0, 100 and 200 ms send one
    // query, at 450 ms.
    connect(query_, &QLineEdit::textChanged, typing_, qOverload<>(&QTimer::start));
    connect(typing_, &QTimer::timeout, this, [this] { emit queryChanged(query_->text()); });
    connect(query_, &QLineEdit::returnPressed, this, [this] {
        // Enter on a finished list opens the best hit; otherwise it searches now.
        if (!typing_->isActive() && results_->count() > 0) {
            choose(results_->currentItem() ? results_->currentItem() : results_->item(0));
            return;
        }
        // Without this the pause would run out later and send the same query a second time.
        typing_->stop();
        emit queryChanged(query_->text());
    });
    connect(results_, &QListWidget::itemActivated, this, &SearchWindow::choose);
    connect(results_, &QListWidget::itemClicked, this, &SearchWindow::choose);
}

void SearchWindow::choose(QListWidgetItem* item) {
    if (item) emit chosen(item->data(Qt::UserRole).toString());
}

void SearchWindow::ShowResults(const std::vector<SearchResult>& results, const QString& note) {
    results_->clear();
    for (const SearchResult& result : results) {
        auto* item = new QListWidgetItem(result.path + QLatin1Char('\n') + result.snippet, results_);
        item->setData(Qt::UserRole, result.noteId);
        item->setToolTip(result.path);
    }
    // The first result becomes current, so Enter in the query field opens it.
    if (results_->count() > 0) results_->setCurrentRow(0);
    status_->setText(note);
}

SearchController::SearchController(Workspace& workspace, CatalogueNavigator& navigator, const Controls& controls)
    : QObject(controls.window), workspace_(workspace), navigator_(navigator), controls_(controls) {
    setObjectName(QStringLiteral("SearchController"));
    // One thread runs the jobs one after another, so a refresh and a search from here never work
    // on the index at the same time.
    worker_.setMaxThreadCount(1);
    cancel_ = std::make_shared<std::atomic<bool>>(false);

    progress_ = new QLabel(controls.statusBar);
    progress_->setObjectName(QStringLiteral("SearchIndexProgress"));
    progress_->hide();
    controls.statusBar->addPermanentWidget(progress_);

    connect(controls.searchItem, &QAction::triggered, this, &SearchController::ShowSearch);
    refreshLater_ = new QTimer(this);
    refreshLater_->setSingleShot(true);
    refreshLater_->setInterval(kRefreshAfterSaveMs);
    connect(refreshLater_, &QTimer::timeout, this, &SearchController::RefreshIndex);
    // Each save restarts the wait, so saves at 0 and 1000 ms lead to one refresh, at 2500 ms.
    connect(&workspace.session(), &NoteSession::saved, refreshLater_, qOverload<>(&QTimer::start));
    // The first build waits until the window is up and the catalogue loaded.
    QTimer::singleShot(kFirstBuildDelayMs, this, [this] {
        // With an empty catalogue nothing is built now; the next save or search brings the index
        // up to date.
        if (!workspace_.tree().isEmpty()) RefreshIndex();
    });
}

SearchController::~SearchController() {
    // The flag goes up before the wait, so a running job can stop early instead of holding up the
    // exit until it has finished. The wait keeps any job from reaching for a controller that is
    // gone.
    cancel_->store(true);
    worker_.waitForDone();
}

SearchWindow& SearchController::searchWindow() {
    if (!dialog_) {
        dialog_ = new SearchWindow(controls_.window);
        connect(dialog_, &SearchWindow::queryChanged, this, &SearchController::Search);
        connect(dialog_, &SearchWindow::chosen, this, &SearchController::OpenResult);
    }
    return *dialog_;
}

void SearchController::ShowSearch() {
    SearchWindow& dialog = searchWindow();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    dialog.queryEdit().setFocus(Qt::ShortcutFocusReason);
    dialog.queryEdit().selectAll();
}

SearchRequest SearchController::request(const QString& query) const {
    SearchRequest r;
    r.query = query;
    // Copies ids and paths, since the tree may change while the job runs on the worker.
    UseTargets(r, SearchTargets(workspace_.tree()));
    r.dataDir = AppDir();
    r.limit = kResultLimit;
    // Protected notes whose password this run knows.
    const ProgramState& state = workspace_.state();
    for (const QString& password : {state.RememberedPassword, state.ActivePassword})
        if (!password.isEmpty() && !r.passwords.contains(password)) r.passwords.append(password);
    return r;
}

void SearchController::Search(const QString& query) { run(query, true); }

void SearchController::RefreshIndex() { run(QString(), false); }

void SearchController::SearchAgain() {
    // An empty status line means no answer is on view, so there is nothing to repeat.
    if (dialog_ && !dialog_->statusLabel().text().isEmpty()) Search(dialog_->queryEdit().text());
}

void SearchController::run(const QString& query, bool isSearch) {
    // A query without words raises the serial too, so an answer still on its way cannot refill the
    // cleared list. A refresh leaves the serial alone and so never makes a pending search stale.
    const int serial = isSearch ? ++searchSerial_ : 0;
    if (isSearch) lastWords_ = SearchWords(query);
    if (isSearch && lastWords_.isEmpty()) {
        searchWindow().ShowResults({}, QString());
        emit searched();
        return;
    }
    SearchRequest r = request(query);
    // A refresh needs only the index, so no protected note has to be opened for it.
    if (!isSearch) r.passwords.clear();
    QPointer<SearchController> self(this);
    auto cancel = cancel_;
    // Raised here and lowered in the queued call below, both on the controller's thread, so a
    // plain int is enough and busy() holds until the outcome is back.
    ++running_;
    worker_.start([self, r = std::move(r), cancel, serial, isSearch] {
        auto progress = [self](int done, int total) {
            // Called on the worker; widgets may only be touched on the GUI thread, so the update
            // is queued there.
            QMetaObject::invokeMethod(self, [self, done, total] { if (self) self->showProgress(done, total); }, Qt::QueuedConnection);
        };
        SearchOutcome outcome = SearchNotes(r, progress, cancel.get());
        QMetaObject::invokeMethod(
            self,
            [self, outcome = std::move(outcome), serial, isSearch] {
                if (!self) return;
                --self->running_;
                self->progress_->hide();
                if (!isSearch) return;
                // Only the answer to the latest query is shown.
                if (serial == self->searchSerial_) {
                    const int count = static_cast<int>(outcome.results.size());
                    QString note = count == 0 ? ResString(msg::kNothingFound) : ResString(msg::kNotesFound).arg(count);
                    if (!outcome.indexProblem.isEmpty()) note += ResString(msg::kWithoutIndex).arg(outcome.indexProblem);
                    if (!outcome.partlySearched.empty()) {
                        QStringList names;
                        for (const SearchTarget& t : outcome.partlySearched) names << (t.path.isEmpty() ? t.noteId : t.path);
                        // The shift divides by 1048576. The names go in last, so a "%1" inside a
                        // caption is not taken for a placeholder.
                        note += ResString(msg::kPartlySearched).arg(kIndexedTextLimit >> 20).arg(names.join(QStringLiteral("; ")));
                    }
                    self->searchWindow().ShowResults(outcome.results, note);
                }
                // Comes for outdated answers too, though nothing is shown for them.
                emit self->searched();
            },
            Qt::QueuedConnection);
    });
}

void SearchController::showProgress(int done, int total) {
    if (total < 1 || done >= total) {
        progress_->hide();
        return;
    }
    progress_->setText(ResString(msg::kIndexingNotes).arg(done).arg(total));
    progress_->show();
}

void SearchController::OpenResult(const QString& noteId) {
    // A note already selected is not selected again; when selecting fails, nothing is marked, as
    // the wanted note is not on view.
    if (navigator_.SelectedNoteId() != noteId && !navigator_.SelectByNoteId(noteId)) return;
    selectFirstHit();
}

void SearchController::selectFirstHit() {
    // The note is on view only while the editor shows (the home panel hides it).
    QTextEdit& editor = *controls_.editor;
    if (!editor.isVisible()) return;
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        const TextHit hit = FirstHit(block.text(), lastWords_);
        if (!hit.found()) continue;
        QTextCursor cursor(block);
        // Hits count from the start of their block: position 5, length 4 in a block at 120 selects
        // 125 to 129.
        cursor.setPosition(block.position() + static_cast<int>(hit.position));
        cursor.setPosition(block.position() + static_cast<int>(hit.position + hit.length), QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        editor.ensureCursorVisible();
        editor.setFocus(Qt::OtherFocusReason);
        return;
    }
}

}  // namespace korvel
