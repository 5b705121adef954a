#include "app/main_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOptionFrame>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "app/about_box.h"
#include "app/features.h"
#include "app/app_info.h"
#include "app/options_dialog.h"
#include "app/program_fonts.h"
#include "catalogue/ui/catalogue_actions.h"
#include "i18n/ui/language_menu.h"
#include "i18n/resource_strings.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/ui/editor_commands.h"
#include "notes/ui/note_editor.h"
#include "notes/note_recovery.h"
#include "notes/ui/picture_slots.h"
#include "platform/app_dir.h"
#include "protection/strong_seal.h"
#include "protection/ui/password_dialogs.h"
#include "reminders/reminder_service.h"
#include "update/ui/update_controller.h"
#include "search/ui/search_window.h"
#include "quickpanel/ui/quick_panel.h"
#include "platform/atomic_file.h"
#include "platform/audio_output.h"
#include "platform/ui/colour_button.h"
#include "platform/qt_colour.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace korvel {


MainWindow::MainWindow(AppServices services, QWidget* parent)
    : MainWindow(new Workspace(*services.settings, services.cipher), true, services, parent) {}

MainWindow::MainWindow(Workspace& workspace, AppServices services, QWidget* parent)
    : MainWindow(&workspace, false, services, parent) {}

MainWindow::MainWindow(Workspace* workspace, bool owned, AppServices services, QWidget* parent)
    : QMainWindow(parent),
      ownWorkspace_(owned ? workspace : nullptr),
      workspace_(*workspace),
      services_(services),
      state_(workspace->state()),
      tree_(workspace->tree()),
      model_(&workspace->model()),
      timers_(workspace->timers()),
      cipher_(workspace->cipher()),
      keeper_(&workspace->catalogue()) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Korvel v1.17 beta"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/korvel.png")));
    setMinimumWidth(868);

    buildToolBar();
    buildCentre();
    buildMenus();
    buildTimers();
    buildTray();
    resize(852, 694 + menuBar()->sizeHint().height());

    // A stored placement puts the window where it was; otherwise centre it.
    SettingsStore& store = *services_.settings;
    if (!store.ReadBool(settings::kWindowState, QStringLiteral("Saved"), false)) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }

    registerFonts();
    fitToolBarTexts();

    workspace_.reminders().SetAudio(services_.audio);
    timers_.reminderScan.start();

    // Feature commands attach themselves to the window's menus and buttons.
    features_ = MakeFeatures(*this);
    notes_ = features_.notes;

    quickPanel_ = std::make_unique<QuickPanel>(workspace_, *features_.catalogue, *this, ui_.pinItems);
    options_ = new OptionsDialog(*services_.settings, services_.autostartDir, [this] { ApplyOptions(*this); }, this);
    connect(ui_.optionsItem, &QAction::triggered, this, [this] { Guarded([this] { options_->Open(); }); });

    // Texts from the language pack, once every window of the start is made.
    auto* language = new LanguageMenu(*this, *services_.settings,
                                      services_.languagePack.isEmpty() ? LanguagePackPath(ProgramFilePath()) : services_.languagePack);
    // The coming events are worded by a reminder pass: one more words them in
    // the new language, after a running one that may have used the old. The
    // search's answer and the chosen node's move items are worded anew too.
    connect(language, &LanguageMenu::switched, this, [this] {
        ReminderService& reminders = workspace_.reminders();
        if (reminders.passRunning())
            connect(&reminders, &ReminderService::passApplied, this, [&reminders] { reminders.Tick(); }, Qt::SingleShotConnection);
        else
            reminders.Tick();
        features_.search->SearchAgain();
        features_.catalogue->RewordChoice();
    });
    // A failure is said once the window is up (the first showing).
    startAudio();
}

MainWindow::~MainWindow() {
    // Passwords live in memory only, and not past the end of the program.
    ForgetPassword(state_.ActivePassword);
    ForgetPassword(state_.RememberedPassword);
    ForgetStrongKeys();
}

void MainWindow::buildTimers() {
    connect(&timers_.autosaveShown, &QTimer::timeout, this, [this] { autosavePanel_->hide(); });
}

// ---------------------------------------------------------------- start-up

void MainWindow::registerFonts() {
    // Application fonts last as long as the process, so they are registered
    // at every start; the setting records that it has been done.
    try {
        RegisterProgramFonts();
        if (!settings::Read(*services_.settings, settings::kFontsRegistered))
            services_.settings->WriteBool(settings::kSection, QStringLiteral("FontsReg"), true);
    } catch (...) {
        // Fonts are a nicety; the program works with the system's.
    }
}

void MainWindow::startAudio() { audioFailed_ = services_.audio && !services_.audio->Start(); }

