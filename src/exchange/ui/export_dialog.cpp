/*
 * Runs the export window: it gathers the choices on the window's thread, hands a copy of the tree
 * to a worker and reports the outcome. Start() resets the shared fields and launches the worker,
 * which sends progressed() and finally ended() back as queued calls. The summary, failure text and
 * warnings belong to the worker until ended() has waited for it; only the atomic cancel flag is
 * used by both sides meanwhile. running_ is touched on the window's thread alone and decides
 * whether Cancel stops the export or closes the window.
 */
#include "exchange/ui/export_dialog.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "base/message_ids.h"
#include "base/messages.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {

// At most this many warnings in the closing message; the rest are counted.
constexpr int kWarningsShown = 15;

}  // namespace

ExportDialog::ExportDialog(Workspace& workspace, QWidget* parent) : QDialog(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("ExportForm"));
    setWindowTitle(ResString(msg::kExportTitle));
    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("ExportFormat"));
    // Each item carries its ExportFormat as data, and Start() reads that instead of the row
    // number, so the rows can be reordered freely.
    format_->addItem(ResString(msg::kExportFormatMarkdown), int(ExportFormat::Markdown));
    format_->addItem(ResString(msg::kExportFormatSite), int(ExportFormat::Site));
    format_->addItem(ResString(msg::kExportFormatHtml), int(ExportFormat::Html));
    format_->addItem(ResString(msg::kExportFormatText), int(ExportFormat::Text));
    folder_ = new QLineEdit(this);
    folder_->setObjectName(QStringLiteral("ExportFolder"));
    folder_->setMinimumWidth(320);
    choose_ = new QPushButton(ResString(msg::kExportChooseFolder), this);
    choose_->setObjectName(QStringLiteral("ExportChoose"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("ExportPassword"));
    password_->setEchoMode(QLineEdit::Password);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ExportProgress"));
    // The range must not be 0 to 0, which Qt shows as a busy bar although nothing is running yet.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    auto* buttons = new QDialogButtonBox(this);
    start_ = buttons->addButton(ResString(msg::kExportStart), QDialogButtonBox::AcceptRole);
    start_->setObjectName(QStringLiteral("ExportStart"));
    start_->setDefault(true);
    cancel_ = buttons->addButton(QDialogButtonBox::Cancel);
    cancel_->setObjectName(QStringLiteral("ExportCancel"));

    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(choose_);
    auto* form = new QFormLayout;
    form->addRow(ResString(msg::kExportFormatLabel), format_);
    form->addRow(ResString(msg::kExportFolderLabel), folderRow);
    form->addRow(ResString(msg::kExportPasswordLabel), password_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addWidget(buttons);

    connect(choose_, &QPushButton::clicked, this, &ExportDialog::chooseFolder);
    connect(start_, &QPushButton::clicked, this, &ExportDialog::Start);
    connect(cancel_, &QPushButton::clicked, this, &ExportDialog::reject);
}

ExportDialog::~ExportDialog() {
    // The worker reads this dialog's fields to its end.
    cancel_flag_ = true;
    // Setting the flag only asks the worker to stop; the wait is what keeps the fields alive until
    // it has. Returns at once when no export was started.
    work_.waitForFinished();
}

void ExportDialog::chooseFolder() {
    const QString chosen = UserDialogs().ChooseFolder(ResString(msg::kExportTitle), folder_->text());
    if (!chosen.isEmpty()) folder_->setText(QDir::toNativeSeparators(chosen));
}

void ExportDialog::Start() {
    if (running_) return;
    const QString folder = folder_->text().trimmed();
    if (folder.isEmpty()) {
        folder_->setFocus();
        return;
    }
    // A relative path is resolved against the current directory now, so the worker and the closing
    // message use the same absolute folder.
    outDir_ = QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath());
    const QDir out(outDir_);
    // A folder that does not exist yet is accepted, as is an empty one. Hidden and system entries
    // count as content, so a folder that merely looks empty is refused.
    if (out.exists() && !out.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        UserDialogs().Error(ResString(msg::kExportFolderNotEmpty).arg(QDir::toNativeSeparators(outDir_)));
        return;
    }
    // What is typed in the open note goes out with the rest; the tree is
    // copied, so it may change while the export runs.
    RunCommand([&] { workspace_.session().FlushIfEditing(); });
    ExportOptions options;
    options.format = static_cast<ExportFormat>(format_->currentData().toInt());
    options.outDir = outDir_;
    // With an empty field options.password keeps its default, so "no password" stays distinct from
    // an empty one.
    if (!password_->text().isEmpty()) options.password = password_->text();
    options.cancel = &cancel_flag_;
    // Widgets may be touched only on their own thread, so the numbers are queued to the window and
    // the worker goes on without waiting for it.
    options.progress = [this](int done, int total) {
        QMetaObject::invokeMethod(this, [this, done, total] { progressed(done, total); }, Qt::QueuedConnection);
    };
    // Appended straight to the field, not queued; the window reads the list only after ended() has
    // waited for the worker.
    options.warning = [this](const QString& warning) { warnings_ << warning; };
    const std::vector<ExportNode> nodes = ExportNodesOf(workspace_.tree());

    // All of this has to be set before the worker starts: a cancel flag left from an earlier run
    // would stop the new one, and old warnings would show up in its message. Cancel is not among
    // the disabled fields, as it is the way to stop the run.
    running_ = true;
    cancel_flag_ = false;
    summary_ = {};
    failure_.clear();
    warnings_.clear();
    for (QWidget* field : std::initializer_list<QWidget*>{format_, folder_, choose_, password_, start_}) field->setEnabled(false);
    progress_->setRange(0, std::max<int>(1, static_cast<int>(nodes.size())));
    progress_->setValue(0);
    // nodes and options are captured by value because Start() returns while the worker is still
    // using them.
    work_ = QtConcurrent::run([this, nodes, options] {
        try {
            summary_ = ExportCatalogue(nodes, options);
        } catch (const Error& e) {
            // Errors are kept as text, since message windows belong to the window's thread. An
            // exception that escaped would also skip the queued ended() below and leave running_
            // set.
            failure_ = e.message();
        } catch (const std::exception& e) {
            failure_ = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(this, [this] { ended(); }, Qt::QueuedConnection);
    });
}

void ExportDialog::progressed(int done, int total) {
    // Drops a progress call that is delivered after the export has ended.
    if (!running_) return;
    progress_->setMaximum(std::max(1, total));
    progress_->setValue(done);
    progress_->setFormat(ResString(msg::kExportProgress).arg(done).arg(total));
}

void ExportDialog::ended() {
    // ended() is queued from inside the worker function, which may not have returned yet. The wait
    // makes the worker's fields ready to read.
    work_.waitForFinished();
    running_ = false;
    for (QWidget* field : std::initializer_list<QWidget*>{format_, folder_, choose_, password_, start_}) field->setEnabled(true);
    if (!failure_.isEmpty()) {
        UserDialogs().Error(ResString(msg::kExportFailed).arg(failure_));
    } else if (summary_.cancelled) {
        UserDialogs().Information(ResString(msg::kExportCancelled));
    } else {
        // One arg() call fills all the places, so a folder name containing "%3" is not taken for a
        // placeholder.
        QString text = ResString(msg::kExportDone)
                           .arg(QString::number(summary_.exported), QDir::toNativeSeparators(outDir_),
                                QString::number(summary_.skipped), QString::number(summary_.missing));
        if (!warnings_.isEmpty()) {
            text += QStringLiteral("\n\n") + ResString(msg::kExportWarnings) + QLatin1Char('\n') +
                    warnings_.mid(0, kWarningsShown).join(QLatin1Char('\n'));
            // With 18 warnings the first 15 are listed and the last line reads "(+3)".
            if (warnings_.size() > kWarningsShown) text += QStringLiteral("\n… (+%1)").arg(warnings_.size() - kWarningsShown);
        }
        UserDialogs().Information(text);
    }
    emit finishedExport();
    // After a failure or a cancel the window stays open with its fields enabled, so another try
    // can start from the same choices.
    if (failure_.isEmpty() && !summary_.cancelled) accept();
}

// Escape and the window's close button also arrive here through QDialog, so they cannot close the
// window over a running export either.
void ExportDialog::reject() {
    // Cancel stops a running export (its folder is removed) and keeps the window.
    if (running_) {
        cancel_flag_ = true;
        return;
    }
    QDialog::reject();
}

ExportController::ExportController(Workspace& workspace, const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), ui_(controls) {
    if (ui_.menuItem) connect(ui_.menuItem, &QAction::triggered, this, &ExportController::Open);
}

void ExportController::Open() {
    // The dialog lives on the stack: leaving this method runs its destructor, which waits for a
    // worker that is still busy.
    ExportDialog dialog(workspace_, ui_.window);
    UserDialogs().ExecModal(dialog);
}

}  // namespace korvel
