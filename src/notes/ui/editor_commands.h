#pragma once
// The commands on the open note: formatting, inserts, clipboard, undo,
// search in the note, printing, the note's colours and size, the word label
// and table insertion, and the standard keys for them.
#include <QObject>

class QAction;
class QMenu;
class QPrinter;

namespace korvel {

class MainWindow;
class NoteEditor;
class NoteLocking;
class NoteSettingsDialog;
class TableDialog;

class EditorCommands : public QObject {
    Q_OBJECT
public:
    EditorCommands(MainWindow& window, NoteEditor& notes, NoteLocking& locking);

    void ToggleBold(bool down);
    void ToggleUnderline(bool down);
    void ToggleItalic(bool down);
    void ChooseFont();
    void SetSelectionColour(const QColor& colour);
    void Insert(const QString& text);
    void InsertDate();
    void Copy();
    void Paste();
    void Undo();
    void Redo();
    // Ctrl+S: writes the open note now, edited or not.
    void SaveNow();
    // Ctrl+F: to the search field of the note.
    void FocusSearch();
    void Search();
    void Print();
    // Prints the note into a printer that is already set up.
    void PrintTo(QPrinter& printer);
    void SetBackground(const QColor& colour);
    void OpenNoteSettings();
    void PickWord();
    void SyncToolbar();
    void CopyWord();
    void InsertTable();

private:
    // Makes the action's keys work in the whole window.
    void addShortcut(QAction* action);
    // The shortcuts act on a note on view only; formatting in rich mode only.
    bool noteOnView() const;
    bool formattingEnabled() const;

    MainWindow& window_;
    NoteEditor& notes_;
    NoteLocking& locking_;
    QMenu* menu_ = nullptr;
    NoteSettingsDialog* settingsDialog_ = nullptr;
    TableDialog* tableDialog_ = nullptr;
    int tableAt_ = 0;  // where the table marker went into the text
};

}  // namespace korvel
