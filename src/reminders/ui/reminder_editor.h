#pragma once
// The reminder editor (TForm10): a note's reminder is made, postponed,
// marked done or switched off here. Made once with the main window and
// shown modally; its controls keep their values from one showing to the
// next. The kind (sLabel2) says where it was opened from: "NOTE" by the
// reminder button for the open note, "MAIN" by "Отсрочить" in the list of
// coming events.
#include <QDialog>
#include <QString>

#include "notes/note_conflict.h"

class QCalendarWidget;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextEdit;

namespace korvel {

class CatalogueNavigator;
class Workspace;

class ReminderEditor : public QDialog {
    Q_OBJECT
public:
    // editor: the note's text, which gets the summary; window: the main
    // window it is centred on and belongs to.
    ReminderEditor(Workspace& workspace, CatalogueNavigator& navigator, QTextEdit& editor, QWidget& window);

    // The reminder button (sSpeedButton17): the open note's reminder, or a
    // new one titled after the selected node.
    void OpenForNote();
    // "Отсрочить": the reminder of a listed note; nothing when it has none.
    void OpenForListEntry(const QString& noteId);
    // Both open a reminder file that does not read with what could be read
    // of it and no date: it is set again, or the reminder switched off.
    bool dateMissing() const { return dateMissing_; }

    // The note whose remind.kvl the window reads and writes (ReminderTarget),
    // fixed at each showing.
    const QString& reminderTarget() const { return target_; }
    QString kind() const;

    // The buttons and the "Включить" tick.
    void Save();
    void MarkDone();
    void EnableClicked(bool ticked);

signals:
    // The open note's reminder was made (true) or switched off (false).
    void reminderSet(bool set);

private:
    // Sets the controls from the reminder file; a file that does not read
    // gives what could be read of it, the title from the note's node when it
    // has none, and no date.
    void loadReminder(const QString& path, const QString& noteId);
    // The calendar's day as the program sets it: not a choice of the user.
    void setDay(const QDate& day);
    void showAs(const QString& kind, const QString& target);
    QString reminderPath() const;
    void appendSummaryToNote(const QString& date, const QString& hour, const QString& minute, bool monthly);

    Workspace& workspace_;
    CatalogueNavigator& navigator_;
    QTextEdit& noteEditor_;
    QWidget& window_;
    QString target_;
    // remind.kvl as this editor found it: another copy's reminder written
    // since is kept in a conflict copy of the note before ours replaces it.
    FileStamp reminderStamp_;
    void keepOtherReminder();
    QCheckBox* enabled_;
    QLineEdit* title_;
    QCalendarWidget* calendar_;
    QSpinBox* hour_;
    QSpinBox* minute_;
    QCheckBox* monthly_;
    QLabel* kind_;
    QLabel* damage_;
    // The stored date did not read and the user has not chosen a day yet.
    bool dateMissing_ = false;
};

}  // namespace korvel
