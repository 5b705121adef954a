#pragma once
// Opening and saving the note of the selected node in the main window's
// editor, the editor mode and the one-shot autosave.
#include <QObject>
#include <QStringList>

#include "notes/note_text.h"
#include "platform/line_file.h"

class QTextDocument;

namespace korvel {

class MainWindow;
struct CatalogueNode;

class NoteEditor : public QObject {
    Q_OBJECT
public:
    explicit NoteEditor(MainWindow& window);

    // Opens the node's note. Ends with SilentAbort when its settings file is
    // missing (after asking whether to drop the node from the tree).
    void OpenNote(CatalogueNode* node);
    // Writes the open note's text and settings files.
    void SaveNote();
    // The selected node's path in the status bar: "A / B / C".
    void ShowNotePath();
    // Writes the settings lines of the open note (appearance commands).
    void WriteSettingsLines();
    // The global text mode (FRTF).
    NoteTextMode mode() const;
    // Applies the note's base font size and colour (plain mode) and its
    // background from the settings lines.
    void ApplyBaseFont(int size, int colourValue);
    void ApplyBackground(int colourValue);

signals:
    // After a click in the editor has set the mode: the word pick and the
    // toolbar sync follow.
    void editorClicked();
    // Before a key press takes effect.
    void editorKeyPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markEditing();
    void autosaveTick();
    void applyView(bool plain);
    void askToRemoveVanishedNode(CatalogueNode* node);
    void setSlotImages();

    MainWindow& window_;
    TextEncoding plainEncoding_ = TextEncoding::Ansi;
    TextEncoding settingsEncoding_ = TextEncoding::Ansi;
};

}  // namespace korvel
