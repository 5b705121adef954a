#pragma once
// Opening and saving the note of the selected node in the main window's
// editor, the editor mode and the one-shot autosave.
#include <QObject>
#include <QStringList>
#include <QTextCharFormat>
#include <array>

#include "notes/note_text.h"
#include "workspace/note_panels.h"
#include "platform/line_file.h"
#include "workspace/note_opener.h"

class QLabel;
class QTextCursor;
class QTextDocument;
class QTextEdit;
class QToolButton;

namespace korvel {

class ColourButton;
class NoteLocking;
class NoteSession;
class Workspace;
struct CatalogueNode;

class NoteEditor : public QObject, public NoteOpener {
    Q_OBJECT
public:
    // The controls the open note shows in besides the editor.
    struct Controls {
        QTextEdit* editor = nullptr;          // sRichEdit1
        QLabel* autosavePanel = nullptr;      // the "saved" flash
        QToolButton* bold = nullptr;          // the rich-text tools, off in
        QToolButton* font = nullptr;          // plain mode
        QToolButton* underline = nullptr;
        ColourButton* fontColour = nullptr;
        QToolButton* noteSettings = nullptr;  // plain mode only
        ColourButton* background = nullptr;   // the note's background
        std::array<QToolButton*, 3> pictureSlots{};
    };
    // The editor works for the workspace's session; it becomes the
    // workspace's note opener.
    NoteEditor(Workspace& workspace, NotePanels& panels, NoteLocking& locking, const Controls& controls, QObject* parent);

    // Opens the node's note. Ends with SilentAbort when its settings file is
    // missing (after asking whether to drop the node from the tree).
    void OpenNote(CatalogueNode& node) override;
    // After the text mode option changed: the open note is saved in the mode
    // it was read in when edited, then read again in the new one.
    void FollowTextMode();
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
    void restartRelock();

    Workspace& workspace_;
    NotePanels& panels_;
    NoteSession& session_;
    Controls ui_;
    NoteLocking& locking_;
};

}  // namespace korvel
