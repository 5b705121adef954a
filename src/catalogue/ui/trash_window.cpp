/*
 * Lists deleted notes, previews them, and restores or deletes the chosen one. Reload fills
 * entries_ from the trash; showEntries turns the entries that match the search into rows, and each
 * row carries its index into entries_. current() follows that index back, and the preview and both
 * actions start from it. After a restore or a completed deletion the list is read again, so rows
 * and entries_ stay in step. TrashController opens the window as a modal dialog.
 */
#include "catalogue/ui/trash_window.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "base/message_ids.h"
#include "base/messages.h"
#include "notes/note_conflict.h"
#include "notes/note_history.h"
#include "notes/note_files.h"
#include "notes/note_plain_text.h"
#include "platform/code_page.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {
// A preview shows the start of a note; a huge one is not read whole.
constexpr qint64 kPreviewLimit = 4 * 1024 * 1024;
}  // namespace

TrashWindow::TrashWindow(Workspace& workspace, QWidget* parent) : QDialog(parent), workspace_(workspace) {
    setObjectName(QStringLiteral("TrashWindow"));
    setWindowTitle(ResString(msg::kTrashTitle));
    resize(820, 480);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("TrashSearch"));
    search_->setPlaceholderText(ResString(msg::kTrashSearch));
    search_->setClearButtonEnabled(true);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("TrashList"));
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    // The titles come from one message split at semicolons. Their order has to match the five
    // texts showEntries puts in a row: caption, deletion time, size, protection, old place.
    list_->setHeaderLabels(ResString(msg::kTrashColumns).split(QLatin1Char(';')));
    list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName(QStringLiteral("TrashPreview"));
    preview_->setReadOnly(true);

    // A protected entry's text opens here with its password, in memory only.
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("TrashPassword"));
    password_->setEchoMode(QLineEdit::Password);
    showText_ = new QPushButton(ResString(msg::kTrashShowText), this);
    showText_->setObjectName(QStringLiteral("TrashShowText"));
    auto* previewPanel = new QWidget(this);
    auto* previewLayout = new QVBoxLayout(previewPanel);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(password_, 1);
    passwordRow->addWidget(showText_);
    previewLayout->addLayout(passwordRow);
    previewLayout->addWidget(preview_, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(list_);
    split->addWidget(previewPanel);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);

    restore_ = new QPushButton(ResString(msg::kTrashRestore), this);
    restore_->setObjectName(QStringLiteral("TrashRestore"));
    delete_ = new QPushButton(ResString(msg::kTrashDeleteButton), this);
    delete_->setObjectName(QStringLiteral("TrashDelete"));
    auto* close = new QPushButton(ResString(msg::kCloseButton), this);
    close->setObjectName(QStringLiteral("TrashClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(restore_);
    buttons->addWidget(delete_);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);

    // Typing filters the entries already read and does not read the trash again. Activating a row
    // does the same as the Restore button.
    connect(search_, &QLineEdit::textChanged, this, &TrashWindow::showEntries);
    connect(list_, &QTreeWidget::currentItemChanged, this, &TrashWindow::showPreview);
    connect(list_, &QTreeWidget::itemActivated, this, &TrashWindow::restoreCurrent);
    connect(restore_, &QPushButton::clicked, this, &TrashWindow::restoreCurrent);
    connect(delete_, &QPushButton::clicked, this, &TrashWindow::deleteCurrent);
    connect(showText_, &QPushButton::clicked, this, &TrashWindow::showSealedText);
    connect(password_, &QLineEdit::returnPressed, this, &TrashWindow::showSealedText);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Must come after the widgets are made and connected: it fills the list and sets the preview
    // and the state of the buttons.
    Reload();
    list_->setFocus();
}

void TrashWindow::Reload() {
    // Replaces the whole list, so a pointer obtained from current() before this call must not be
    // used after it.
    entries_ = ListTrash();
    showEntries();
}

void TrashWindow::showEntries() {
    const QString text = search_->text().trimmed();
    list_->clear();
    const QLocale locale;
    for (int i = 0; i < entries_.size(); ++i) {
        const TrashEntry& e = entries_[i];
        // An empty search lets every entry through; otherwise the trimmed text may stand anywhere
        // in the caption, in either case.
        if (!text.isEmpty() && !e.caption.contains(text, Qt::CaseInsensitive)) continue;
        // An entry with no recorded origin, or with an empty path, is shown as coming from the top
        // level.
        const QString where = e.origin && !e.origin->captionPath.isEmpty() ? e.origin->captionPath.join(QStringLiteral(" / "))
                                                                          : ResString(msg::kTrashTopLevel);
        auto* item = new QTreeWidgetItem(list_, QStringList{e.caption, e.deleted.toString(QStringLiteral("dd.MM.yyyy HH:mm")),
                                                            locale.formattedDataSize(e.size),
                                                            e.isProtected ? ResString(msg::kTrashYes) : QString(), where});
        // The index in entries_, not the row number. With a filter that hides entry 0, the first
        // row holds 1, and current() still finds the right entry.
        item->setData(0, Qt::UserRole, i);
    }
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    // Called directly as well, because with no matching entry no row becomes current, and the old
    // preview and enabled buttons would otherwise stay.
    showPreview();
}

// Returns a pointer into entries_, or nullptr when no row is current or the stored index is out of
// range.
const TrashEntry* TrashWindow::current() const {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item) return nullptr;
    const int i = item->data(0, Qt::UserRole).toInt();
    return i >= 0 && i < entries_.size() ? &entries_[i] : nullptr;
}

