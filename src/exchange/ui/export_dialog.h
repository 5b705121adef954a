#pragma once
// "Заметка → Экспорт…": the format, a new folder, the password of protected
// notes; the export runs on a worker thread with a progress bar and Cancel,
// and a message with the summary at its end.
#include <QDialog>
#include <QFuture>
#include <atomic>

#include "exchange/catalogue_export.h"

class QAction;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace korvel {

class Workspace;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(Workspace& workspace, QWidget* parent = nullptr);
    ~ExportDialog() override;
    bool running() const { return running_; }

    // Starts the export of the whole catalogue as the fields say.
    void Start();
    void reject() override;

signals:
    // The export is over: done, cancelled or failed (its message shown).
    void finishedExport();

private:
    void chooseFolder();
    void progressed(int done, int total);
    void ended();

    Workspace& workspace_;
    QComboBox* format_;
    QLineEdit* folder_;
    QPushButton* choose_;
    QLineEdit* password_;
    QProgressBar* progress_;
    QPushButton* start_;
    QPushButton* cancel_;
    bool running_ = false;
    std::atomic_bool cancel_flag_{false};
    QFuture<void> work_;
    // Filled by the worker, read once it ended.
    ExportSummary summary_;
    QString failure_;
    QStringList warnings_;
    QString outDir_;
};

// Opens the export window from the note menu.
class ExportController : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window;
        QAction* menuItem;  // Export1
    };
    ExportController(Workspace& workspace, const Controls& controls, QObject* parent = nullptr);
    void Open();

private:
    Workspace& workspace_;
    Controls ui_;
};

}  // namespace korvel
