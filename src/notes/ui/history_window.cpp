/*
 * Shows the stored versions of a note beside its present text with the differing words marked, and
 * puts a chosen version back. Choosing a row loads that version into chosenBytes_ and compares its
 * plain text with the session's; restoring hands the same bytes to the session, then the list is
 * read again. The window keeps the id of the note it was opened on and checks it before restoring.
 * The controller opens it from a menu item, provided the selected node is the open note.
 */
#include "notes/ui/history_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSplitter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/catalogue_tree.h"
#include "notes/note_plain_text.h"
#include "notes/word_diff.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "workspace/note_session.h"
#include "workspace/program_state.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {
const QString kTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// Fills a read-only view with the pieces one side holds, those only it has
// highlighted.
void ShowSide(QTextEdit& view, const QList<DiffPiece>& pieces, DiffPiece::Kind own, const QColor& mark) {
    // Both views are filled from one list of pieces: common ones go to both, and those of the
    // other side are skipped. For "red cat" against "blue cat" the version shows "red" marked and
    // the present text "blue" marked, each with a plain "cat".
    view.clear();
    QTextCursor cursor(view.document());
    QTextCharFormat plain, marked;
    marked.setBackground(mark);
    // Dark or light look: the marked words stay readable on their colour.
    marked.setForeground(Qt::black);
    marked.setFontWeight(QFont::Bold);
    for (const DiffPiece& p : pieces) {
        if (p.kind == DiffPiece::Same)
            cursor.insertText(p.text, plain);
        else if (p.kind == own)
            cursor.insertText(p.text, marked);
    }
    // Brings a long text back to its top after the insertions.
    view.moveCursor(QTextCursor::Start);
}

QTextEdit* MakeView(const QString& name, QWidget* parent) {
    auto* view = new QTextEdit(parent);
    view->setObjectName(name);
    view->setReadOnly(true);
    // Read only, yet Tab moves on instead of staying inside.
    view->setTabChangesFocus(true);
    // Comes after setReadOnly, which resets these flags. Keyboard selection allows copying without
    // a mouse.
    view->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    return view;
}
}  // namespace

HistoryWindow::HistoryWindow(Workspace& workspace, const QString& caption, QWidget* parent)
    : QDialog(parent), workspace_(workspace), noteId_(workspace.state().NoteId), caption_(caption) {
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(ResString(msg::kHistoryTitle).arg(caption));
    resize(960, 560);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("HistoryList"));
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    // One message holds the headings, split at semicolons. Their order must match the cells that
    // reload() fills: time, size, sealed.
    list_->setHeaderLabels(ResString(msg::kHistoryColumns).split(QLatin1Char(';')));
    list_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);

    versionLabel_ = new QLabel(this);
    versionLabel_->setObjectName(QStringLiteral("HistoryVersionLabel"));
    auto* currentLabel = new QLabel(ResString(msg::kHistoryCurrentLabel), this);
    currentLabel->setObjectName(QStringLiteral("HistoryCurrentLabel"));
    version_ = MakeView(QStringLiteral("HistoryVersion"), this);
    current_ = MakeView(QStringLiteral("HistoryCurrent"), this);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(versionLabel_);
    leftLayout->addWidget(version_);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(currentLabel);
    rightLayout->addWidget(current_);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(list_);
    split->addWidget(left);
    split->addWidget(right);
    // Extra width is shared 1:2:2, so 100 more pixels give the list 20 and each text 40. The
    // starting sizes add up to the window's 960.
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    split->setStretchFactor(2, 2);
    split->setSizes({280, 340, 340});

    restore_ = new QPushButton(ResString(msg::kHistoryRestore), this);
    restore_->setObjectName(QStringLiteral("HistoryRestore"));
    auto* close = new QPushButton(ResString(msg::kCloseButton), this);
    close->setObjectName(QStringLiteral("HistoryClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(restore_);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // Connected before reload(), so that choosing the first row there already fills the views.
    connect(list_, &QTreeWidget::currentItemChanged, this, &HistoryWindow::showChosen);
    // Enter or a double click on a row bypasses the restore button, so restoreChosen() makes its
    // own check that a version is loaded.
    connect(list_, &QTreeWidget::itemActivated, this, &HistoryWindow::restoreChosen);
    connect(restore_, &QPushButton::clicked, this, &HistoryWindow::restoreChosen);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload();
    list_->setFocus();
}

void HistoryWindow::reload() {
    versions_ = NoteVersions(noteId_);
    list_->clear();
    const QLocale locale;
    for (int i = 0; i < versions_.size(); ++i) {
        const NoteVersion& v = versions_[i];
        auto* item = new QTreeWidgetItem(list_, QStringList{v.time.toString(kTimeFormat), locale.formattedDataSize(v.size),
                                                            v.sealed ? ResString(msg::kTrashYes) : QString()});
        // The row remembers its index in versions_, which holds as long as list and versions are
        // refilled together, as here.
        item->setData(0, Qt::UserRole, i);
    }
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    // Needed for an empty list, where no current row changes and the signal does not come.
    showChosen();
}

// The pointer leads into versions_ and is valid until the next reload(). It is null when no row is
// current.
const NoteVersion* HistoryWindow::chosen() const {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item) return nullptr;
    const int i = item->data(0, Qt::UserRole).toInt();
    return i >= 0 && i < versions_.size() ? &versions_[i] : nullptr;
}