void TrashWindow::showPreview() {
    const TrashEntry* e = current();
    restore_->setEnabled(e);
    delete_->setEnabled(e);
    // Drops a password typed for the entry shown before, so that it is not carried over to another
    // one.
    password_->clear();
    password_->setVisible(e && e->isProtected);
    showText_->setVisible(e && e->isProtected);
    if (!e) {
        preview_->clear();
        return;
    }
    // A protected note's text stays sealed here: it opens with its password
    // once it is back in the tree.
    if (e->isProtected) {
        preview_->setPlainText(ResString(msg::kTrashProtectedPreview));
        return;
    }
    // A read error is shown in place of the text. The entry stays chosen, so it can still be
    // restored or deleted.
    try {
        preview_->setPlainText(NotePlainText(ReadWholeFile(e->folder + QStringLiteral("start.kvl"), kPreviewLimit)));
    } catch (const Error& error) {
        preview_->setPlainText(error.message());
    }
}

// Opens a protected entry in three steps: the password is checked against the note's settings, the
// sealed lines are put back together, and the opened text goes through the same plain-text
// conversion as an unprotected note. The result goes to the preview and no file is written.
void TrashWindow::showSealedText() {
    const TrashEntry* e = current();
    if (!e || !e->isProtected) return;
    const QString password = password_->text();
    try {
        const QStringList settings = ReadNoteSettingsFile(e->folder + QStringLiteral("setup.kvl")).lines;
        // Fewer than two settings lines cannot hold what the check needs, so this is reported in
        // the same way as a wrong password. The field keeps its text here, ready to be corrected.
        if (settings.size() < 2 || !NoteVerifierOpens(e->noteId, settings, password)) {
            preview_->setPlainText(ResString(msg::kTrashWrongPassword));
            return;
        }
        // As the note's own sealed text: its lines joined with CR LF.
        QString sealed;
        for (const QString& line : ReadNoteTextLines(e->folder + QStringLiteral("start.kvl")).lines)
            sealed += line + QLatin1String("\r\n");
        NoteCipher cipher;
        const QString opened = OpenNoteText(settings[setup::kCheck], sealed, password, cipher);
        // NotePlainText works on a note's bytes, as in showPreview, so the opened string is first
        // encoded in the ANSI code page.
        preview_->setPlainText(NotePlainText(CodePage::ansi().encode(opened)));
    } catch (const Error& error) {
        preview_->setPlainText(error.message());
    }
    // Reached after success and after an error, but not after a wrong password, which returns
    // earlier.
    password_->clear();
}

// Restores the chosen entry and, if the user agrees, the archived notes that belonged under it.
// Declining still restores the chosen entry alone.
void TrashWindow::restoreCurrent() {
    const TrashEntry* chosen = current();
    if (!chosen) return;
    // A copy, so the work below does not depend on the current row or on entries_ staying
    // unchanged.
    const TrashEntry entry = *chosen;
    QList<TrashEntry> restoring{entry};
    // Looks through all of entries_, not just the rows shown, so children hidden by the search are
    // offered too.
    const QList<TrashEntry> children = ArchivedChildren(entries_, entry.noteId);
    if (!children.isEmpty()) {
        QStringList captions;
        for (const TrashEntry& c : children) captions << c.caption;
        if (UserDialogs().Confirm(ResString(msg::kTrashRestoreChildren).arg(entry.caption, captions.join(QStringLiteral(", ")))))
            restoring << children;
    }
    // Each restore may merge another copy's tree first, which rebuilds every
    // node: the first restored note is kept by its NoteId.
    QString first;
    for (const TrashEntry& one : restoring) {
        try {
            workspace_.RestoreFromTrash(one);
            if (first.isEmpty()) first = one.noteId;
        } catch (const Error& error) {
            // The first failure ends the loop. Entries restored before it stay restored, and the
            // first of them is still selected below.
            UserDialogs().Error(error.message());
            break;
        }
    }
    if (CatalogueNode* node = first.isEmpty() ? nullptr : workspace_.NodeForNoteId(first)) workspace_.SelectNode(node);
    // Also needed after a failure, since some entries may already have left the trash.
    Reload();
}

void TrashWindow::deleteCurrent() {
    const TrashEntry* e = current();
    if (!e || !UserDialogs().Confirm(ResString(msg::kTrashDeleteForGood).arg(e->caption))) return;
    // Read again after the answer: another copy may have restored the note
    // meanwhile, or deleted it again into the same name; only the entry
    // that was asked about goes.
    const std::optional<TrashEntry> still = FindTrashEntry(e->name);
    // Name, NoteId and deletion time must all agree. If the note was restored and deleted again
    // under the same name, its deletion time differs, and nothing is deleted.
    if (!still || still->noteId != e->noteId || still->deleted != e->deleted) return;
    const QString noteId = still->noteId;
    DeleteTrashEntry(*still);
    // The last trace of the note: its versions go with it.
    try {
        // The entry is already gone at this point; an error here concerns the history alone and is
        // shown without stopping the reload.
        DropHistoryOfGoneNote(noteId, workspace_.tree());
    } catch (const Error& error) {
        UserDialogs().Error(error.message());
    }
    Reload();
}

TrashController::TrashController(Workspace& workspace, const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), ui_(controls) {
    // Either menu action may be null and is then skipped.
    for (QAction* item : {ui_.menuItem, ui_.treeItem})
        if (item) connect(item, &QAction::triggered, this, &TrashController::Open);
}

void TrashController::Open() {
    // A new window for each opening, so its constructor reads the trash afresh and no search or
    // password is kept from the last time.
    TrashWindow window(workspace_, ui_.window);
    UserDialogs().ExecModal(window);
}

}  // namespace korvel
