#pragma once
// Opening and saving the note of the selected node in the main window's
// editor, the editor mode and the one-shot autosave.
#include <QObject>
#include <QStringList>
#include <QTextCharFormat>

#include "notes/note_text.h"
#include "platform/line_file.h"

class QTextCursor;
class QTextDocument;

namespace korvel {

class MainWindow;
class NoteLocking;
class NoteSession;
struct CatalogueNode;

class NoteEditor : public QObject {
    Q_OBJECT
public:
    NoteEditor(MainWindow& window, NoteLocking& locking);

    // Opens the node's note. Ends with SilentAbort when its settings file is
    // missing (after asking whether to drop the node from the tree).
    void OpenNote(CatalogueNode* node);
    // After the text mode option changed: the open note is saved in the mode
    // it was read in when edited, then read again in the new one.
    void FollowTextMode();
    // True when the node's note was the last one opened and its text could
    // not be read (the home panel is on view, yet the note can be deleted).
    bool failedToOpen(const CatalogueNode* node) const;
    // The selected node's path in the status bar: "A / B / C".
    void ShowNotePath();
    // Applies the note's base font size and colour (plain mode) and its
    // background from the settings lines.
    void ApplyBaseFont(int size, int colourValue);
    void ApplyBackground(int colourValue);
    // The attributes new text is typed in: Note_font, NoteFSize, NoteColorF.
    QTextCharFormat TypingFormat() const;
    // Right after a load: puts the caret there, ready to type in the typing
    // attributes; an empty paragraph keeps them for later typing too. Not an
    // edit of the note.
    void PlaceCaretForTyping(const QTextCursor& cursor);

signals:
    // After a click in the editor has set the mode: the word pick follows.
    void editorClicked();
    // The open note's files were written (the search index follows).
    void noteSaved(const QString& noteId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyView(bool plain);
    void askToRemoveVanishedNode(CatalogueNode* node);
    void setSlotImages();

    MainWindow& window_;
    NoteSession& session_;
    NoteLocking& locking_;
    bool openFailed_ = false;  // the open note's text could not be read
};

}  // namespace korvel
