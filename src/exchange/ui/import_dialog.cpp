/*
 * Runs the import window: choosing a source starts the import at once, with no separate start
 * button. A worker reads the source into a tree of notes and writes them to a staging area, while
 * queued calls move the progress bar. Its last queued call, ended(), joins the worker and then
 * adds the notes to the workspace on the window's thread. Until that join result_, staging_ and
 * failure_ are the worker's; the atomic cancel flag is shared throughout. A cancel travels as a
 * false return from the progress callback.
 */
#include "exchange/ui/import_dialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "base/message_ids.h"
#include "base/messages.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {

// At most this many skipped files in the closing message; the rest are counted.
constexpr int kWarningsShown = 15;

}  // namespace

ImportDialog::ImportDialog(Workspace& workspace, QWidget* parent) : QDialog(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(ResString(msg::kImportTitle));
    folder_ = new QPushButton(ResString(msg::kImportChooseFolder), this);
    folder_->setObjectName(QStringLiteral("ImportFolder"));
    notebook_ = new QPushButton(ResString(msg::kImportChooseNotebook), this);
    notebook_->setObjectName(QStringLiteral("ImportNotebook"));
    source_ = new QLabel(this);
    source_->setObjectName(QStringLiteral("ImportSource"));
    source_->setMinimumWidth(320);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ImportProgress"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    cancel_->setObjectName(QStringLiteral("ImportCancel"));

    auto* choose = new QHBoxLayout;
    choose->addWidget(folder_);
    choose->addWidget(notebook_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choose);
    layout->addWidget(source_);
    layout->addWidget(progress_);
    layout->addWidget(buttons);

    connect(folder_, &QPushButton::clicked, this, &ImportDialog::chooseFolder);
    connect(notebook_, &QPushButton::clicked, this, &ImportDialog::chooseNotebook);
    connect(cancel_, &QPushButton::clicked, this, &ImportDialog::reject);
}

ImportDialog::~ImportDialog() {
    // The worker fills this dialog's fields to its end.
    cancelFlag_ = true;
    // The worker also uses staging_, so it must have finished before the members are destroyed.
    // Returns at once when no import was started.
    work_.waitForFinished();
}

void ImportDialog::chooseFolder() {
    const QString chosen = UserDialogs().ChooseFolder(ResString(msg::kImportTitle), QDir::homePath());
    // An empty path means the choice was cancelled; the window then stays as it was.
    if (!chosen.isEmpty()) Start(chosen);
}

