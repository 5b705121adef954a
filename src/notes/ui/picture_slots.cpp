/*
 * Loads pictures into one shared viewer and carries the viewer's save and delete back to the note.
 * A click on a slot either reads the stored picture or takes a file the user picks; both paths
 * fill the bound note, slot, extension and bytes before the viewer opens. Saving and deleting work
 * from those bound values, and checkBoundNote first compares them with the program state, which
 * may have moved on to another note. The unsaved_ flag is set by a chosen file and decides whether
 * settleUnsaved has to ask.
 */
#include "notes/ui/picture_slots.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QStandardPaths>
#include <QToolButton>

#include "workspace/note_panels.h"
#include "workspace/workspace.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "notes/ui/note_editor.h"
#include "notes/note_files.h"
#include "notes/note_pictures.h"
#include "notes/ui/photo_viewer.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "platform/safe_name.h"
#include "protection/note_cipher.h"
#include "base/messages.h"
#include "i18n/ui/window_table.h"

namespace korvel {

PictureSlots::PictureSlots(Workspace& workspace, NotePanels& panels, QWidget& window,
                           const std::array<QToolButton*, 3>& slotButtons, QObject* parent)
    : QObject(parent), workspace_(workspace), panels_(panels), window_(window), slotButtons_(slotButtons) {
    setObjectName(QStringLiteral("PictureSlots"));
    choosePicture = [this] { return runFileDialog(); };
    // Slots count from 1 and the array from 0, so slot 3 is slotButtons_.at(2). A null button is
    // skipped here and in setSlotImage.
    for (int slot = 1; slot <= 3; ++slot) {
        QToolButton* button = slotButtons_.at(size_t(slot - 1));
        if (!button) continue;
        button->setToolTip(ResString(msg::kAddPicture));
        // The slot is captured by value because the loop variable is gone when a click arrives.
        connect(button, &QToolButton::clicked, this, [this, slot] { RunCommand([this, slot] { SlotClicked(slot); }); });
    }
}

QString PictureSlots::PictureFilter() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString name = QString::fromLatin1(format).toLower();
        if (name.startsWith(QLatin1String("svg"))) continue;  // drawings, not pictures
        // Both cases are listed for dialogs that match names case-sensitively: jpg gives *.jpg and
        // *.JPG.
        patterns << QStringLiteral("*.") + name << QStringLiteral("*.") + name.toUpper();
    }
    patterns.removeDuplicates();
    return ResString(msg::kPictureFilter).arg(patterns.join(QLatin1Char(' ')));
}

QString PictureSlots::PictureFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Qt may name a pictures folder that does not exist, so it is used only when it is really
    // there.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

