#pragma once
// The main window (TForm2): tool bar, catalogue tree, note editor, home
// panel, side bar, status bar, menus, tray icon and the seven timers.
#include <QMainWindow>
#include <QSet>
#include <functional>

#include "workspace/program_state.h"
#include "workspace/program_window.h"
#include "workspace/shell_timers.h"
#include "app/features.h"
#include "app/main_window_ui.h"
#include "workspace/note_panels.h"
#include "workspace/catalogue_keeper.h"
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

class MainWindow : public QMainWindow, public ProgramWindow, public NotePanels {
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
    void ShowHomePanel() override;
    void ShowEditorPanel() override;
    void SetStatusPath(const QString& path) override;
    QString statusPath() const override;
    void SetReminderImage(bool set) override;
    bool homeShown() const override;

    // "Показать программу": shows the window at its stored placement.
    void ShowProgram() override;
    void HideProgram() override { hide(); }
    // "Выход": ends the program after writing the note and the catalogue.
    void Exit();
    // The home button.
    void Home();
    // The session is ending (logout, SIGTERM): write everything once, keep
    // the open note in the recovery folder when it cannot be written, then
    // end even if a message box is open.
    void EndSession();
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
    // "Error init audio!", with its "не показывать больше" box.
    void tellAudioFailure();
    void runFirstShow();
    void loadCatalogue();
    void restorePlacement();
    void storePlacement();
    bool runExitSteps();
    // The tree's open branches, by NoteId, from one run to the next.
    void rememberExpanded();
    void restoreExpanded();
    // The tree search field is wide enough for its whole placeholder.
    void fitToolBarTexts();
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
    bool finished_ = false;
    bool sessionEnded_ = false;
    bool audioFailed_ = false;
    CatalogueKeeper* keeper_;
    // The expanded branches (NoteIds) while another copy's catalogue loads.
    QSet<QString> expandedIds_;
    // A window of its own, beside this one: it has no parent widget.
    std::unique_ptr<QuickPanel> quickPanel_;
    OptionsDialog* options_ = nullptr;
};

}  // namespace korvel
