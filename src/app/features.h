#pragma once
// Every feature of the main window, made once in a fixed order and wired to
// one another here: the one place that knows them all. A feature gets what
// it needs from the others in its constructor, never by looking it up.
namespace korvel {

class CatalogueActions;
class ComingEvents;
class EditorCommands;
class MainWindow;
class NoteEditor;
class NoteLocking;
class PictureSlots;
class SearchController;
class UpdateController;

struct Features {
    NoteLocking* locking = nullptr;
    NoteEditor* notes = nullptr;
    EditorCommands* commands = nullptr;
    PictureSlots* pictures = nullptr;
    CatalogueActions* catalogue = nullptr;
    SearchController* search = nullptr;
    ComingEvents* events = nullptr;
    UpdateController* update = nullptr;
};

// Makes the features over the window (each a child of it).
Features MakeFeatures(MainWindow& window);

}  // namespace korvel
