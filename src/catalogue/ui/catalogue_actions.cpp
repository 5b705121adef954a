/*
 * Carries out the catalogue commands on the selected node: creating, renaming, moving, finding,
 * giving an icon, backing up and deleting. Menu items and buttons reach the commands through
 * guarded(), and the changes made here to nodes, order and captions start the shared save timer
 * instead of writing the catalogue at once. Moving by menu takes two steps, with the chosen node
 * kept in the workspace state as a plain pointer in between; the model's signals clear it before
 * that node goes away. Commands that ask the user something keep the NoteId and caption, not the
 * node, since the tree can be rebuilt while a question is open.
 */
#include "catalogue/ui/catalogue_actions.h"
#include "catalogue/ui/catalogue_view.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <vector>

#include "workspace/note_panels.h"
#include "workspace/workspace.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "catalogue/archive.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/ui/icon_picker.h"
#include "catalogue/note_id.h"
#include "catalogue/note_id_maker.h"
#include "notes/history_folders.h"
#include "notes/note_files.h"
#include "notes/ui/note_editor.h"
#include "platform/app_dir.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/qt_colour.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "base/messages.h"
#include "i18n/ui/window_table.h"

namespace korvel {

namespace {


// How long a note in the status bar stays.
constexpr int kStatusMessageMs = 4000;

// The look a new node's note is shown in: a category has the first-showing colours.
constexpr int kCategoryFontColour = settings::kFirstRunFontColour;  // 13027525
// The fallback background while any new node is being made, and again after a category.
constexpr int kCategoryBackColour = settings::kFirstRunBackColour;  // 2170653
// The fallback background left in the editor once a subcategory has been made or has failed.
constexpr int kSubcategoryBackColour = settings::kNoteColorDefault;   // 2762786


}  // namespace

CatalogueActions::CatalogueActions(Workspace& workspace, NotePanels& panels, const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), panels_(panels), ui_(controls) {
    setObjectName(QStringLiteral("CatalogueActions"));
    const Controls& ui = ui_;
    // Connects an action to a command without arguments and drops the checked flag that triggered
    // carries. Every action wired this way runs inside guarded().
    auto on = [this](QAction* action, void (CatalogueActions::*command)()) {
        connect(action, &QAction::triggered, this, [this, command] { guarded([this, command] { (this->*command)(); }); });
    };
    for (QAction* item : {ui.newCategoryItem, ui.treeNewCategory}) on(item, &CatalogueActions::NewCategory);
    for (QAction* item : {ui.newSubcategoryItem, ui.treeNewSubcategory}) on(item, &CatalogueActions::NewSubcategory);
    for (QAction* item : {ui.iconItem, ui.treeIcon}) on(item, &CatalogueActions::ChooseIcon);
    for (QAction* item : {ui.renameItem, ui.treeRename}) on(item, &CatalogueActions::Rename);
    for (QAction* item : {ui.deleteItem, ui.treeDelete}) on(item, &CatalogueActions::DeleteNote);
    on(ui.backupItem, &CatalogueActions::MakeBackup);
    choose_ = ui.chooseForMoving;
    moveHere_ = ui.moveHere;
    // A checkable action flips its own mark on each click, before the command runs, so
    // ChooseForMoving has to set the mark to match the real choice.
    choose_->setCheckable(true);
    on(choose_, &CatalogueActions::ChooseForMoving);
    on(moveHere_, &CatalogueActions::MoveHere);
    on(ui.cancelMove, &CatalogueActions::CancelChoice);
    on(ui.moveToTop, &CatalogueActions::MoveToTopLevel);
    // A node dropped in the view takes the same path as one moved by the menu, so the expanding
    // and the delayed save are the same.
    ui_.tree->dropsNode = [this](CatalogueNode* node, CatalogueNode* newParent) { MoveNode(node, newParent); };

    newCategoryButton_ = ui.newCategory;
    newSubcategoryButton_ = ui.newSubcategory;
    connect(newCategoryButton_, &QToolButton::clicked, this, [this] { guarded([this] { NewCategory(); }); });
    connect(newSubcategoryButton_, &QToolButton::clicked, this, [this] { guarded([this] { NewSubcategory(); }); });
    searchEdit_ = ui.treeSearch;
    auto search = [this] { guarded([this] { FindInTree(searchEdit_->text()); }); };
    connect(ui.treeFind, &QToolButton::clicked, this, search);
    connect(searchEdit_, &QLineEdit::returnPressed, this, search);

    QTreeView& view = *ui_.tree;
    // A click on the selected node's caption (or F2) edits it; a double click
    // only expands.
    view.setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    // The view's own double click toggles a node and would close an open one; the handler below
    // only opens.
    view.setExpandsOnDoubleClick(false);
    connect(&view, &QTreeView::doubleClicked, this, [this] {
        QTreeView& v = *ui_.tree;
        if (v.currentIndex().isValid()) v.expand(v.currentIndex());
    });

    CatalogueModel& model = workspace_.model();
    connect(&model, &CatalogueModel::captionEdited, this, [this](CatalogueNode* node, bool changed) {
        guarded([&] { onCaptionEdited(node, changed); });
    });
    // A node chosen for moving that leaves the tree (deleted, reloaded by the
    // change watch) must not be moved later.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { clearChoice(); });
    // The signal comes before the rows go, while the nodes can still be compared with the chosen
    // one. After the removal its pointer could no longer be followed.
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& parent, int first, int last) {
        CatalogueModel& m = workspace_.model();
        // An invalid parent index stands for the top level, whose rows are the root's children.
        forgetRemoved(parent.isValid() ? m.nodeFor(parent) : &m.tree().root(), first, last);
    });
}

