#pragma once
// The trash ("Корзина"): the notes of deleted/ with their captions, deletion
// times, sizes and protection; a preview of the text; Restore (back to the
// old place, the notes deleted from under it too when the user wants) and
// Delete for good; a search by caption.
#include <QDialog>
#include <QList>

#include "catalogue/trash.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace korvel {

class Workspace;

class TrashWindow : public QDialog {
    Q_OBJECT
public:
    TrashWindow(Workspace& workspace, QWidget* parent = nullptr);
    // Reads deleted/ again and shows the entries the search lets through.
    void Reload();
    const TrashEntry* current() const;

private:
    void showEntries();
    void showPreview();
    void showSealedText();
    void restoreCurrent();
    void deleteCurrent();

    Workspace& workspace_;
    QList<TrashEntry> entries_;
    QLineEdit* search_;
    QTreeWidget* list_;
    QPlainTextEdit* preview_;
    QLineEdit* password_;
    QPushButton* showText_;
    QPushButton* restore_;
    QPushButton* delete_;
};

// Opens the trash from the "Заметка" menu and the tree's context menu.
class TrashController : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window;
        QAction* menuItem;  // Trash1
        QAction* treeItem;  // Trash2
    };
    TrashController(Workspace& workspace, const Controls& controls, QObject* parent = nullptr);
    void Open();

private:
    Workspace& workspace_;
    Controls ui_;
};

}  // namespace korvel
