#pragma once
// The main window (TForm2): tool bar, catalogue tree, note editor, home
// panel, side bar, status bar, menus, tray icon and the seven timers.
#include <QMainWindow>
#include <functional>

#include "workspace/program_state.h"
#include "workspace/program_window.h"
#include "workspace/shell_timers.h"
#include "app/features.h"
#include "app/main_window_ui.h"
#include "catalogue/catalogue_keeper.h"
#include "catalogue/catalogue_tree.h"
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTextEdit;
class QTimer;
class QToolButton;
class QTreeView;
class QFrame;

namespace korvel {

class AudioOutput;
class CatalogueModel;
class NoteCipher;
class NoteEditor;
class OptionsDialog;
class QuickPanel;
class SettingsStore;
class Workspace;

struct AppServices {
    SettingsStore* settings = nullptr;
    AudioOutput* audio = nullptr;   // nullptr: no sound output on this system
    NoteCipher* cipher = nullptr;   // nullptr: protected notes stay sealed
    // Whether the desktop shows tray icons; unset: ask the system.
    std::function<bool()> trayAvailable;
    // The language pack; empty: the program file's path with ".lng".
    QString languagePack;
    // The folder of the autorun entry; empty: the user's own.
    QString autostartDir;
};

class MainWindow : public QMainWindow, public ProgramWindow {
    Q_OBJECT
public:
    // Over a workspace made for it (services.settings and services.cipher).
    explicit MainWindow(AppServices services, QWidget* parent = nullptr);
    // Over the program's workspace, which outlives the window.
    MainWindow(Workspace& workspace, AppServices services, QWidget* parent = nullptr);
private:
    MainWindow(Workspace* workspace, bool owned, AppServices services, QWidget* parent);
public:
    ~MainWindow() override;

    Workspace& workspace() { return workspace_; }
    ProgramState& state() { return state_; }
    CatalogueTree& tree() { return tree_; }
    CatalogueModel& model() { return *model_; }
    QTreeView& treeView() { return *treeView_; }
    ShellTimers& timers() { return timers_; }
    SettingsStore& settings() { return *services_.settings; }
    NoteCipher& cipher() { return cipher_; }
    AudioOutput* audio() { return services_.audio; }
    QTextEdit& editor() { return *editor_; }
    QLabel& wordLabel() { return *wordLabel_; }
    QLabel& autosavePanel() { return *autosavePanel_; }
    NoteEditor& notes() { return *notes_; }
    // The features made over this window, for the wiring and for tests.
    const Features& features() const { return features_; }
    // Typed handles to the controls the features work with.
    const MainWindowUi& ui() const { return ui_; }
    QuickPanel& quickPanel() { return *quickPanel_; }
    OptionsDialog& options() { return *options_; }
    // The look settings on the tree and the editor: colours, fonts, sizes,
    // the typing attributes and the font-colour button.
    void ApplyLook();
    void ShowHomePanel();
    void ShowEditorPanel();
    void SetStatusPath(const QString& path);
    QString statusPath() const;
    // The reminder button's image: 3 with a reminder, 2 without.
    void SetReminderImage(bool set);
    // True while the home panel is on view instead of a note.
    bool homeShown() const;

    CatalogueNode* selectedNode() const;
    // Selects the node at an absolute index; false when there is none.
    bool SelectByIndex(int absoluteIndex);

