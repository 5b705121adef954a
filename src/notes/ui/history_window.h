#pragma once
// The history of the open note: its kept versions with time and size; the
// one chosen beside the current text, the words that differ highlighted on
// both sides; Restore puts it back (the current text becomes a version
// first). Every control is reached by Tab; Enter on a version restores it.
#include <QDialog>
#include <QList>

#include "notes/note_history.h"

class QAction;
class QLabel;
class QPushButton;
class QTextEdit;
class QTreeWidget;

namespace korvel {

class Workspace;

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    HistoryWindow(Workspace& workspace, const QString& caption, QWidget* parent = nullptr);

private:
    void reload();
    void showChosen();
    void restoreChosen();
    const NoteVersion* chosen() const;

    Workspace& workspace_;
    // The note the window was opened on: its versions, and only it takes one back.
    QString noteId_;
    QString caption_;
    QList<NoteVersion> versions_;
    QTreeWidget* list_;
    QLabel* versionLabel_;
    QTextEdit* version_;
    QTextEdit* current_;
    QPushButton* restore_;
    QByteArray chosenBytes_;  // the chosen version in the clear, when it opened
};

// Opens the history of the open note from the "Заметка" menu.
class HistoryController : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window;
        QAction* menuItem;  // History1
    };
    HistoryController(Workspace& workspace, const Controls& controls, QObject* parent = nullptr);
    void Open();

private:
    Workspace& workspace_;
    Controls ui_;
};

}  // namespace korvel