// Exceptions that commands let out, such as the one newNode() passes on or the Error DeleteNote()
// throws, arrive in RunCommand.
void CatalogueActions::guarded(const std::function<void()>& command) { RunCommand(command); }

// A running timer is left alone: starting it again would begin its interval anew, and a steady run
// of changes could keep putting the save off. Changes made while it runs share the one save.
void CatalogueActions::startSaveTree() {
    QTimer& t = workspace_.timers().saveTree;
    if (!t.isActive()) t.start();
}

void CatalogueActions::selectNode(CatalogueNode* node) { workspace_.SelectNode(node); }

// ---------------------------------------------------------------- new nodes

void CatalogueActions::NewCategory() { newNode(false); }
void CatalogueActions::NewSubcategory() { newNode(true); }

// Gives the editor the look from the settings; backgroundDefault is only the fallback for the
// background, while the text colour falls back to the category's in both cases. The background
// covers the whole editor, but font and colour go to the current text format.
void CatalogueActions::applyDefaultNoteLook(int backgroundDefault) {
    QTextEdit* editor = ui_.editor;
    SettingsStore& store = workspace_.settings();
    const QColor text = ToQColor(settings::Read(store, settings::kNoteTextColour.Or(kCategoryFontColour)));
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, ToQColor(settings::Read(store, settings::kNoteBackColour.Or(backgroundDefault))));
    editor->setPalette(palette);
    QFont font(settings::Read(store, settings::kNoteFont));
    // QFont accepts only point sizes above zero, so a stored 0 or -3 becomes 1.
    font.setPointSize(qMax(1, settings::Read(store, settings::kNoteFontSize)));
    editor->setCurrentFont(font);
    editor->setTextColor(text);
}

