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
#include "protection/ui/password_dialogs.h"
#include "reminders/ui/coming_events.h"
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

    // State start-up values.
    state_ = ProgramState();
    timers_.reminderScan.start();
    state_.EditorMode = QStringLiteral("START");


    // Feature commands attach themselves to the window's menus and buttons.
    features_ = MakeFeatures(*this);
    notes_ = features_.notes;

    quickPanel_ = std::make_unique<QuickPanel>(workspace_, *features_.catalogue, *this, ui_.pinItems);
    options_ = new OptionsDialog(*services_.settings, services_.autostartDir, [this] { ApplyOptions(*this); }, this);
    connect(findChild<QAction*>(QStringLiteral("Global1")), &QAction::triggered, this, [this] { Guarded([this] { options_->Open(); }); });

    // Texts from the language pack, once every window of the start is made.
    new LanguageMenu(*this, *services_.settings,
                     services_.languagePack.isEmpty() ? LanguagePackPath(ProgramFilePath()) : services_.languagePack);
    // The audio start may have something to say, in the pack's language.
    startAudio();
}

MainWindow::~MainWindow() {
    // Passwords live in memory only, and not past the end of the program.
    ForgetPassword(state_.ActivePassword);
    ForgetPassword(state_.RememberedPassword);
}

void MainWindow::buildTimers() {
    connect(&timers_.saveTree, &QTimer::timeout, this, [this] { Guarded([this] { SaveCatalogueNow(); }); });
    connect(&timers_.changeWatch, &QTimer::timeout, this, [this] { Guarded([this] { CatalogueWatch(); }); });
    connect(&timers_.autosaveShown, &QTimer::timeout, this, [this] { autosavePanel_->hide(); });
    connect(&timers_.reminderScan, &QTimer::timeout, this, [this] {
        // The gate counts ticks for the alert cadence of the reminder scan.
        state_.AlertGate = state_.AlertGate >= 36 ? 0 : state_.AlertGate + 1;
    });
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

void MainWindow::startAudio() {
    if (services_.audio && !services_.audio->Start()) UserDialogs().Plain(ResString(msg::kAudioInitFailed));
}

// ---------------------------------------------------------------- showing

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    restorePlacement();
    if (state_.FirstShow) Guarded([this] { runFirstShow(); });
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
        if (settings::Read(store, settings::kReopenLastNote)) {
            const int index = settings::Read(store, settings::kLastNodeIndex);
            QScopedValueRollback<bool> quiet(quietSelection_, true);
            if (index != 0 && SelectByIndex(index)) treeView_->setFocus();
        }
    });
    OfferRecoveredNotes();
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
    if (auto* fontColour = toolBar_->findChild<ColourButton*>(QStringLiteral("sColorSelect1"))) fontColour->setColour(noteText);
}

void MainWindow::loadCatalogue() { keeper_->Load(); }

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
        features_.events->ResumeScanning();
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
    return RunCommand([this] {
        timers_.reminderScan.stop();
        features_.events->StopScanning();
        if (state_.isEditing()) SaveNote();
        if (tree_.isEmpty()) return;
        // The three files are written as one unit; a lone test.tre first
        // would leave it beside the other two files of an older save.
        SaveCatalogueNow(CatalogueKeeper::SaveMode::Exit);
        rememberSelection();
    });
}