    // "Показать программу": shows the window at its stored placement.
    void ShowProgram() override;
    void HideProgram() override { hide(); }
    // "Выход": ends the program after writing the note and the catalogue.
    void Exit();
    // The home button.
    void Home();
    // The 20-second change watch. A reload keeps the selected node (by NoteId,
    // else the same absolute index) and the expanded branches (by NoteId).
    void CatalogueWatch();
    // Writes the catalogue and remembers the tree file's time. A tree that
    // holds only part of its files is written over them only when the user
    // agrees (CatalogueKeeper).
    void SaveCatalogueNow(CatalogueKeeper::SaveMode mode = CatalogueKeeper::SaveMode::Deferred);
    CatalogueKeeper& catalogue() { return *keeper_; }
    // Removes a node from the tree. The note selected instead is opened only
    // after the removal is over, so a missing note found there cannot start
    // another removal inside this one.
    void RemoveNode(CatalogueNode* node);
    // The same once the current command is over, then writes the catalogue:
    // for a removal decided while a selection change is still under way.
    void RemoveNodeLater(CatalogueNode* node);
    // No note on view any more (its node is gone): the editor is emptied and
    // nothing is left to save.
    void ForgetOpenNote();
    // Writes the note being edited (the editor's own save).
    void SaveNote();
    // Opens the note of a node into the editor.
    void OpenNote(CatalogueNode* node);
    // The session is ending (logout, SIGTERM): write everything once, keep
    // the open note in the recovery folder when it cannot be written, then
    // end even if a message box is open.
    void EndSession();
    // Offers the notes that could not be written at the last session end.
    void OfferRecoveredNotes();
    bool trayAvailable() const;
    // True once EndSession has run: the program must end.
    bool sessionHasEnded() const { return sessionEnded_; }

signals:
    // EndSession has written everything; the program must now end.
    void sessionEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildToolBar();
    void buildCentre();
    void buildMenus();
    void buildTray();
    void buildTimers();
    void registerFonts();
    void startAudio();
    void runFirstShow();
    void loadCatalogue();
    void restorePlacement();
    void storePlacement();
    bool runExitSteps();
    // Stores the selected node's index for the next start (not the first node).
    void rememberSelection();
    // Reloads the catalogue another copy changed; the view stays as it was.
    void reloadCatalogue();
    // Another copy removed the open note's node: what was typed is written
    // (or kept with the recovered notes) and the note leaves the editor.
    void forgetVanishedNote();
    // Highlights the current node: a mouse press makes a node current before
    // it selects it, and a removal leaves the new current node unselected.
    void highlightCurrent();
    // The tree search field is wide enough for its whole placeholder.
    void fitToolBarTexts();
    void onSelectionChanged();
    void openMakerSite();
    // Runs a command; an error ends it and is shown in an error box.
    void Guarded(const std::function<void()>& command);

    std::unique_ptr<Workspace> ownWorkspace_;  // when made for this window
    Workspace& workspace_;
    AppServices services_;
    ProgramState& state_;
    CatalogueTree& tree_;
    CatalogueModel* model_;
    ShellTimers& timers_;
    NoteCipher& cipher_;

    QFrame* toolBar_ = nullptr;
    QLineEdit* treeSearch_ = nullptr;
    QTreeView* treeView_ = nullptr;
    QTextEdit* editor_ = nullptr;
    QFrame* homePanel_ = nullptr;
    QLabel* notesCount_ = nullptr;
    QLabel* remindersCount_ = nullptr;
    QListWidget* upcoming_ = nullptr;
    QLabel* wordLabel_ = nullptr;
    QLabel* autosavePanel_ = nullptr;
    QStatusBar* statusBar_ = nullptr;
    QLabel* statusPath_ = nullptr;
    QComboBox* languages_ = nullptr;
    QToolButton* reminderButton_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* treeMenu_ = nullptr;
    QAction* updateAction_ = nullptr;
    NoteEditor* notes_ = nullptr;
    Features features_;
    MainWindowUi ui_;
    bool exiting_ = false;
    bool quietSelection_ = false;
    bool finished_ = false;
    bool sessionEnded_ = false;
    bool removing_ = false;     // a node removal is under way
    bool openPending_ = false;  // the selection moved during it
    bool keepOpenNote_ = false; // reselecting the open note's node: no reopen
    CatalogueKeeper* keeper_;
    // A window of its own, beside this one: it has no parent widget.
    std::unique_ptr<QuickPanel> quickPanel_;
    OptionsDialog* options_ = nullptr;
};

}  // namespace korvel
