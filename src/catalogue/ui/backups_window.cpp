/*
 * Shows the dated backups and restores from them, in three panes that feed each other: the chosen
 * backup fills the tree, and the chosen node fills the preview. The choice is kept in the widgets:
 * a list row holds an index into backups_, a tree item holds a NoteId, and the handlers read them
 * back through backup() and noteId(). The restores themselves are done by the workspace, and an
 * Error from them ends in a dialog. The controller opens a new window for each use.
 */
#include "catalogue/ui/backups_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "base/message_ids.h"
#include "base/messages.h"
#include "notes/note_files.h"
#include "notes/note_plain_text.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {
// 4194304 bytes, the limit ReadWholeFile is given when a note's text is read for the preview.
constexpr qint64 kPreviewLimit = 4 * 1024 * 1024;
}  // namespace

BackupsWindow::BackupsWindow(Workspace& workspace, QWidget* parent) : QDialog(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("BackupsWindow"));
    setWindowTitle(ResString(msg::kBackupsTitle));
    resize(900, 520);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("BackupsList"));
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setHeaderLabels(ResString(msg::kBackupsColumns).split(QLatin1Char(';')));
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("BackupsTree"));
    tree_->setHeaderHidden(true);
    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName(QStringLiteral("BackupsPreview"));
    preview_->setReadOnly(true);
    preview_->setTabChangesFocus(true);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(list_);
    split->addWidget(tree_);
    split->addWidget(preview_);

    asNew_ = new QPushButton(ResString(msg::kBackupsRestoreAsNew), this);
    asNew_->setObjectName(QStringLiteral("BackupsRestoreAsNew"));
    over_ = new QPushButton(ResString(msg::kBackupsRestoreOver), this);
    over_->setObjectName(QStringLiteral("BackupsRestoreOver"));
    all_ = new QPushButton(ResString(msg::kBackupsRestoreAll), this);
    all_->setObjectName(QStringLiteral("BackupsRestoreAll"));
    auto* close = new QPushButton(ResString(msg::kCloseButton), this);
    close->setObjectName(QStringLiteral("BackupsClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(asNew_);
    buttons->addWidget(over_);
    buttons->addWidget(all_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // The handlers ignore the items the signals carry and ask the widgets for the current one, so
    // reload() and showBackup() can also call them directly. They are connected before the first
    // reload(), so its selection already reaches them.
    connect(list_, &QTreeWidget::currentItemChanged, this, &BackupsWindow::showBackup);
    connect(tree_, &QTreeWidget::currentItemChanged, this, &BackupsWindow::showNote);
    connect(asNew_, &QPushButton::clicked, this, [this] { restoreNote(true); });
    connect(over_, &QPushButton::clicked, this, [this] { restoreNote(false); });
    connect(all_, &QPushButton::clicked, this, &BackupsWindow::restoreAll);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    reload();
    list_->setFocus();
}

void BackupsWindow::reload() {
    backups_ = ListBackups();
    list_->clear();
    for (int i = 0; i < backups_.size(); ++i) {
        const BackupEntry& b = backups_[i];
        auto* item = new QTreeWidgetItem(list_, QStringList{b.date.toString(QStringLiteral("dd.MM.yyyy")), b.name,
                                                            QString::number(b.notes)});
        // The index into backups_, which backup() reads back; it holds only while the rows and the
        // list are filled together, as here.
        item->setData(0, Qt::UserRole, i);
    }
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    // Needed besides the signal from setCurrentItem: an empty list has no row to select, yet the
    // tree must be emptied and the buttons switched off.
    showBackup();
}

// The pointer goes into backups_, so it is good only until reload() replaces the list. Null
// without a current row or when the row's index does not fit the list.
const BackupEntry* BackupsWindow::backup() const {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item) return nullptr;
    const int i = item->data(0, Qt::UserRole).toInt();
    return i >= 0 && i < backups_.size() ? &backups_[i] : nullptr;
}

QString BackupsWindow::noteId() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void BackupsWindow::showBackup() {
    tree_->clear();
    const BackupEntry* b = backup();
    all_->setEnabled(b);
    if (b) {
        CatalogueTree tree;
        try {
            LoadBackupTree(*b, tree);
        } catch (const Error& e) {
            preview_->setPlainText(e.message());
        }
        // The items copy each caption and NoteId, so the loaded tree and this map of node
        // addresses can both go at the end of the block.
        std::map<const CatalogueNode*, QTreeWidgetItem*> items;
        tree.forEach([&](const CatalogueNode& node) {
            // A node whose parent has no item yet lands at the top level, so the nesting depends
            // on parents being visited before their children. With A and then its child B, A finds
            // no parent item and goes to the top, and B finds A's.
            const auto parent = items.find(node.parent);
            auto* item = parent == items.end() ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(parent->second);
            item->setText(0, node.caption);
            item->setData(0, Qt::UserRole, node.noteId);
            items[&node] = item;
        });
        tree_->expandAll();
        if (tree_->topLevelItemCount() > 0) tree_->setCurrentItem(tree_->topLevelItem(0));
    }
    showNote();
}

void BackupsWindow::showNote() {
    const BackupEntry* b = backup();
    const QString folder = b ? BackupNoteFolder(*b, noteId()) : QString();
    // Set before the files are read, so a read error below leaves both restores available while
    // the preview shows the message.
    asNew_->setEnabled(!folder.isEmpty());
    over_->setEnabled(!folder.isEmpty());
    if (folder.isEmpty()) {
        preview_->clear();
        return;
    }
    try {
        // Asked before the text is read: a protected note shows a fixed message instead of its
        // content and can only be restored as a new note.
        if (IsProtected(ReadNoteSettingsFile(folder + QStringLiteral("setup.kvl")).lines)) {
            preview_->setPlainText(ResString(msg::kBackupsProtectedPreview));
            over_->setEnabled(false);
            return;
        }
        preview_->setPlainText(NotePlainText(ReadWholeFile(folder + QStringLiteral("start.kvl"), kPreviewLimit)));
    } catch (const Error& e) {
        preview_->setPlainText(e.message());
    }
}

void BackupsWindow::restoreNote(bool asNew) {
    const BackupEntry* b = backup();
    const QString id = noteId();
    if (!b || id.isEmpty()) return;
    const QTreeWidgetItem* item = tree_->currentItem();
    // Both values go into one arg call, which fills the places in a single pass; with chained
    // calls a caption containing "%1" or "%2" could be filled in by the next one.
    if (!asNew && !UserDialogs().Confirm(ResString(msg::kBackupsRestoreOverAsk)
                                             .arg(item->text(0), b->date.toString(QStringLiteral("dd.MM.yyyy")))))
        return;
    try {
        // When no node comes back, the selection stays where it is.
        if (CatalogueNode* node = workspace_.RestoreNoteFromBackup(*b, id, asNew)) workspace_.SelectNode(node);
    } catch (const Error& e) {
        UserDialogs().Error(e.message());
    }
}

void BackupsWindow::restoreAll() {
    const BackupEntry* b = backup();
    if (!b || !UserDialogs().Confirm(ResString(msg::kBackupsRestoreAllAsk).arg(b->date.toString(QStringLiteral("dd.MM.yyyy")))))
        return;
    try {
        workspace_.RestoreCatalogueFromBackup(*b);
    } catch (const Error& e) {
        UserDialogs().Error(e.message());
    }
    // Runs after a failed restore too. It replaces backups_, so b must not be used from here on.
    reload();
}

BackupsController::BackupsController(Workspace& workspace, const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), ui_(controls) {
    if (ui_.menuItem) connect(ui_.menuItem, &QAction::triggered, this, &BackupsController::Open);
}

void BackupsController::Open() {
    // Built anew each time, so the list of backups is read again at every opening.
    BackupsWindow window(workspace_, ui_.window);
    UserDialogs().ExecModal(window);
}

}  // namespace korvel