void MainWindow::rememberSelection() {
    const int index = tree_.absoluteIndexOf(selectedNode());
    if (index <= 0) return;
    try {
        services_.settings->WriteInteger(settings::kSection, QStringLiteral("Aindex"), index);
    } catch (const Error&) {
        // Remembering the selection is a courtesy; the exit goes on.
    }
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
    timers_.reminderScan.stop();
    features_.events->StopScanning();
    if (state_.isEditing()) {
        try {
            SaveNote();
        } catch (...) {
            // Written once and failed: the text goes to the recovery folder.
            try {
                KeepUnsavedNote(state_.NoteId, statusPath(), workspace_.session().FileBytes());
            } catch (...) {
            }
        }
    }
    if (!tree_.isEmpty()) {
        try {
            SaveCatalogueNow(CatalogueKeeper::SaveMode::Unattended);
        } catch (...) {
            // The tree goes beside the recovered notes.
            try {
                MakeFolder(RecoveryFolder());
                SaveCatalogueBeside(tree_, CatalogueFiles::In(RecoveryFolder()),
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
            } catch (...) {
            }
        }
        rememberSelection();
    }
    quickPanel_->close();
    tray_->hide();
    // Leaves every event loop, a message box's included; a main loop that
    // has not started yet is never entered (main() asks sessionEnded()).
    QCoreApplication::exit(0);
    emit sessionEnded();
}

void MainWindow::OfferRecoveredNotes() {
    for (const RecoveredNote& note : FindRecoveredNotes()) {
        const QString question =
            ResString(msg::kRecoveredNoteOffer)
                .arg(QLocale(QLocale::Russian).toString(note.keptAt, QStringLiteral("dd.MM.yyyy HH:mm")), note.caption,
                     QDir::toNativeSeparators(note.textPath));
        if (!UserDialogs().Confirm(question)) {
            SetAsideRecoveredNote(note);
            continue;
        }
        if (!RunCommand([&] { RestoreRecoveredNote(note); })) continue;
        if (note.noteId == state_.NoteId && !homeShown()) {
            state_.EditorMode.clear();
            Guarded([this] { OpenNote(selectedNode()); });
        }
    }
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

void MainWindow::SaveCatalogueNow(CatalogueKeeper::SaveMode mode) { keeper_->Save(mode); }

void MainWindow::CatalogueWatch() {
    const QString tre = AppDir() + QStringLiteral("test.tre");
    std::optional<DateTime> treeTime;
    try {
        treeTime = FileTime(tre);
    } catch (const Error&) {
        // Unreadable this tick; look again at the next one.
    }
    if (treeTime && (!state_.TreeFileTime || FileTimesDiffer(*treeTime, *state_.TreeFileTime))) reloadCatalogue();
    if (workspace_.session().ChangedOnDisk()) {
        timers_.autosave.stop();
        timers_.relock.stop();
        try {
            OpenNote(selectedNode());
        } catch (const Error&) {
            // Looked at again at the next tick.
        }
    }
}

void MainWindow::reloadCatalogue() {
    // Absolute indexes move when another copy adds or removes nodes; NoteIds
    // do not.
    CatalogueNode* selected = selectedNode();
    const QString selectedId = selected ? selected->noteId : QString();
    const int selectedIndex = tree_.absoluteIndexOf(selected);
    QSet<QString> expanded;
    tree_.forEach([&](const CatalogueNode& node) {
        if (!node.children.empty() && !node.noteId.isEmpty() && treeView_->isExpanded(model_->indexFor(&node)))
            expanded.insert(node.noteId);
    });
    // Changes of ours not yet written are kept beside the files before the
    // other copy's catalogue takes the tree's place.
    QString keptBeside;
    const bool reloaded = keeper_->Reload([&] {
        if (!timers_.saveTree.isActive()) return;
        keptBeside = keeper_->KeepUnsavedBeside();
        timers_.saveTree.stop();
    });
    if (!keptBeside.isEmpty())
        UserDialogs().Information(ResString(msg::kUnsavedCatalogueKeptBeside).arg(QDir::toNativeSeparators(keptBeside)));
    if (!reloaded) return;

    CatalogueNode* again = nullptr;
    tree_.forEach([&](CatalogueNode& node) {
        if (!again && !selectedId.isEmpty() && node.noteId == selectedId) again = &node;
        if (expanded.contains(node.noteId)) treeView_->setExpanded(model_->indexFor(&node), true);
    });
    if (!again && selectedIndex >= 0) again = tree_.nodeAt(selectedIndex);
    if (!again) {
        if (selected && !state_.NoteId.isEmpty()) forgetVanishedNote();
        return;
    }
    // The open note stays on view as it is; another node's note is opened.
    // A change to the open note's own file is found by the watch below.
    const bool sameNote = !again->noteId.isEmpty() && again->noteId == state_.NoteId;
    {
        QScopedValueRollback<bool> keep(keepOpenNote_, sameNote);
        SelectByIndex(tree_.absoluteIndexOf(again));
    }
    if (sameNote) notes_->ShowNotePath();
}

void MainWindow::forgetVanishedNote() {
    if (state_.isEditing()) {
        try {
            SaveNote();
        } catch (const Error& e) {
            // The folder may have gone with the node: the text is kept beside
            // the recovered notes and offered at the next start. When even
            // that fails, the error ends the command and the text stays on view.
            const QString kept = KeepUnsavedNote(state_.NoteId, statusPath(), workspace_.session().FileBytes());
            ForgetOpenNote();
            UserDialogs().Error(ResString(msg::kVanishedNoteKept)
                                    .arg(e.message(), QDir::toNativeSeparators(kept)));
            return;
        }
    }
    ForgetOpenNote();
}

void MainWindow::highlightCurrent() {
    treeView_->selectionModel()->select(treeView_->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::RemoveNode(CatalogueNode* node) {
    removing_ = true;
    try {
        model_->removeNode(node);
    } catch (...) {
        removing_ = openPending_ = false;
        throw;
    }
    removing_ = false;
    // The neighbour that became current is the one highlighted, and its note
    // is the one opened.
    highlightCurrent();
    if (!std::exchange(openPending_, false)) return;
    if (selectedNode())
        Guarded([this] { onSelectionChanged(); });
    else
        ForgetOpenNote();
}

void MainWindow::RemoveNodeLater(CatalogueNode* node) {
    const QPersistentModelIndex index(model_->indexFor(node));
    QTimer::singleShot(0, this, [this, index] {
        Guarded([&] {
            CatalogueNode* still = model_->nodeFor(index);
            if (!still) return;
            try {
                RemoveNode(still);
            } catch (...) {
                // The catalogue is written whatever became of the removal.
                SaveCatalogueNow();
                throw;
            }
            SaveCatalogueNow();
        });
    });
}

void MainWindow::ForgetOpenNote() {
    workspace_.session().Forget();
    ShowHomePanel();
    SetReminderImage(false);
    SetStatusPath(QString());
}

bool MainWindow::homeShown() const { return !homePanel_->isHidden(); }

CatalogueNode* MainWindow::selectedNode() const { return model_->nodeFor(treeView_->currentIndex()); }

bool MainWindow::SelectByIndex(int absoluteIndex) {
    CatalogueNode* node = tree_.nodeAt(absoluteIndex);
    if (!node) return false;
    const QModelIndex index = model_->indexFor(node);
    treeView_->setCurrentIndex(index);
    treeView_->scrollTo(index);
    return true;
}

void MainWindow::onSelectionChanged() {
    if (removing_) {
        openPending_ = true;
        return;
    }
    timers_.autosave.stop();
    timers_.relock.stop();
    OpenNote(selectedNode());
}

void MainWindow::OpenNote(CatalogueNode* node) {
    if (node) notes_->OpenNote(node);
}

void MainWindow::SaveNote() { workspace_.session().Save(); }

void MainWindow::openMakerSite() { QDesktopServices::openUrl(QUrl(MakerSiteAddress(*services_.settings))); }

void MainWindow::Guarded(const std::function<void()>& command) { RunCommand(command); }

}  // namespace korvel