void ImportDialog::chooseNotebook() {
    QFileDialog dialog(this, ResString(msg::kImportTitle), QDir::homePath(), ResString(msg::kImportNotebookFilter));
    dialog.setObjectName(QStringLiteral("ImportNotebookDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Both checks are needed: the first catches a cancelled choice, the second keeps first() from
    // being called on an empty list.
    if (UserDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    Start(dialog.selectedFiles().first());
}

void ImportDialog::Start(const QString& source) {
    // A second start would replace staging_ and the result while the first worker is still using
    // them.
    if (running_) return;
    source_->setText(QDir::toNativeSeparators(source));
    // New notes as the note menu makes them: the settings are read here,
    // on the window's thread; the worker only fills in the NoteId.
    SettingsStore& settings = workspace_.settings();
    const QStringList category = NewNoteSettingsLines(QString(), settings, false);
    const QStringList subcategory = NewNoteSettingsLines(QString(), settings, true);
    ImportSettings options;
    options.mode = settings::Read(settings, settings::kRichText) ? NoteTextMode::Rich : NoteTextMode::Plain;
    options.fontPointSize = settings::Read(settings, settings::kNoteFontSize);
    // Serves both stages, reading and writing, so Cancel takes effect in either. The call to the
    // window is queued, as widgets belong to its thread; the return value is the answer to the
    // worker, where false means stop.
    options.progress = [this](int done, int total) {
        QMetaObject::invokeMethod(this, [this, done, total] { progressed(done, total); }, Qt::QueuedConnection);
        return !cancelFlag_.load();
    };
    // A copy of the ids in use, taken here so that the worker has no need to reach into the live
    // tree.
    const QSet<QString> taken = workspace_.NoteIdsInTree();
    // The two line lists are captured by value, as the callback outlives this method. Depth 0 gets
    // the category's lines and anything deeper the subcategory's; the id then replaces the line at
    // setup::kCheck, which must already exist because indexing does not lengthen the list.
    staging_ = std::make_unique<ImportStaging>(AppDir() + QStringLiteral("base/"), [category, subcategory](const QString& id, int depth) {
        QStringList lines = depth > 0 ? subcategory : category;
        lines[setup::kCheck] = id;
        return lines;
    });

    // The state is reset before the worker starts; a cancel flag left from an earlier run would
    // end the new one at its first progress report.
    running_ = true;
    cancelFlag_ = false;
    failure_.clear();
    result_ = {};
    folder_->setEnabled(false);
    notebook_->setEnabled(false);
    // A range of 0 to 0 makes Qt show a busy bar, as the number of notes is unknown until the
    // first progress call sets a maximum.
    progress_->setRange(0, 0);
    work_ = QtConcurrent::run([this, source, options, taken] {
        try {
            // Reading finishes before anything is written, so a source that cannot be read fails
            // with no note staged. A cancel while reading is thrown as an Error and ends up in
            // failure_ like other errors.
            result_ = ReadImportSource(source, options);
            staging_->Write(result_.root, taken, options.progress);
        } catch (const Error& e) {
            failure_ = e.message();
        } catch (const std::exception& e) {
            failure_ = QString::fromUtf8(e.what());
        }
        // Queued on success and on failure alike, since ended() is what enables the buttons again.
        QMetaObject::invokeMethod(this, [this] { ended(); }, Qt::QueuedConnection);
    });
}

void ImportDialog::progressed(int done, int total) {
    if (!running_) return;
    // At least 1, because a maximum of 0 would turn the bar back into a busy one.
    progress_->setMaximum(std::max(1, total));
    progress_->setValue(done);
    progress_->setFormat(ResString(msg::kImportProgress).arg(done).arg(total));
}

void ImportDialog::ended() {
    // The worker queues this call just before it returns, so it may still be finishing. Only after
    // the wait may its fields be read.
    work_.waitForFinished();
    running_ = false;
    folder_->setEnabled(true);
    notebook_->setEnabled(true);
    // Also takes the bar out of its busy state when the import failed before any progress was
    // reported.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    bool done = false;
    // An empty failure_ stands for success. Otherwise the tree is left alone and the text is
    // shown; for a cancel that is the message of its Error.
    if (failure_.isEmpty()) {
        // The tree changes on this thread only, in one step with one write.
        done = RunCommand([&] {
            if (CatalogueNode* top = workspace_.AddImportedNotes(result_.root, *staging_, nullptr))
                workspace_.SelectNode(top);
        });
    } else {
        UserDialogs().Error(failure_);
    }
    // Must come after AddImportedNotes, which takes the notes from the staging area.
    staging_.reset();  // whatever did not make it in goes
    if (done) {
        QString text = ResString(msg::kImportDone).arg(result_.root.count());
        const QStringList& warnings = result_.warnings;
        if (!warnings.isEmpty()) {
            text += QStringLiteral("\n\n") + warnings.mid(0, kWarningsShown).join(QLatin1Char('\n'));
            // With 20 skipped files the first 15 are listed and the last line reads "(+5)".
            if (warnings.size() > kWarningsShown) text += QStringLiteral("\n… (+%1)").arg(warnings.size() - kWarningsShown);
        }
        UserDialogs().Information(text);
    }
    // Releases the note texts and pictures now, as the window can stay open after a failure. The
    // summary above reads result_, so this cannot move before it.
    result_ = {};
    emit finishedImport();
    // Closes the window only after a successful import; otherwise another source can be chosen in
    // it.
    if (done) accept();
}

// QDialog sends Escape and the close button here too, so the window outlasts a running import
// whichever way it is dismissed. The flag is only a request: the buttons come back when ended()
// runs.
void ImportDialog::reject() {
    // Cancel stops a running import (nothing of it stays) and keeps the window.
    if (running_) {
        cancelFlag_ = true;
        return;
    }
    QDialog::reject();
}

ImportController::ImportController(Workspace& workspace, const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), ui_(controls) {
    // The menu item may be null; the import can then still be opened by calling Open() directly.
    if (ui_.menuItem) connect(ui_.menuItem, &QAction::triggered, this, &ImportController::Open);
}

void ImportController::Open() {
    ImportDialog dialog(workspace_, ui_.window);
    // Blocks until the window closes; the dialog on the stack is then destroyed together with its
    // staging area.
    UserDialogs().ExecModal(dialog);
}

}  // namespace korvel