void MainWindow::tellAudioFailure() {
    SettingsStore& store = *services_.settings;
    if (!audioFailed_ || settings::Read(store, settings::kHideAudioError)) return;
    // The text is fixed, the same in every language.
    if (UserDialogs().PlainWithCheckBox(ResString(msg::kAudioInitFailed), ResString(msg::kDontShowAgain)))
        Guarded([&store] { store.WriteBool(settings::kSection, QString::fromLatin1(settings::kHideAudioError.name), true); });
}

// ---------------------------------------------------------------- showing

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    restorePlacement();
    if (!state_.FirstShow) return;
    Guarded([this] { runFirstShow(); });
    // Asked once the window is up: a box in its place would be all the user sees.
    if (audioFailed_) QTimer::singleShot(0, this, [this] { tellAudioFailure(); });
}

void MainWindow::runFirstShow() {
    // Once per run, whatever happens below: a second load would replace a
    // tree that may already hold nodes not yet written.
    state_.FirstShow = false;
    SettingsStore& store = *services_.settings;
    if (settings::Read(store, settings::kQuickPanel)) quickPanel_->show();
    timers_.updateCheck.start();
    if (settings::Read(store, settings::kChangeWatch))
        timers_.changeWatch.start();
    else
        timers_.changeWatch.stop();
    editor_->setAcceptRichText(settings::Read(store, settings::kRichText));
    ApplyLook();
    wordLabel_->clear();
    homePanel_->show();
    editor_->hide();
    // A catalogue that cannot be read is reported and leaves the tree empty;
    // the notes kept at the last session end are still offered.
    Guarded([this, &store] {
        loadCatalogue();
        restoreExpanded();
        if (settings::Read(store, settings::kReopenLastNote)) {
            const int index = settings::Read(store, settings::kLastNodeIndex);
            if (index != 0 && workspace_.SelectQuietly(index)) treeView_->setFocus();
        }
    });
    workspace_.OfferRecoveredNotes(!homeShown());
}

void MainWindow::ApplyLook() {
    SettingsStore& store = *services_.settings;
    QPalette tree = treeView_->palette();
    tree.setColor(QPalette::Text, ToQColor(settings::Read(store, settings::kTreeTextColour)));
    tree.setColor(QPalette::Base, ToQColor(settings::Read(store, settings::kTreeBackColour)));
    treeView_->setPalette(tree);
    // Under the style sheet the viewport keeps the palette it was polished
    // with, and the background is its to paint.
    treeView_->viewport()->setPalette(tree);
    QFont treeFont(settings::Read(store, settings::kTreeFont));
    treeFont.setPointSize(qMax(1, settings::Read(store, settings::kTreeFontSize)));
    treeView_->setFont(treeFont);

    QPalette note = editor_->palette();
    const QColor noteText = ToQColor(settings::Read(store, settings::kNoteTextColour));
    note.setColor(QPalette::Text, noteText);
    note.setColor(QPalette::Base, ToQColor(settings::Read(store, settings::kNoteBackColour)));
    editor_->setPalette(note);
    QFont noteFont(settings::Read(store, settings::kNoteFont));
    noteFont.setPointSize(qMax(1, settings::Read(store, settings::kNoteFontSize)));
    editor_->setCurrentFont(noteFont);
    editor_->setTextColor(noteText);
    // The font dialog has no colour of its own here: the button is the colour.
    ui_.fontColour->setColour(noteText);
}

void MainWindow::loadCatalogue() {
    keeper_->Load();
    workspace_.KeepSyncConflictsSoon();
}

// ---------------------------------------------------------------- placement