QString PictureSlots::runFileDialog() {
    QFileDialog dialog(&window_, ResString(msg::kChoosePicture), PictureFolder(), PictureFilter());
    dialog.setObjectName(QStringLiteral("sOpenPictureDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (UserDialogs().ExecModal(dialog) != QDialog::Accepted) return QString();
    // An empty selection gives an empty string, which SlotClicked treats as cancelled.
    return dialog.selectedFiles().value(0);
}

// ---------------------------------------------------------------- showing

void PictureSlots::SlotClicked(int slot) {
    ProgramState& state = workspace_.state();
    state.PictureSlot = slot;
    if (panels_.homeShown()) return;
    // Settled before anything rebinds the viewer: after a Cancel, boundSlot_ still names the
    // earlier slot, although state.PictureSlot has already changed.
    if (!settleUnsaved()) return;
    if (SlotInUse(state.NoteSettingsLines, slot)) {
        // ShowSlot takes the extension from the state, so it has to be set first.
        state.PictureExt = SlotExtension(state.NoteSettingsLines, slot);
        ShowSlot(slot);
        return;
    }
    // A copy, not a reference, so that it can be compared with the state after the dialog.
    const QString noteId = state.NoteId;
    const QString path = choosePicture ? choosePicture() : QString();
    if (path.isEmpty()) return;
    // The picture goes to the note it was chosen for: the change watch may
    // have put another one on view while the file dialog was open.
    if (state.NoteId != noteId || panels_.homeShown()) throw Error(ResString(msg::kPictureNoteGone));
    ShowChosenFile(path);
}

void PictureSlots::ShowChosenFile(const QString& path) {
    ProgramState& state = workspace_.state();
    const QString extension = ChosenPictureExtension(path);
    state.PictureExt = extension;
    const QString name = QFileInfo(path).fileName();
    if (state.PictureSlot < 1 || state.PictureSlot > 3) throw Error(ResString(msg::kNoPictureSlotChosen));
    if (!StorablePictureExtension(extension)) throw Error(ResString(msg::kPictureExtensionNotStorable).arg(name));
    const QByteArray bytes = ReadWholeFile(path);
    const QImage picture = DecodePicture(bytes);
    if (picture.isNull()) throw Error(ResString(msg::kFileNotAPicture).arg(name));

    // The checks that refuse a file come before this point, so a refusal leaves the earlier
    // picture, its bytes and its binding as they were.
    PhotoViewer& viewer = ensureViewer();
    bytes_ = bytes;
    boundNoteId_ = state.NoteId;
    boundSlot_ = state.PictureSlot;
    boundExtension_ = extension;
    unsaved_ = true;
    viewer.setPicture(picture);
    openViewer();
}

void PictureSlots::ShowSlot(int slot) {
    ProgramState& state = workspace_.state();
    PhotoViewer& viewer = ensureViewer();
    // Emptied before the read: if that fails, bytes_ stays empty and saveIntoSlot refuses to save.
    // The binding is set all the same, so a slot whose picture cannot be read can still be freed
    // with the delete button.
    viewer.clearPicture();
    bytes_.clear();
    unsaved_ = false;
    boundNoteId_ = state.NoteId;
    boundSlot_ = slot;
    boundExtension_ = state.PictureExt;
    try {
        SlotPicture where;
        where.noteFolder = NoteFiles::For(state.NoteId).folder;
        where.slot = slot;
        where.extension = state.PictureExt;
        where.sealed = IsProtected(state.NoteSettingsLines);
        where.password = state.ActivePassword;
        where.cipher = &workspace_.cipher();
        where.checkLine = state.NoteSettingsLines.value(setup::kCheck);
        const QByteArray bytes = ReadSlotPicture(where);
        const QImage picture = DecodePicture(bytes);
        // The text can be empty because the catch below answers each Error with the same message.
        if (picture.isNull()) throw Error(QString());
        bytes_ = bytes;
        viewer.setPicture(picture);
    } catch (const Error&) {
        UserDialogs().Plain(ResString(msg::kPictureLoadFailed));
    }
    openViewer();
}

PhotoViewer& PictureSlots::ensureViewer() {
    // The signals are connected only when the viewer is made; connecting on each call would run a
    // single click several times.
    if (!viewer_) {
        viewer_ = new PhotoViewer(&window_);
        connect(viewer_, &PhotoViewer::deleteClicked, this, [this] { RunCommand([this] { DeleteFromViewer(); }); });
        connect(viewer_, &PhotoViewer::saveClicked, this, [this] { RunCommand([this] { SaveFromViewer(); }); });
        // This also runs for the close() calls in this class, so they clear unsaved_ first.
        viewer_->mayClose = [this] { return settleUnsaved(); };
    }
    return *viewer_;
}

void PictureSlots::openViewer() { ensureViewer().showForPicture(); }

// ---------------------------------------------------------------- the viewer's buttons

void PictureSlots::checkBoundNote() const {
    const ProgramState& state = workspace_.state();
    // A boundSlot_ of 0 or an empty boundNoteId_ means that no picture has been bound yet.
    if (boundSlot_ < 1 || boundSlot_ > 3 || boundNoteId_.isEmpty() || state.NoteId != boundNoteId_ ||
        state.NoteSettingsPath.isEmpty() || panels_.homeShown())
        throw Error(ResString(msg::kPictureNoteGone));
}

void PictureSlots::DeleteFromViewer() {
    checkBoundNote();
    if (!UserDialogs().Confirm(ResString(msg::kDeletePicture))) return;
    // The note on view may have changed while the question was open, so the binding is checked
    // again before its lines are touched.
    checkBoundNote();
    ProgramState& state = workspace_.state();
    // The change is made on a copy, so the button and the viewer are updated only after the
    // session has taken the new lines.
    QStringList after = state.NoteSettingsLines;
    MarkSlotFree(after, boundSlot_);
    workspace_.session().ReplaceSettingsLines(after);
    setSlotImage(boundSlot_, false);
    // Cleared before close(), or mayClose would ask whether to save the picture just deleted.
    unsaved_ = false;
    viewer_->close();
}

bool PictureSlots::settleUnsaved() {
    // A viewer that is hidden or was never made counts as settled, even with unsaved_ still set.
    if (!unsaved_ || !viewer_ || !viewer_->isVisible()) return true;
    switch (UserDialogs().YesNoCancel(ResString(msg::kSaveViewedPicture))) {
        case Dialogs::Answer::Yes:
            // A save that fails keeps the picture on view to try again.
            return RunCommand([this] { saveIntoSlot(); });
        case Dialogs::Answer::No:
            // The picture stays on view but is no longer asked about.
            unsaved_ = false;
            return true;
        case Dialogs::Answer::Cancel: break;
    }
    return false;
}

void PictureSlots::SaveFromViewer() {
    // A failed save throws past the close() below, so the picture stays on view.
    saveIntoSlot();
    viewer_->close();
}

void PictureSlots::saveIntoSlot() {
    checkBoundNote();
    if (bytes_.isEmpty()) throw Error(ResString(msg::kNoPictureToSave));
    ProgramState& state = workspace_.state();
    QStringList after = state.NoteSettingsLines;
    MarkSlotSaved(after, boundSlot_, boundExtension_);

    SlotPicture where;
    where.noteFolder = NoteFiles::For(state.NoteId).folder;
    where.slot = boundSlot_;
    where.extension = boundExtension_;
    where.sealed = IsProtected(state.NoteSettingsLines);
    where.password = state.ActivePassword;
    where.cipher = &workspace_.cipher();
    where.checkLine = state.NoteSettingsLines.value(setup::kCheck);
    // The picture is written before the settings lines are replaced: if the write throws, the
    // lines do not yet mark the slot as saved.
    workspace_.session().WritePicture(where, bytes_);

    workspace_.session().ReplaceSettingsLines(after);
    setSlotImage(boundSlot_, true);
    unsaved_ = false;
}

void PictureSlots::setSlotImage(int slot, bool used) {
    // Callers pass boundSlot_ after checkBoundNote has limited it to 1 to 3, which keeps the index
    // within the array.
    QToolButton* button = slotButtons_.at(size_t(slot - 1));
    if (!button) return;
    button->setIcon(QIcon(used ? QStringLiteral(":/icons/tools/picture-used.png") : QStringLiteral(":/icons/tools/picture.png")));
    button->setProperty("image", used ? 1 : 0);
}

}  // namespace korvel
