// The end of a run: the exit's writes, the session end's unattended writes,
// and at the next start the notes kept when they could not be written.
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QThread>

#include "base/messages.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_recovery.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "reminders/reminder_service.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {

bool Workspace::WriteAllForExit() {
    reminders_->StopScanning();
    // Nothing taken in after the last write.
    stopConflictSearch();
    const bool written = RunCommand([this] {
        if (state_.isEditing()) session_->Save();
        if (tree_.isEmpty()) return;
        // The three files are written as one unit; a lone test.tre first
        // would leave it beside the other two files of an older save.
        SaveCatalogueNow(CatalogueKeeper::SaveMode::Exit);
        settleWithOtherCopies(CatalogueKeeper::SaveMode::Exit);
        rememberSelection();
    });
    if (!written) {
        reminders_->ResumeScanning();
        startConflictSearch();
    }
    return written;
}

void Workspace::WriteAllUnattended() {
    reminders_->StopScanning();
    stopConflictSearch();
    if (state_.isEditing()) {
        try {
            session_->Save();
        } catch (...) {
            // Written once and failed: the text goes to the recovery folder.
            try {
                KeepUnsavedNote(state_.NoteId, session_->title(), session_->FileBytes());
            } catch (...) {
            }
        }
    }
    if (tree_.isEmpty()) return;
    try {
        SaveCatalogueNow(CatalogueKeeper::SaveMode::Unattended);
        settleWithOtherCopies(CatalogueKeeper::SaveMode::Unattended);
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

void Workspace::settleWithOtherCopies(CatalogueKeeper::SaveMode mode) {
    // Another copy may have saved at the very moment we did, without seeing
    // our save: after ours no later merge would bring our nodes back, so we
    // look once more a little later and merge and write again when needed.
    for (int round = 0; round < 3; ++round) {
        if (afterExitSaveForTests_) afterExitSaveForTests_();
        QThread::msleep(300);
        if (!keeper_->filesChanged() || !keeper_->mayReplaceFiles()) return;
        SaveCatalogueNow(mode);
    }
}

void Workspace::rememberSelection() {
    const int index = tree_.absoluteIndexOf(selectedNode());
    if (index <= 0) return;
    try {
        settings_.WriteInteger(settings::kSection, QStringLiteral("Aindex"), index);
    } catch (const Error&) {
        // Remembering the selection is a courtesy; the exit goes on.
    }
}

void Workspace::OfferRecoveredNotes(bool noteOnView) {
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
        // The restored text replaces what is on view of that note.
        if (note.noteId == state_.NoteId && noteOnView) {
            session_->DropEdits();
            RunCommand([this] { OpenNote(selectedNode()); });
        }
    }
}

}  // namespace korvel
