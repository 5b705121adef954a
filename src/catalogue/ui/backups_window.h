#pragma once
// The dated backups: their list (date, number of notes), the tree of the
// one chosen with a preview of the chosen note; a note restored as a new
// note beside the current one or over it (its text kept in its history
// first), or the whole catalogue (the current one kept as a new backup).
#include <QDialog>
#include <QList>

#include "catalogue/backups.h"

class QAction;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace korvel {

class Workspace;

class BackupsWindow : public QDialog {
    Q_OBJECT
public:
    BackupsWindow(Workspace& workspace, QWidget* parent = nullptr);

private:
    void reload();
    void showBackup();
    void showNote();
    const BackupEntry* backup() const;
    QString noteId() const;
    void restoreNote(bool asNew);
    void restoreAll();

    Workspace& workspace_;
    QList<BackupEntry> backups_;
    QTreeWidget* list_;
    QTreeWidget* tree_;
    QPlainTextEdit* preview_;
    QPushButton* asNew_;
    QPushButton* over_;
    QPushButton* all_;
};

// Opens the backups from the "Инструменты" menu.
class BackupsController : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window;
        QAction* menuItem;  // Backups1
    };
    BackupsController(Workspace& workspace, const Controls& controls, QObject* parent = nullptr);
    void Open();

private:
    Workspace& workspace_;
    Controls ui_;
};

}  // namespace korvel
