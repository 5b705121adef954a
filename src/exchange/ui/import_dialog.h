#pragma once
// "Заметка → Импорт…": a folder of Markdown/text/HTML files or a CherryTree
// notebook is chosen, read and written beside base/ on a worker thread
// with a progress bar and Cancel; then the workspace adds the new category
// at the end of the tree with one catalogue write, and selects it.
#include <QDialog>
#include <QFuture>
#include <atomic>
#include <memory>

#include "exchange/import_writer.h"
#include "exchange/note_import.h"

class QAction;
class QLabel;
class QProgressBar;
class QPushButton;

namespace korvel {

class Workspace;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    ImportDialog(Workspace& workspace, QWidget* parent = nullptr);
    ~ImportDialog() override;
    bool running() const { return running_; }

    // Imports the source (a folder, .ctd or .ctb); the dialog shows the
    // progress and closes itself at the end.
    void Start(const QString& source);
    void reject() override;

signals:
    // The import is over: done, cancelled or failed (its message shown).
    void finishedImport();

private:
    void chooseFolder();
    void chooseNotebook();
    void progressed(int done, int total);
    void ended();

    Workspace& workspace_;
    QLabel* source_;
    QPushButton* folder_;
    QPushButton* notebook_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    bool running_ = false;
    std::atomic_bool cancelFlag_{false};
    QFuture<void> work_;
    // Filled by the worker, read once it ended.
    ImportResult result_;
    std::unique_ptr<ImportStaging> staging_;
    QString failure_;
};

// Opens the import window from the note menu.
class ImportController : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window;
        QAction* menuItem;  // Import1
    };
    ImportController(Workspace& workspace, const Controls& controls, QObject* parent = nullptr);
    void Open();

private:
    Workspace& workspace_;
    Controls ui_;
};

}  // namespace korvel
