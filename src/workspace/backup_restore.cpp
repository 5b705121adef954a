// Restores from the dated backups through the tree's model and the open
// note's session.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "catalogue/archive.h"
#include "catalogue/backups.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/note_id.h"
#include "catalogue/note_id_maker.h"
#include "base/messages.h"
#include "notes/note_conflict.h"
#include "catalogue/place_record.h"
#include "notes/note_files.h"
#include "notes/note_history.h"
#include "platform/app_dir.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "workspace/note_session.h"
#include "workspace/program_state.h"
#include "workspace/workspace.h"

namespace korvel {

namespace {
CatalogueNode* FindNode(CatalogueTree& tree, const QString& noteId) {
    CatalogueNode* found = nullptr;
    tree.forEach([&](CatalogueNode& node) {
        if (!found && node.noteId == noteId) found = &node;
    });
    return found;
}

// A backup's note copied under a new NoteId, whole or not at all. A clear
// note's settings name the new NoteId; a sealed one names the note its
// verifier was made for (conflict-of.kvl), so its password still opens it.
// place (its NoteId aside) is where its node goes: its place record goes
// with the folder, so a kill before the catalogue names it brings it back
// there.
QString CopyAsNewNote(const QString& from, const QString& noteId, PlaceRecord place) {
    QString newId;
    do newId = MakeNoteId();
    while (QFileInfo::exists(QDir::cleanPath(NoteFolder(newId))));
    const QString target = QDir::cleanPath(NoteFolder(newId));
    const QString staging = AppDir() + QStringLiteral("base/.") + newId + QStringLiteral(".korvel-restore/");
    CheckInsideDataFolder(target + QStringLiteral("/x"));
    try {
        QDir().mkpath(staging);
        for (const QFileInfo& file : QDir(from).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
            if (file.fileName() != QLatin1String("conflict-of.kvl") && !CopyFileKeepTime(file.absoluteFilePath(), staging + file.fileName()))
                throw Error(QStringLiteral("%1: cannot copy").arg(QDir::toNativeSeparators(file.absoluteFilePath())));
        const LineList settings = ReadNoteSettingsFile(staging + QStringLiteral("setup.kvl"));
        if (IsProtected(settings.lines)) {
            // A copy of a copy names the note its verifier was made for.
            QString origin = noteId;
            try {
                const QStringList named = ReadLineFile(from + QStringLiteral("conflict-of.kvl"), 4096).lines;
                if (!named.isEmpty() && IsValidNoteId(named.first())) origin = named.first();
            } catch (const Error&) {
            }
            WriteLineFile(staging + QStringLiteral("conflict-of.kvl"), {origin});
        } else {
            QStringList lines = settings.lines;
            if (lines.size() > setup::kCheck) lines[setup::kCheck] = newId;
            WriteFileAtomically(staging + QStringLiteral("setup.kvl"), EncodeLines(lines, settings.encoding));
        }
        place.noteId = newId;
        WritePlaceRecordInto(staging, place);
        if (!QDir().rename(staging, target))
            throw Error(QStringLiteral("%1: cannot be made").arg(QDir::toNativeSeparators(target)));
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
    return newId;
}
}  // namespace

CatalogueNode* Workspace::RestoreNoteFromBackup(const BackupEntry& backup, const QString& noteId, bool asNew) {
    const QString from = BackupNoteFolder(backup, noteId);
    if (from.isEmpty()) throw Error(QStringLiteral("%1: no such note in the backup").arg(noteId));
    if (catalogueChangedOnDisk()) reloadCatalogue();
    CatalogueNode* current = FindNode(tree_, noteId);
    if (asNew || !current) {
        CatalogueTree backupTree;
        LoadBackupTree(backup, backupTree);
        const CatalogueNode* old = FindNode(backupTree, noteId);
        CatalogueNode& parent = current ? *current->parent : tree_.root();
        const int row = current ? current->row + 1 : int(tree_.root().children.size());
        const QString caption = old ? old->caption : noteId;
        const int icon = old ? old->icon : 0;
        PlaceRecord place{QString(), caption, parent.noteId, QString(), row, icon};
        if (row > 0) place.previousId = parent.children[size_t(row) - 1]->noteId;
        const QString newId = CopyAsNewNote(from, noteId, place);
        NotesMovedIn();
        CatalogueNode* node = model_->insertNode(parent, row, caption, icon, newId);
        try {
            SaveCatalogueNow();
        } catch (...) {
            if (CatalogueNode* added = FindNode(tree_, newId)) RemoveNode(added);
            RemoveFolderContent(NoteFolder(newId));
            throw;
        }
        if (HasBorrowedVerifier(newId)) {
            const QString text = ResString(msg::kBorrowedVerifier).arg(old ? old->caption : noteId);
            emit catalogueNotice(text);
            QTimer::singleShot(0, this, [text] { UserDialogs().Information(text); });
        }
        return FindNode(tree_, newId) ? FindNode(tree_, newId) : node;
    }
    // Over the current note: its text goes into its history first.
    const QByteArray bytes = ReadNoteTextFile(from + QStringLiteral("start.kvl"));
    if (IsProtected(ReadNoteSettingsFile(from + QStringLiteral("setup.kvl")).lines))
        throw Error(QStringLiteral("%1: a protected note is restored as a new note").arg(noteId));
    if (state_.NoteId == noteId && !IsProtected(state_.NoteSettingsLines)) {
        session_->RestoreVersion(bytes);
    } else {
        const NoteFiles files = NoteFiles::For(noteId);
        if (IsProtected(ReadNoteSettingsFile(files.settings).lines))
            throw Error(QStringLiteral("%1: a protected note is restored as a new note").arg(noteId));
        KeepNoteVersion(noteId, ProgramClock().Now(), KeepWhen::Always);
        WriteFileAtomically(files.text, bytes);
    }
    return current;
}

void Workspace::RestoreCatalogueFromBackup(const BackupEntry& backup) {
    CatalogueTree backupTree;
    LoadBackupTree(backup, backupTree);
    session_->FlushIfEditing();
    // The catalogue as it is now is a backup of its own first.
    const QDateTime now = ProgramClock().Now();
    const QString name = BackupFolderName(now.date()) + now.toString(QStringLiteral("-HHmmss"));
    const CopyResult saved = MakeBackupCopy(name);
    // A backup cut short must not pass for a whole one.
    if (!saved) RemoveFolderContent(AppDir() + QStringLiteral("backups/") + name);
    if (!saved) throw Error(QStringLiteral("%1: the backup of the current catalogue is not whole").arg(QDir::toNativeSeparators(saved.failedEntry)));
    const QString staging = StageBackupNotes(backup);
    try {
        // Every note's text now stays in its history.
        tree_.forEach([&](const CatalogueNode& node) {
            if (QFileInfo::exists(NoteFiles::For(node.noteId).text)) KeepNoteVersion(node.noteId, now, KeepWhen::Always);
        });
        ForgetOpenNote();
        model_->reset([&] { tree_.swap(backupTree); });
        try {
            keeper_->Save(CatalogueKeeper::SaveMode::Deferred);
        } catch (...) {
            model_->reset([&] { tree_.swap(backupTree); });
            throw;
        }
    } catch (...) {
        DropStaging(staging);
        throw;
    }
    SwapInStagedNotes(staging);
    if (tree_.nodeAt(0)) SelectNode(tree_.nodeAt(0));
}

}  // namespace korvel
