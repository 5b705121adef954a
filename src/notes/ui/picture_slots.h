#pragma once
// The three picture buttons of the side panel (sSpeedButton5, 6, 7): a slot
// in use opens its picture in the viewer (TForm7); an empty one lets the
// user choose a picture file and shows it there. Only the viewer's
// "Сохранить" puts a picture into the slot, and its "Удалить" frees it.
//
// The viewer acts on the note and slot it was opened for, and saves the
// very bytes the picture was loaded from (never a re-encoded copy). A chosen
// picture not saved yet is never dropped unasked: closing the viewer, or
// another slot's click, asks whether to save it.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <functional>

class QToolButton;
class QWidget;

namespace korvel {

class NotePanels;
class PhotoViewer;
class Workspace;

class PictureSlots : public QObject {
    Q_OBJECT
public:
    // window: the viewer's and the file dialog's parent.
    PictureSlots(Workspace& workspace, NotePanels& panels, QWidget& window,
                 const std::array<QToolButton*, 3>& slotButtons, QObject* parent);

    // The click on slot k (1 to 3).
    void SlotClicked(int slot);
    // Shows a chosen picture file for the remembered slot; throws Error when
    // it cannot be read as a picture (the viewer then stays closed).
    void ShowChosenFile(const QString& path);
    // Shows the slot's picture; a failure says so and shows an empty viewer.
    void ShowSlot(int slot);
    // The viewer's buttons.
    void DeleteFromViewer();
    void SaveFromViewer();

    // The viewer, made on first use; nullptr before.
    PhotoViewer* viewer() const { return viewer_; }

    // Asks the user for a picture file; an empty result means cancelled.
    // By default the file dialog (sOpenPictureDialog1), run through the
    // program's dialogs, in PictureFolder().
    std::function<QString()> choosePicture;

    // The file dialog's filter: the picture formats the image plugins read.
    static QString PictureFilter();
    // Where the file dialog opens: the user's pictures folder when there is
    // one, else the home folder.
    static QString PictureFolder();

private:
    PhotoViewer& ensureViewer();
    void openViewer();
    QString runFileDialog();
    // Writes the picture on view into its slot; the viewer stays as it is.
    void saveIntoSlot();
    // A chosen picture still unsaved in the viewer: the user saves it, drops
    // it or cancels (false: leave the viewer as it is).
    bool settleUnsaved();
    // Refuses a viewer action when the note it was opened for is no longer
    // the one on view.
    void checkBoundNote() const;
    void setSlotImage(int slot, bool used);

    Workspace& workspace_;
    NotePanels& panels_;
    QWidget& window_;
    std::array<QToolButton*, 3> slotButtons_;
    PhotoViewer* viewer_ = nullptr;
    QByteArray bytes_;       // the picture on view as it was loaded
    QString boundNoteId_;    // the note and slot the viewer was opened for
    int boundSlot_ = 0;
    QString boundExtension_;
    bool unsaved_ = false;  // the picture on view was chosen and is not in its slot yet
};

}  // namespace korvel