// Makes the NoteId, the node and its files in that order and then selects the node. The button is
// off meanwhile and comes back on both ways out, together with the look for the kind of node made.
void CatalogueActions::newNode(bool subcategory) {
    NoteSession& session = workspace_.session();
    QToolButton* button = subcategory ? newSubcategoryButton_ : newCategoryButton_;
    const int lookAfter = subcategory ? kSubcategoryBackColour : kCategoryBackColour;
    if (button) button->setEnabled(false);
    try {
        applyDefaultNoteLook(kCategoryBackColour);
        // The open note is left before anything new exists, so an exception here adds no node and
        // no files.
        session.Leave();
        const QString noteId = MakeFreshNoteId(AppDir() + QStringLiteral("base/"));

        CatalogueModel& model = workspace_.model();
        CatalogueNode* selected = workspace_.selectedNode();
        CatalogueNode* parent = &model.tree().root();
        // A category becomes a sibling of the selected node, a subcategory its child. With B
        // selected below A, a new category goes under A and a new subcategory under B; with
        // nothing selected both go to the top level.
        if (selected) parent = subcategory ? selected : selected->parent;
        CatalogueNode* node = model.appendNode(*parent, subcategory ? ResString(msg::kNewSubcategory)
                                                                    : ResString(msg::kNewCategory),
                                               0, noteId);
        // Done before selectNode(), so the note's files are there when the node is selected.
        CreateNoteFiles(noteId, NewNoteSettingsLines(noteId, workspace_.settings(), subcategory));
        startSaveTree();
        selectNode(node);
    } catch (...) {
        if (button) button->setEnabled(true);
        applyDefaultNoteLook(lookAfter);
        // Passed on once button and look are restored, so that guarded() still gets the failure.
        throw;
    }
    if (button) button->setEnabled(true);
    applyDefaultNoteLook(lookAfter);
}

// ---------------------------------------------------------------- rename

void CatalogueActions::Rename() {
    QTreeView& view = *ui_.tree;
    if (!view.currentIndex().isValid()) return;
    // This only opens the editor. Sorting and saving follow later, when the model reports
    // captionEdited.
    view.edit(view.currentIndex());
}

void CatalogueActions::onCaptionEdited(CatalogueNode* node, bool changed) {
    if (changed && node && node->parent) {
        // The new caption can change the node's place among its siblings, so the view then scrolls
        // to wherever it went.
        workspace_.model().sortChildren(*node->parent);
        ui_.tree->scrollTo(workspace_.model().indexFor(node));
        // The status bar names the selected node's path, this caption in it.
        if (CatalogueModel::isInSubtree(workspace_.selectedNode(), node)) emit selectedPathChanged();
    }
    startSaveTree();
}

// ---------------------------------------------------------------- icons

IconPicker& CatalogueActions::iconPicker() {
    // Made at the first use and then kept, owned by the window. Being reused, it must be reset
    // before each showing.
    if (!picker_) picker_ = new IconPicker(ui_.window);
    return *picker_;
}

void CatalogueActions::ChooseIcon() {
    // The icon goes to the node the picker was opened for, found again by
    // its NoteId: a merge while the picker is open rebuilds every node and
    // may select another one. With none selected nothing changes.
    const CatalogueNode* selected = workspace_.selectedNode();
    const bool any = selected != nullptr;
    const QString noteId = any ? selected->noteId : QString(), caption = any ? selected->caption : QString();
    IconPicker& picker = iconPicker();
    picker.reset();
    // A negative icon means none was picked; 0 is a valid choice.
    if (UserDialogs().ExecModal(picker) != QDialog::Accepted || picker.chosenIcon() < 0 || !any) return;
    workspace_.model().setIcon(workspace_.NodeAfterQuestion(noteId, caption), picker.chosenIcon());
}

// ---------------------------------------------------------------- moving

void CatalogueActions::ChooseForMoving() {
    CatalogueNode* node = workspace_.selectedNode();
    if (!node) {
        // The menu toggles the check mark itself; keep it as the choice is.
        if (choose_) choose_->setChecked(workspace_.state().MoveSource != nullptr);
        return;
    }
    // A plain pointer that owns nothing. It stays usable because the handlers for a model reset
    // and for removed rows clear it first.
    workspace_.state().MoveSource = node;
    RewordChoice();
    // Choosing again while the item is checked has just made Qt uncheck it, so the mark is put
    // back.
    if (choose_) choose_->setChecked(true);
}

