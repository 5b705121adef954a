#pragma once
// Typed handles to the main window's controls, filled once while the window
// is built. Features reach the controls through these, never by name; the
// object names stay for the language packs and the tests.
#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QSystemTrayIcon;
class QToolButton;

namespace korvel {

class CatalogueView;
class ColourButton;

struct MainWindowUi {
    // The tool bar.
    QToolButton* newCategory = nullptr;     // sSpeedButton1
    QToolButton* newSubcategory = nullptr;  // sSpeedButton2
    QLineEdit* treeSearch = nullptr;        // sEdit1
    QToolButton* treeFind = nullptr;        // sSpeedButton3
    QToolButton* noteSettings = nullptr;    // sSpeedButton4
    QToolButton* bold = nullptr;            // sSpeedButton8
    QToolButton* font = nullptr;            // sSpeedButton9
    QToolButton* insertLine = nullptr;      // sSpeedButton10
    QToolButton* underline = nullptr;       // sSpeedButton11
    QToolButton* print = nullptr;           // sSpeedButton12
    QToolButton* insertTable = nullptr;     // sSpeedButton15
    ColourButton* fontColour = nullptr;     // sColorSelect1
    QLineEdit* noteSearch = nullptr;        // sEdit2
    QToolButton* noteFind = nullptr;        // sSpeedButton16
    QToolButton* copyWord = nullptr;        // sBitBtn1
    CatalogueView* catalogueView = nullptr;  // sTreeView1
    // The side bar.
    std::array<QToolButton*, 3> pictureSlots{};  // sSpeedButton5 to 7
    ColourButton* background = nullptr;          // sColorSelect2
    QToolButton* reminder = nullptr;             // sSpeedButton17
    // The home panel.
    QListWidget* upcoming = nullptr;    // sListBox1
    QLabel* notesCount = nullptr;       // sLabel5
    QLabel* remindersCount = nullptr;   // sLabel6
    // The main menu.
    QAction* newCategoryItem = nullptr;     // NewCategory1
    QAction* newSubcategoryItem = nullptr;  // NewSubcategory1
    QAction* iconItem = nullptr;            // Icon1
    QAction* renameItem = nullptr;          // Rename1
    QAction* protectItem = nullptr;         // N5
    QAction* strengthenItem = nullptr;      // Strengthen1
    QAction* searchNotesItem = nullptr;     // SearchNotes1
    QAction* deleteItem = nullptr;          // Delete1
    QAction* backupItem = nullptr;          // Backup1
    QAction* trashItem = nullptr;           // Trash1
    QAction* historyItem = nullptr;         // History1
    QAction* exportItem = nullptr;          // Export1
    QAction* importItem = nullptr;          // Import1
    QAction* backupsItem = nullptr;         // Backups1
    QAction* updateItem = nullptr;          // Y2
    QAction* optionsItem = nullptr;         // Global1
    // The tree's context menu.
    QMenu* treeMenu = nullptr;                      // PopupMenu1
    QAction* treeNewCategory = nullptr;             // NewCategory2
    QAction* treeNewSubcategory = nullptr;          // NewSubcategory2
    QAction* treeIcon = nullptr;                    // Icon2
    QAction* treeRename = nullptr;                  // Rename2
    QAction* treeDelete = nullptr;                  // Delete2
    QAction* treeTrash = nullptr;                   // Trash2
    QAction* chooseForMoving = nullptr;             // SelectMove2
    QAction* moveHere = nullptr;                    // MoveHere2
    QAction* cancelMove = nullptr;                  // CancelMove2
    QAction* moveToTop = nullptr;                   // MoveToTop2
    std::array<QAction*, 4> pinItems{};             // D1, N38, N39, N40
    // The tray icon.
    QSystemTrayIcon* tray = nullptr;
};

}  // namespace korvel
