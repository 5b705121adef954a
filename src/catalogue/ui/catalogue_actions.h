#pragma once
// The catalogue commands of the main window: new category and subcategory,
// rename in place, move, search, double click, icons, delete into the
// archive and backups. Created with the window over the controls it is
// given, and connects itself to them.
#include <QObject>

#include "catalogue/catalogue_navigator.h"
#include <functional>

class QAction;
class QLineEdit;
class QStatusBar;
class QTextEdit;
class QToolButton;
class QWidget;

namespace korvel {

class CatalogueView;
class IconPicker;
class NotePanels;
class Workspace;
struct CatalogueNode;

class CatalogueActions : public QObject, public CatalogueNavigator {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window = nullptr;  // the icon picker's parent
        CatalogueView* tree = nullptr;
        QTextEdit* editor = nullptr;  // takes a new note's look
        // Each command is in the main menu and in the tree's menu.
        QAction* newCategoryItem = nullptr;
        QAction* treeNewCategory = nullptr;
        QAction* newSubcategoryItem = nullptr;
        QAction* treeNewSubcategory = nullptr;
        QAction* iconItem = nullptr;
        QAction* treeIcon = nullptr;
        QAction* renameItem = nullptr;
        QAction* treeRename = nullptr;
        QAction* deleteItem = nullptr;
        QAction* treeDelete = nullptr;
        QAction* backupItem = nullptr;
        QAction* chooseForMoving = nullptr;
        QAction* moveHere = nullptr;
        QAction* cancelMove = nullptr;
        QAction* moveToTop = nullptr;
        QToolButton* newCategory = nullptr;
        QToolButton* newSubcategory = nullptr;
        QLineEdit* treeSearch = nullptr;
        QToolButton* treeFind = nullptr;
        QStatusBar* statusBar = nullptr;  // says when the search wrapped or found nothing
    };
    CatalogueActions(Workspace& workspace, NotePanels& panels, const Controls& controls, QObject* parent);

    void NewCategory();
    void NewSubcategory();
    // Opens the in-place editor on the selected node's caption.
    void Rename();
    void ChooseIcon();
    void ChooseForMoving();
    // The two move items name the chosen node again (a language switch gave
    // them the plain texts).
    void RewordChoice();
    void MoveHere();
    void CancelChoice();
    // Moves the node under newParent as its last child (nullptr: the top
    // level), as "Переместить сюда" does; false when it cannot go there.
    bool MoveNode(CatalogueNode* node, CatalogueNode* newParent);
    // The selected node to the top level.
    void MoveToTopLevel();
    // Selects the next node after the selected one whose caption contains
    // text, ignoring case, from the top again past the end (the status bar
    // says so); false (the search box gets the focus and the status bar
    // says it) when none does.
    bool FindInTree(const QString& text);
    // Selects the first node with this NoteId and focuses the tree; false
    // when there is none.
    bool SelectByNoteId(const QString& noteId) override;
    QString SelectedNoteId() const override;
    int SelectedIndex() const override;
    bool SelectByIndex(int index) override;
    void DeleteNote();
    void MakeBackup();

    IconPicker& iconPicker();

signals:
    // A caption on the selected node's path changed.
    void selectedPathChanged();

private:
    void newNode(bool subcategory);
    void applyDefaultNoteLook(int backgroundDefault);
    void onCaptionEdited(CatalogueNode* node, bool changed);
    void clearChoice();
    void forgetRemoved(CatalogueNode* parent, int first, int last);
    void runBackupSteps();
    void selectNode(CatalogueNode* node);
    void startSaveTree();
    void guarded(const std::function<void()>& command);

    Workspace& workspace_;
    NotePanels& panels_;
    Controls ui_;
    QAction* choose_ = nullptr;
    QAction* moveHere_ = nullptr;
    QToolButton* newCategoryButton_ = nullptr;
    QToolButton* newSubcategoryButton_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    IconPicker* picker_ = nullptr;
};

}  // namespace korvel
