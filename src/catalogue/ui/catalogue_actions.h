#pragma once
// The catalogue commands of the main window: new category and subcategory,
// rename in place, move, search, double click, icons, delete into the
// archive and backups. Created with the window; it finds the menu items and
// buttons by their names and connects itself to them.
#include <QObject>

#include "catalogue/catalogue_navigator.h"
#include <functional>

class QAction;
class QLineEdit;
class QToolButton;

namespace korvel {

class IconPicker;
class MainWindow;
struct CatalogueNode;

class CatalogueActions : public QObject, public CatalogueNavigator {
    Q_OBJECT
public:
    explicit CatalogueActions(MainWindow& window);
    // The instance attached to a window, nullptr when there is none.

    void NewCategory();
    void NewSubcategory();
    // Opens the in-place editor on the selected node's caption.
    void Rename();
    void ChooseIcon();
    void ChooseForMoving();
    void MoveHere();
    void CancelChoice();
    // Selects the first node whose caption contains text, ignoring case;
    // false (and the search box gets the focus) when none does.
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

private:
    void newNode(bool subcategory);
    void createNoteFiles(const QString& noteId, bool subcategory);
    void applyDefaultNoteLook(int backgroundDefault);
    void onCaptionEdited(CatalogueNode* node, bool changed);
    void clearChoice();
    void forgetRemoved(CatalogueNode* parent, int first, int last);
    void runBackupSteps();
    void selectNode(CatalogueNode* node);
    void startSaveTree();
    void guarded(const std::function<void()>& command);

    MainWindow& window_;
    QAction* choose_ = nullptr;
    QAction* moveHere_ = nullptr;
    QToolButton* newCategoryButton_ = nullptr;
    QToolButton* newSubcategoryButton_ = nullptr;
    QLineEdit* searchEdit_ = nullptr;
    IconPicker* picker_ = nullptr;
};

}  // namespace korvel
