#include "app/features.h"

#include <QStatusBar>

#include "app/main_window.h"
#include "catalogue/ui/catalogue_actions.h"
#include "notes/ui/editor_commands.h"
#include "notes/ui/note_editor.h"
#include "notes/ui/picture_slots.h"
#include "protection/ui/note_locking.h"
#include "reminders/ui/coming_events.h"
#include "search/ui/search_window.h"
#include "update/ui/update_controller.h"
#include "workspace/workspace.h"

namespace korvel {

Features MakeFeatures(MainWindow& window) {
    Features f;
    f.locking = new NoteLocking(window);
    const MainWindowUi& ui = window.ui();
    f.notes = new NoteEditor(window.workspace(), window, *f.locking,
                             {&window.editor(), &window.autosavePanel(), ui.bold, ui.font, ui.underline, ui.fontColour,
                              ui.noteSettings, ui.background, ui.pictureSlots},
                             &window);
    f.commands = new EditorCommands(window, *f.notes, *f.locking);
    f.pictures = new PictureSlots(window);
    // The results of the search and the coming events open their notes
    // through the catalogue.
    f.catalogue = new CatalogueActions(window);
    f.search = new SearchController(window.workspace(), *f.catalogue,
                                    {&window, window.statusBar(), window.ui().searchNotesItem, &window.editor()});
    f.events = new ComingEvents(window.workspace(), *f.catalogue, window,
                                {&window, &window.editor(), ui.upcoming, ui.notesCount, ui.remindersCount, ui.reminder,
                                 ui.tray},
                                &window);
    f.update = new UpdateController(window.settings(), window.timers().updateCheck, *window.ui().updateItem, &window);
    return f;
}

}  // namespace korvel
