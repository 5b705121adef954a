#include "workspace/workspace.h"

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QScopedValueRollback>
#include <QTimer>
#include <utility>

#include "catalogue/catalogue_model.h"
#include "notes/note_files.h"
#include "platform/app_dir.h"
#include "platform/dialogs.h"
#include "protection/note_cipher.h"
#include "reminders/reminder_service.h"
#include "workspace/note_opener.h"
#include "workspace/note_session.h"
#include "workspace/place_records.h"

namespace korvel {

Workspace::Workspace(SettingsStore& settings, NoteCipher* cipher, QObject* parent)
    : QObject(parent),
      settings_(settings),
      cipher_(cipher ? *cipher : ProgramNoteCipher()),
      model_(std::make_unique<CatalogueModel>(tree_)),
      keeper_(std::make_unique<CatalogueKeeper>(*model_, state_)),
      places_(std::make_unique<PlaceRecords>()),
      timers_(this),
      selection_(new QItemSelectionModel(model_.get(), this)),
      reminders_(new ReminderService(timers_.reminderScan, state_.UpcomingIds, state_.AlertGate, this)) {
    setObjectName(QStringLiteral("Workspace"));
    connect(selection_, &QItemSelectionModel::currentChanged, this, &Workspace::onCurrentChanged);
    connect(&timers_.saveTree, &QTimer::timeout, this, [this] { RunCommand([this] { SaveCatalogueNow(); }); });
    connect(&timers_.changeWatch, &QTimer::timeout, this, [this] {
        // A question the watch itself asks (a merge to agree to, a missing
        // note, a password) runs the timers on: the tick then waits for the
        // next one rather than rebuilding the nodes under the watch asking.
        if (watchTicking_) return;
        QScopedValueRollback<bool> ticking(watchTicking_, true);
        RunCommand([this] { CatalogueWatch(); });
    });
    // The change watch's steps look at every node again after the tree's
    // set of nodes changed.
    connect(model_.get(), &CatalogueModel::rowsInserted, this, [this] { ++treeRevision_; });
    connect(model_.get(), &CatalogueModel::rowsRemoved, this, [this] { ++treeRevision_; });
    connect(model_.get(), &CatalogueModel::modelReset, this, [this] { ++treeRevision_; });
    // The place records follow every save; the first load is what the first
    // save is compared with, and the records older copies never wrote are
    // filled in once the start is over.
    keeper_->SetAfterSave([this](const CatalogueTree& tree) { places_->CatalogueSaved(tree); });
    connect(model_.get(), &CatalogueModel::modelReset, this, [this] {
        if (places_->knowsTree()) return;
        places_->TreeLoaded(tree_);
        sinceLoad_.start();
    });
    folderWatch();
}

Workspace::~Workspace() { stopConflictSearch(); }

NoteFolderWatch& Workspace::folderWatch() {
    const QString base = AppDir() + QStringLiteral("base/");
    if (!folderWatch_ || folderWatch_->baseFolder() != base) {
        folderWatch_ = std::make_shared<NoteFolderWatch>(base);
        watchReader_ = folderWatch_->AddReader();
        reminders_->SetFolderWatch(folderWatch_);
        conflictChanges_ = keptChanges_ = adoptionChanges_ = FolderChanges::Everything();
    }
    return *folderWatch_;
}

void Workspace::AttachDocument(QTextDocument& document) {
    Q_ASSERT(!session_);
    session_ = std::make_unique<NoteSession>(state_, timers_, settings_, cipher_, document);
    session_->SetConflictKeeper(
        [this](const QString& noteId, const QHash<QString, QString>& versions) { KeepConflictCopy(noteId, versions); });
    // A note written here keeps its node when another copy removes it meanwhile.
    connect(session_.get(), &NoteSession::saved, this, [this](const QString& noteId) { keeper_->NoteWritten(noteId); });
}

// ---------------------------------------------------------------- the selection

CatalogueNode* Workspace::selectedNode() const { return model_->nodeFor(selection_->currentIndex()); }

void Workspace::SelectNode(CatalogueNode* node) {
    selection_->setCurrentIndex(model_->indexFor(node), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool Workspace::SelectByIndex(int absoluteIndex) {
    CatalogueNode* node = tree_.nodeAt(absoluteIndex);
    if (!node) return false;
    SelectNode(node);
    return true;
}

bool Workspace::SelectQuietly(int absoluteIndex) {
    QScopedValueRollback<bool> quiet(quietSelection_, true);
    return SelectByIndex(absoluteIndex);
}

void Workspace::onCurrentChanged() {
    // The node is highlighted before its note opens: a question about a
    // missing note shows which node it is about.
    if (!removing_) highlightCurrent();
    if (keepOpenNote_) return;
    if (!quietSelection_) {
        RunCommand([this] { OpenSelected(); });
        return;
    }
    try {
        OpenSelected();
    } catch (...) {
        // Reopening the last note at start is a courtesy; it fails quietly.
    }
}

void Workspace::highlightCurrent() {
    selection_->select(selection_->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Workspace::OpenSelected() {
    if (removing_) {
        openPending_ = true;
        return;
    }
    timers_.autosave.stop();
    timers_.relock.stop();
    OpenNote(selectedNode());
}

void Workspace::OpenNote(CatalogueNode* node) {
    if (node && opener_) opener_->OpenNote(*node);
}

// ---------------------------------------------------------------- nodes

void Workspace::moveCurrentOffNode(CatalogueNode* node) {
    const CatalogueNode* current = selectedNode();
    if (!current || !CatalogueModel::isInSubtree(current, node)) return;
    // The next node on the same level, else the one before it, else the
    // parent, as a tree view moves it; the top level's last node leaves
    // nothing current.
    const QModelIndex removed = model_->indexFor(node);
    const QModelIndex parent = removed.parent();
    const int rows = model_->rowCount(parent);
    QModelIndex next;
    if (removed.row() + 1 < rows)
        next = removed.siblingAtRow(removed.row() + 1);
    else if (removed.row() > 0)
        next = removed.siblingAtRow(removed.row() - 1);
    else
        next = parent;
    if (next.isValid())
        selection_->setCurrentIndex(next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selection_->clearCurrentIndex();
}

void Workspace::takeNodeOut(CatalogueNode* node) {
    removing_ = true;
    try {
        moveCurrentOffNode(node);
        model_->removeNode(node);
    } catch (...) {
        removing_ = openPending_ = false;
        throw;
    }
}

void Workspace::openAfterRemoval() {
    removing_ = false;
    // The neighbour that became current is the one highlighted, and its note
    // is the one opened.
    highlightCurrent();
    if (!std::exchange(openPending_, false)) return;
    if (selectedNode())
        RunCommand([this] { OpenSelected(); });
    else
        ForgetOpenNote();
}

void Workspace::RemoveNode(CatalogueNode* node) {
    takeNodeOut(node);
    openAfterRemoval();
}

void Workspace::RemoveNodeLater(CatalogueNode* node) {
    const QPersistentModelIndex index(model_->indexFor(node));
    QTimer::singleShot(0, this, [this, index] {
        RunCommand([&] {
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

void Workspace::RemoveMissingNoteLater(const QString& noteId) {
    QTimer::singleShot(0, this, [this, noteId] {
        RunCommand([&] {
            CatalogueNode* still = NodeForNoteId(noteId);
            // Its folder came back meanwhile (another copy, a sync tool): the
            // note is no longer missing.
            const NoteFiles files = NoteFiles::For(noteId);
            if (!still || (files.isValid() && QFileInfo::exists(files.settings))) return;
            try {
                RemoveNode(still);
            } catch (...) {
                SaveCatalogueNow();
                throw;
            }
            SaveCatalogueNow();
        });
    });
}

void Workspace::ForgetOpenNote() {
    session_->Forget();
    emit noteForgotten();
}

void Workspace::fillPlaceRecordsOnce() {
    if (placesFilled_ || !sinceLoad_.isValid() || sinceLoad_.elapsed() < placeFillDelayMs_) return;
    // A tree read only in part would give its nodes wrong places.
    if (!keeper_->mayReplaceFiles()) return;
    placesFilled_ = true;
    places_->FillMissing(tree_);
}

void Workspace::SaveCatalogueNow(CatalogueKeeper::SaveMode mode) {
    // Another copy wrote since we read: its changes are merged in first, so
    // this write never drops them.
    if (catalogueChangedOnDisk()) {
        reloadCatalogue();
        // At the end of a run no watch tick follows: a node the merge kept
        // although the other copy removed it gets its folder back from the
        // archive now, not never.
        if (mode != CatalogueKeeper::SaveMode::Deferred) restoreKeptNotes(true);
    }
    // Part of another copy's save is still on its way: the deferred save
    // waits for the rest (the exit asks, the session end writes beside).
    if (mode == CatalogueKeeper::SaveMode::Deferred && keeper_->awaitingWholeSet()) {
        timers_.saveTree.start();
        return;
    }
    keeper_->Save(mode);
}

}  // namespace korvel