void CatalogueActions::RewordChoice() {
    const CatalogueNode* node = workspace_.state().MoveSource;
    if (!node) return;
    if (moveHere_) moveHere_->setText(ResString(msg::kMoveNodeHere).arg(node->caption));
    if (choose_) choose_->setText(ResString(msg::kChosenNode).arg(node->caption));
}

// The one place that ends a choice, so pointer, texts and mark change together. setChecked() does
// not emit triggered, so ChooseForMoving is not run again from here.
void CatalogueActions::clearChoice() {
    workspace_.state().MoveSource = nullptr;
    if (moveHere_) moveHere_->setText(ResString(msg::kMoveHere));
    if (choose_) {
        choose_->setText(ResString(msg::kChooseForMoving));
        choose_->setChecked(false);
    }
}

// Ends the choice when the chosen node is in one of the rows first to last or anywhere below them.
// If rows 1 to 2 go and the choice is a grandchild of row 2, it is cleared; a choice under row 0
// stays.
void CatalogueActions::forgetRemoved(CatalogueNode* parent, int first, int last) {
    CatalogueNode* source = workspace_.state().MoveSource;
    if (!source || !parent) return;
    for (int row = first; row <= last && row < static_cast<int>(parent->children.size()); ++row)
        if (CatalogueModel::isInSubtree(source, parent->children[static_cast<size_t>(row)].get())) {
            clearChoice();
            return;
        }
}

void CatalogueActions::MoveHere() {
    CatalogueNode* source = workspace_.state().MoveSource;
    if (!source) {
        UserDialogs().Error(ResString(msg::kNothingChosen));
        return;
    }
    CatalogueNode* target = workspace_.selectedNode();
    // With no target selected the choice is kept, so the user can select one and try again.
    if (!target) return;
    MoveNode(source, target);
    // The choice ends even when MoveNode() refused the target.
    clearChoice();
}

bool CatalogueActions::MoveNode(CatalogueNode* node, CatalogueNode* newParent) {
    if (!node) return false;
    CatalogueModel& model = workspace_.model();
    CatalogueNode& parent = newParent ? *newParent : workspace_.tree().root();
    // Onto itself or into its own subtree: the tree stays as it is.
    const bool moved = model.moveNode(node, parent);
    // Opens the new parent so that the moved node can be seen; the top level needs no opening.
    if (moved && newParent) ui_.tree->expand(model.indexFor(newParent));
    startSaveTree();
    return moved;
}

void CatalogueActions::MoveToTopLevel() { MoveNode(workspace_.selectedNode(), nullptr); }

void CatalogueActions::CancelChoice() {
    if (workspace_.state().MoveSource) clearChoice();
}

// ---------------------------------------------------------------- search

bool CatalogueActions::FindInTree(const QString& text) {
    // Comes before the search, since a hit selects another node.
    workspace_.session().FlushIfEditing();

    CatalogueNode* found = nullptr;
    bool wrapped = false;
    if (!text.isEmpty()) {
        const QLocale locale;
        // Needle and captions are both put in upper case by the same locale, which makes the
        // comparison ignore case.
        const QString needle = locale.toUpper(text);
        // The walk is flattened into a list so that the search can start in the middle and go
        // round by index.
        std::vector<CatalogueNode*> nodes;
        workspace_.tree().forEach([&](CatalogueNode& node) { nodes.push_back(&node); });
        // From the node after the selected one, round to the selected one itself.
        const auto selected = std::find(nodes.begin(), nodes.end(), workspace_.selectedNode());
        // With five nodes and index 3 selected, after is 4 and the order is 4, 0, 1, 2, 3, so the
        // selected node is tried last. With nothing selected, after is 0 and the order is the
        // plain one.
        const size_t after = selected == nodes.end() ? 0 : size_t(selected - nodes.begin()) + 1;
        for (size_t step = 0; step < nodes.size() && !found; ++step) {
            const size_t i = (after + step) % nodes.size();
            if (!locale.toUpper(nodes[i]->caption).contains(needle)) continue;
            found = nodes[i];
            // An index below the start was reached by going round: in that example a hit at 0
            // counts as wrapped, one at 4 does not. When the search starts at 0 nothing can wrap.
            wrapped = i < after;
        }
    }
    QStatusBar* status = ui_.statusBar;
    if (found) {
        selectNode(found);
        ui_.tree->setFocus();
        if (status) {
            // A hit without wrapping removes the message an earlier search may have left.
            if (wrapped) status->showMessage(ResString(msg::kTreeSearchWrapped), kStatusMessageMs);
            else status->clearMessage();
        }
        return true;
    }
    // An empty search text gives no message; the box still gets the focus.
    if (status && !text.isEmpty()) status->showMessage(ResString(msg::kTreeSearchNotFound).arg(text), kStatusMessageMs);
    if (searchEdit_) {
        searchEdit_->setFocus();
        searchEdit_->selectAll();
    }
    return false;
}