void MainWindow::restorePlacement() {
    SettingsStore& store = *services_.settings;
    const QString& s = settings::kWindowState;
    const QRect current = normalGeometry().isValid() ? normalGeometry() : geometry();
    const int left = store.ReadInteger(s, QStringLiteral("Left"), current.left());
    const int top = store.ReadInteger(s, QStringLiteral("Top"), current.top());
    const int right = store.ReadInteger(s, QStringLiteral("Right"), current.left() + current.width());
    const int bottom = store.ReadInteger(s, QStringLiteral("Bottom"), current.top() + current.height());
    QRect rect(QPoint(left, top), QSize(qMax(minimumWidth(), right - left), qMax(100, bottom - top)));
    // A placement on a monitor that is gone comes back at the top left.
    if (!QGuiApplication::screenAt(rect.topLeft())) rect.moveTo(0, 0);
    if (rect != current) setGeometry(rect);
    if (store.ReadBool(s, QStringLiteral("Maximized"), false) && !isMaximized()) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::storePlacement() {
    SettingsStore& store = *services_.settings;
    const QString& s = settings::kWindowState;
    try {
        const QRect normal = isMaximized() && normalGeometry().isValid() ? normalGeometry() : geometry();
        store.WriteBool(s, QStringLiteral("Maximized"), isMaximized());
        store.WriteInteger(s, QStringLiteral("Left"), normal.left());
        store.WriteInteger(s, QStringLiteral("Top"), normal.top());
        store.WriteInteger(s, QStringLiteral("Right"), normal.left() + normal.width());
        store.WriteInteger(s, QStringLiteral("Bottom"), normal.top() + normal.height());
        store.WriteBool(s, QStringLiteral("Saved"), true);
    } catch (const Error& e) {
        UserDialogs().Error(e.message());
    }
}

// ---------------------------------------------------------------- close, minimise, exit

void MainWindow::closeEvent(QCloseEvent* event) {
    storePlacement();
    if (!state_.ExitRequested) {
        event->ignore();
        // Without a tray there would be no way back to a hidden window.
        if (trayAvailable())
            hide();
        else
            showMinimized();
        return;
    }
    if (!runExitSteps()) {
        // The user can try again; nothing is lost, and reminders go on.
        state_.ExitRequested = false;
        event->ignore();
        return;
    }
    event->accept();
    finished_ = true;
    quickPanel_->close();
    tray_->hide();
    QCoreApplication::quit();
}

bool MainWindow::runExitSteps() {
    rememberExpanded();
    return workspace_.WriteAllForExit();
}

void MainWindow::rememberExpanded() {
    QStringList ids;
    tree_.forEach([&](const CatalogueNode& node) {
        if (!node.children.empty() && !node.noteId.isEmpty() && treeView_->isExpanded(model_->indexFor(&node)))
            ids << node.noteId;
    });
    try {
        services_.settings->WriteString(settings::kSection, QString::fromLatin1(settings::kExpandedNodes.name),
                                        ids.join(QLatin1Char(',')));
    } catch (const Error&) {
        // The open branches are a courtesy; the exit goes on.
    }
}

void MainWindow::restoreExpanded() {
    const QStringList ids = settings::Read(*services_.settings, settings::kExpandedNodes).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QSet<QString> open(ids.begin(), ids.end());
    if (open.isEmpty()) return;
    tree_.forEach([&](const CatalogueNode& node) {
        if (!node.children.empty() && open.contains(node.noteId)) treeView_->setExpanded(model_->indexFor(&node), true);
    });
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && trayAvailable()) {
        // Minimising hides the window to the tray instead.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        QTimer::singleShot(0, this, [this] { hide(); });
    }
}

void MainWindow::ShowProgram() {
    show();
    raise();
    activateWindow();
}

void MainWindow::Exit() {
    state_.ExitRequested = true;
    close();
}

namespace {
// At the end of a session nobody can answer a message box: errors are
// dealt with where they arise, questions get "Cancel".
class UnattendedDialogs : public Dialogs {
public:
    void Error(const QString&) override {}
    bool Confirm(const QString&) override { return false; }
    void Information(const QString&) override {}
    void Plain(const QString&) override {}
    int ExecModal(QDialog&) override { return QDialog::Rejected; }
};
}  // namespace

void MainWindow::EndSession() {
    if (finished_) return;
    finished_ = sessionEnded_ = true;
    state_.ExitRequested = true;
    static UnattendedDialogs unattended;
    SetUserDialogs(&unattended);
    try {
        storePlacement();
    } catch (...) {
    }
    rememberExpanded();
    workspace_.WriteAllUnattended();
    quickPanel_->close();
    tray_->hide();
    // Leaves every event loop, a message box's included; a main loop that
    // has not started yet is never entered (main() asks sessionEnded()).
    QCoreApplication::exit(0);
    emit sessionEnded();
}

bool MainWindow::trayAvailable() const {
    return services_.trayAvailable ? services_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

// ---------------------------------------------------------------- commands

void MainWindow::Home() {
    timers_.relock.stop();
    auto showHome = [this] {
        ShowHomePanel();
        wordLabel_->clear();
        SetReminderImage(false);
    };
    try {
        workspace_.session().FlushIfEditing();
    } catch (...) {
        showHome();
        throw;
    }
    showHome();
}

void MainWindow::ShowHomePanel() {
    editor_->hide();
    homePanel_->show();
}

void MainWindow::ShowEditorPanel() {
    homePanel_->hide();
    editor_->show();
}

void MainWindow::SetStatusPath(const QString& path) { statusPath_->setText(path); }

QString MainWindow::statusPath() const { return statusPath_->text(); }

void MainWindow::SetReminderImage(bool set) {
    reminderButton_->setIcon(QIcon(set ? QStringLiteral(":/icons/tools/reminder-set.png") : QStringLiteral(":/icons/tools/reminder.png")));
    reminderButton_->setProperty("image", set ? 3 : 2);
}

bool MainWindow::homeShown() const { return !homePanel_->isHidden(); }

void MainWindow::openMakerSite() { QDesktopServices::openUrl(QUrl(MakerSiteAddress(*services_.settings))); }

void MainWindow::Guarded(const std::function<void()>& command) { RunCommand(command); }

}  // namespace korvel