void HistoryWindow::showChosen() {
    // Emptied first, so a version that fails to open cannot leave the previous one's bytes ready
    // for restoring.
    chosenBytes_.clear();
    const QString currentText = NotePlainText(workspace_.session().ClearTextBytes());
    const NoteVersion* v = chosen();
    // Stays off on each early return below and goes on again once the version has been opened and
    // compared.
    restore_->setEnabled(false);
    if (!v) {
        versionLabel_->setText(ResString(msg::kHistoryEmpty));
        version_->clear();
        current_->setPlainText(currentText);
        return;
    }
    versionLabel_->setText(ResString(msg::kHistoryVersionLabel).arg(v->time.toString(kTimeFormat)));
    // A sealed version opens with the password the note is open with.
    const QString& password = workspace_.state().ActivePassword;
    QString problem;
    try {
        const VersionOpen opened = OpenNoteVersion(noteId_, *v,
                                                   password.isEmpty() ? std::nullopt : std::optional<QString>(password),
                                                   &chosenBytes_);
        // A result other than Ok and a thrown Error both end up in problem, which is then shown in
        // place of the version's text.
        if (opened != VersionOpen::Ok) problem = ResString(msg::kHistoryNeedsPassword);
    } catch (const Error& e) {
        problem = e.message();
    }
    if (!problem.isEmpty()) {
        // The failed attempt may have left bytes behind; cleared, they make restoreChosen() return
        // at once.
        chosenBytes_.clear();
        version_->setPlainText(problem);
        current_->setPlainText(currentText);
        return;
    }
    // The version is the old side and the present text the new one. Removed therefore means words
    // only the version has, Added words only the present text has.
    const QList<DiffPiece> pieces = DiffWords(NotePlainText(chosenBytes_), currentText);
    ShowSide(*version_, pieces, DiffPiece::Removed, QColor(0xff, 0xc8, 0xc8));
    ShowSide(*current_, pieces, DiffPiece::Added, QColor(0xc8, 0xf0, 0xc8));
    restore_->setEnabled(true);
}

void HistoryWindow::restoreChosen() {
    const NoteVersion* v = chosen();
    // clear() leaves the array null, which marks that no version is loaded.
    if (!v || chosenBytes_.isNull()) return;
    if (!UserDialogs().Confirm(ResString(msg::kHistoryRestoreAsk).arg(v->time.toString(kTimeFormat)))) return;
    try {
        // Into the note the window shows, never another one the change watch
        // put on view while the question was open.
        workspace_.CheckOpenNoteAfterQuestion(noteId_, caption_);
        workspace_.session().RestoreVersion(chosenBytes_);
    } catch (const Error& e) {
        UserDialogs().Error(e.message());
    }
    // Runs after a failed restore too, so list and comparison match what is stored now.
    reload();
}

HistoryController::HistoryController(Workspace& workspace, const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), ui_(controls) {
    if (ui_.menuItem) connect(ui_.menuItem, &QAction::triggered, this, &HistoryController::Open);
}

void HistoryController::Open() {
    const CatalogueNode* node = workspace_.selectedNode();
    // The selected node must be the open note, because the window takes its caption from the node
    // and its text from the session.
    if (workspace_.state().NoteId.isEmpty() || !node || node->noteId != workspace_.state().NoteId) {
        UserDialogs().Error(ResString(msg::kNoNoteOpen));
        return;
    }
    // Lives on the stack, as ExecModal returns when the window is closed.
    HistoryWindow window(workspace_, node->caption, ui_.window);
    UserDialogs().ExecModal(window);
}

}  // namespace korvel