bool CatalogueActions::SelectByNoteId(const QString& noteId) {
    CatalogueNode* found = nullptr;
    workspace_.tree().forEach([&](CatalogueNode& node) {
        // The walk goes on after a hit, so the test of found keeps the first node when several
        // share a NoteId.
        if (!found && node.noteId == noteId) found = &node;
    });
    if (!found) return false;
    selectNode(found);
    ui_.tree->setFocus();
    return true;
}

QString CatalogueActions::SelectedNoteId() const {
    const CatalogueNode* node = workspace_.selectedNode();
    return node ? node->noteId : QString();
}

int CatalogueActions::SelectedIndex() const { return workspace_.tree().absoluteIndexOf(workspace_.selectedNode()); }

bool CatalogueActions::SelectByIndex(int index) {
    // The focus moves to the tree only when a node was selected.
    if (!workspace_.SelectByIndex(index)) return false;
    ui_.tree->setFocus();
    return true;
}

// ---------------------------------------------------------------- delete and backup

void CatalogueActions::runBackupSteps() {
    // A failed copy comes back as a result and names the entry it stopped at. It is reported here,
    // and the caller carries on.
    const CopyResult result = MakeBackupCopy(ProgramClock().Now().date());
    // A backup cut short must not pass for a whole one.
    if (!result.ok)
        UserDialogs().Error(ResString(msg::kBackupIncomplete).arg(QDir::toNativeSeparators(result.failedEntry)));
}

void CatalogueActions::MakeBackup() {
    if (!UserDialogs().Confirm(ResString(msg::kMakeBackup))) return;
    runBackupSteps();
}

void CatalogueActions::DeleteNote() {
    const CatalogueNode* node = workspace_.selectedNode();
    if (!node) return;
    // A note whose text could not be read shows the home panel, yet the
    // user must be able to delete it.
    if (panels_.homeShown() && !workspace_.session().unreadable(node->noteId)) return;
    // Only the NoteId outlives a question: the change watch may merge another
    // copy's tree while it is open, and that rebuilds every node.
    const QString noteId = node->noteId, caption = node->caption;
    if (!UserDialogs().Confirm(ResString(msg::kDeleteNote))) return;
    // No NoteId: no folder of its own to archive, and base/ is never touched.
    if (!IsValidNoteId(noteId)) throw Error(ResString(msg::kTrashArchiveFailed).arg(caption));
    // Looked up again after the question and checked only now, because the tree may have changed
    // meanwhile. A node with children is refused, so a deletion takes one note at a time.
    if (!workspace_.NodeAfterQuestion(noteId, caption)->children.empty()) {
        UserDialogs().Error(ResString(msg::kHasSubcategories));
        return;
    }
    // Declining skips only the backup; the deletion goes ahead.
    if (UserDialogs().Confirm(ResString(msg::kMakeBackup))) runBackupSteps();
    // Passes the NoteId and caption, not a node, because the backup question may have let the tree
    // be rebuilt once more.
    workspace_.DeleteNote(noteId, caption);
}

}  // namespace korvel
