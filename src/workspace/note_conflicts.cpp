// Another copy wrote a note this copy is about to write: its version is kept
// as a note of its own beside ours, never written over.
#include <QFileInfo>
#include <QTimer>

#include "base/messages.h"
#include "catalogue/catalogue_model.h"
#include "notes/note_conflict.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "workspace/workspace.h"

namespace korvel {

QString Workspace::KeepConflictCopy(const QString& noteId, const QHash<QString, QString>& versions) {
    // The other copy's files are dated by their own time, not by ours.
    QDateTime when;
    for (const QString& path : versions) {
        const QDateTime time = QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
        if (time.isValid() && (!when.isValid() || time > when)) when = time;
    }
    if (!when.isValid()) when = NoteFolderTime(noteId);
    if (!when.isValid()) when = ProgramClock().Now();
    // The open note's password opens its verifier; another note's is the
    // one remembered in this run, if any.
    const QString password = noteId == state_.NoteId ? state_.ActivePassword : state_.RememberedPassword;
    const QString copyId = CopyNoteFolderAsConflict(noteId, password, cipher_, versions);
    const auto [caption, copyCaption] = addConflictNode(noteId, copyId, when);
    // The folder is already whole on disk; the node goes with the deferred
    // save like any other change of the tree.
    if (!timers_.saveTree.isActive()) timers_.saveTree.start();

    QString text = ResString(msg::kNoteConflictKept).arg(caption, copyCaption);
    if (HasBorrowedVerifier(copyId)) text += QStringLiteral("\n\n") + ResString(msg::kBorrowedVerifier).arg(copyCaption);
    emit catalogueNotice(text);
    // Shown once the write that found it is over (it may be the exit's).
    QTimer::singleShot(0, this, [text] { UserDialogs().Information(text); });
    return copyId;
}

std::pair<QString, QString> Workspace::addConflictNode(const QString& noteId, const QString& copyId, const QDateTime& when) {
    CatalogueNode* original = nullptr;
    tree_.forEach([&](CatalogueNode& node) {
        if (!original && node.noteId == noteId) original = &node;
    });
    const QString caption = original ? original->caption : noteId;
    const QString copyCaption =
        ResString(msg::kConflictCaption).arg(caption, when.toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    if (original)
        model_->insertNode(*original->parent, original->row + 1, copyCaption, original->icon, copyId);
    else
        model_->appendNode(tree_.root(), copyCaption, 0, copyId);
    return {caption, copyCaption};
}

}  // namespace korvel
