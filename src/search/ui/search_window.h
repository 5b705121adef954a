#pragma once
// Search across all notes in the main window: the dialog "Поиск по всем
// заметкам" (from the "Заметка" menu) with its query field and result list,
// and the index kept fresh in the background: built on a worker after the
// first showing of the window (progress in the status bar) and refreshed
// after each save. The window never waits for the index.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <memory>

#include "search/note_search.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QStatusBar;
class QTextEdit;
class QTimer;

namespace korvel {

class CatalogueNavigator;
class Workspace;

class SearchWindow : public QDialog {
    Q_OBJECT
public:
    explicit SearchWindow(QWidget* parent = nullptr);
    QLineEdit& queryEdit() { return *query_; }
    QListWidget& resultList() { return *results_; }
    QLabel& statusLabel() { return *status_; }
    void ShowResults(const std::vector<SearchResult>& results, const QString& note);

signals:
    void queryChanged(const QString& query);
    void chosen(const QString& noteId);

private:
    void choose(QListWidgetItem* item);
    QLineEdit* query_ = nullptr;
    QListWidget* results_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* typing_ = nullptr;
};

class SearchController : public QObject {
    Q_OBJECT
public:
    // The controls of the main window it works with.
    struct Controls {
        QWidget* window = nullptr;     // the search window's parent
        QStatusBar* statusBar = nullptr;  // gets the indexing progress label
        QAction* searchItem = nullptr;  // "SearchNotes1"
        QTextEdit* editor = nullptr;    // where the first hit is selected
    };
    // The index follows the session's saves; results open through the navigator.
    SearchController(Workspace& workspace, CatalogueNavigator& navigator, const Controls& controls);
    ~SearchController() override;

    SearchWindow& searchWindow();
    // Shows the search window with its field focused.
    void ShowSearch();
    // Starts a search for the text (results arrive in the window).
    void Search(const QString& query);
    // Refreshes the index on the worker.
    void RefreshIndex();
    // The answer on view, once more in the interface's language after a
    // switch: the query in the window is searched again.
    void SearchAgain();
    // Opens the note of a result and selects its first hit in the editor.
    void OpenResult(const QString& noteId);
    // True while a job runs on the worker (tests wait for it).
    bool busy() const { return running_ > 0; }
    QLabel& progressLabel() { return *progress_; }
    // Words of the last search, for the hit in the editor.
    const QStringList& lastWords() const { return lastWords_; }

signals:
    // A search came back (tests wait for it).
    void searched();

private:
    SearchRequest request(const QString& query) const;
    void run(const QString& query, bool isSearch);
    void showProgress(int done, int total);
    void selectFirstHit();

    Workspace& workspace_;
    CatalogueNavigator& navigator_;
    Controls controls_;
    QPointer<SearchWindow> dialog_;
    QLabel* progress_ = nullptr;
    QTimer* refreshLater_ = nullptr;
    QThreadPool worker_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    int running_ = 0;
    int searchSerial_ = 0;
    QStringList lastWords_;
};

}  // namespace korvel
