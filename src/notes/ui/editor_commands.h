#pragma once
// The commands on the open note: formatting, inserts, clipboard, undo,
// search in the note, printing, the note's colours and size, the word label
// and table insertion, and the standard keys for them.
#include <QObject>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QStatusBar;
class QTextEdit;
class QToolButton;
class QWidget;

namespace korvel {

class ColourButton;
class NoteEditor;
class NoteLocking;
class NotePanels;
class NoteSettingsDialog;
class TableDialog;
class Workspace;

class EditorCommands : public QObject {
    Q_OBJECT
public:
    // The controls the commands sit on and act on.
    struct Controls {
        QWidget* window = nullptr;  // the standard keys work all over it; dialogs' parent
        QTextEdit* editor = nullptr;
        QLabel* wordLabel = nullptr;
        QToolButton* bold = nullptr;
        QToolButton* underline = nullptr;
        QToolButton* font = nullptr;
        QToolButton* insertLine = nullptr;
        QToolButton* print = nullptr;
        QToolButton* insertTable = nullptr;
        QToolButton* noteSettings = nullptr;
        QToolButton* noteFind = nullptr;
        QToolButton* copyWord = nullptr;
        QLineEdit* noteSearch = nullptr;
        ColourButton* fontColour = nullptr;
        ColourButton* background = nullptr;
        QStatusBar* statusBar = nullptr;  // says what a search or Ctrl+S did
    };
    EditorCommands(Workspace& workspace, NotePanels& panels, NoteEditor& notes, NoteLocking& locking,
                   const Controls& controls, QObject* parent);

    void ToggleBold(bool down);
    void ToggleUnderline(bool down);
    void ToggleItalic(bool down);
    void ChooseFont();
    void SetSelectionColour(const QColor& colour);
    void Insert(const QString& text);
    void InsertDate();
    void Copy();
    void Cut();
    void Paste();
    void SelectAll();
    void Undo();
    void Redo();
    // Ctrl+S: writes the open note now, edited or not.
    void SaveNow();
    // Ctrl+F: to the search field of the note.
    void FocusSearch();
    // Finds the search text after the last hit, from the top again past the
    // end, and says so in the status bar; so does a text that is not there.
    // A hit goes to the editor; from Enter in the box the focus stays there,
    // so that the next Enter finds the next hit and types nothing.
    void Search(bool focusEditor = true);
    void Print();
    // Prints the note into a printer that is already set up.
    void PrintTo(QPrinter& printer);
    void SetBackground(const QColor& colour);
    void OpenNoteSettings();
    void PickWord();
    void SyncToolbar();
    void CopyWord();
    void InsertTable();
    // The editor's context menu (PopupMenu2), for commands of other controllers.
    QMenu& menu() { return *menu_; }

private:
    // Makes the action's keys work in the whole window.
    void addShortcut(QAction* action);
    // The shortcuts act on a note on view only; formatting in rich mode only.
    bool noteOnView() const;
    bool formattingEnabled() const;
    // A short note in the status bar, gone after a few seconds.
    void say(const QString& text);

    Workspace& workspace_;
    NotePanels& panels_;
    Controls ui_;
    NoteEditor& notes_;
    NoteLocking& locking_;
    QMenu* menu_ = nullptr;
    NoteSettingsDialog* settingsDialog_ = nullptr;
    TableDialog* tableDialog_ = nullptr;
    int tableAt_ = 0;  // where the table marker went into the text
    QString tableNoteId_;  // the note it went into
};

}  // namespace korvel
