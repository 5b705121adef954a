/*
 * Takes the workspace, the controls and the menu actions out of the main window and hands them to
 * the feature constructors. Later features hold on to earlier ones: locking serves the note
 * editor, both serve the editor commands, and the catalogue serves the search and the coming
 * events. A signal carries the catalogue's selected path back to the note editor, so the two need
 * no constructor link.
 */
#include "app/features.h"

#include <QLabel>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeView>

#include "app/main_window.h"
#include "catalogue/ui/backups_window.h"
#include "catalogue/ui/catalogue_actions.h"
#include "catalogue/ui/trash_window.h"
#include "exchange/ui/export_dialog.h"
#include "exchange/ui/import_dialog.h"
#include "notes/ui/editor_commands.h"
#include "notes/ui/history_window.h"
#include "notes/ui/note_editor.h"
#include "notes/ui/paragraph_commands.h"
#include "notes/ui/picture_slots.h"
#include "protection/ui/note_locking.h"
#include "reminders/ui/coming_events.h"
#include "search/ui/search_window.h"
#include "update/ui/update_controller.h"
#include "workspace/workspace.h"

namespace korvel {

// The window must have built its tool bar, centre, menus, timers and tray first, since their
// pointers are read and some dereferenced here. The window stores the result only after this
// returns: until then its features() holds null pointers and its notes() must not be called, so a
// constructor run from here can rely on neither.
Features MakeFeatures(MainWindow& window) {
    Workspace& workspace = window.workspace();
    const MainWindowUi& ui = window.ui();
    QTextEdit* editor = &window.editor();
    Features f;
    // The note editor asks for passwords while it opens a protected note.
    f.locking = new NoteLocking(workspace, window, {&window, ui.protectItem, &window.wordLabel(), &window.treeView(), ui.strengthenItem}, &window);
    f.notes = new NoteEditor(workspace, window, *f.locking,
                             {editor, &window.autosavePanel(), ui.bold, ui.font, ui.underline, ui.fontColour,
                              ui.noteSettings, ui.background, ui.pictureSlots},
                             &window);
    f.commands = new EditorCommands(workspace, window, *f.notes, *f.locking,
                                    {&window, editor, &window.wordLabel(), ui.bold, ui.underline, ui.font,
                                     ui.insertLine, ui.print, ui.insertTable, ui.noteSettings, ui.noteFind, ui.copyWord,
                                     ui.noteSearch, ui.fontColour, ui.background, window.statusBar()},
                                    &window);
    // Adds to the menu that the editor commands own, so it can only follow them.
    new ParagraphCommands({editor, &f.commands->menu(), ui.bold}, &window);
    f.pictures = new PictureSlots(workspace, window, window, ui.pictureSlots, &window);
    f.catalogue = new CatalogueActions(
        workspace, window,
        {&window, ui.catalogueView, editor, ui.newCategoryItem, ui.treeNewCategory, ui.newSubcategoryItem,
         ui.treeNewSubcategory, ui.iconItem, ui.treeIcon, ui.renameItem, ui.treeRename, ui.deleteItem, ui.treeDelete,
         ui.backupItem, ui.chooseForMoving, ui.moveHere, ui.cancelMove, ui.moveToTop, ui.newCategory, ui.newSubcategory,
         ui.treeSearch, ui.treeFind, window.statusBar()},
        &window);
    // Both ends must exist before they are joined; a path the catalogue announced while being
    // constructed would not reach the editor.
    QObject::connect(f.catalogue, &CatalogueActions::selectedPathChanged, f.notes, &NoteEditor::ShowNotePath);
    // This and the next four controllers are reached by no other feature, so no pointer is kept;
    // the window, as parent, keeps them alive and deletes them.
    new TrashController(workspace, {&window, ui.trashItem, ui.treeTrash}, &window);
    new HistoryController(workspace, {&window, ui.historyItem}, &window);
    new BackupsController(workspace, {&window, ui.backupsItem}, &window);
    new ExportController(workspace, {&window, ui.exportItem}, &window);
    new ImportController(workspace, {&window, ui.importItem}, &window);
    // The results of the search and the coming events open their notes
    // through the catalogue.
    f.search = new SearchController(workspace, *f.catalogue,
                                    {&window, window.statusBar(), ui.searchNotesItem, editor});
    f.events = new ComingEvents(workspace, *f.catalogue, window,
                                {&window, editor, ui.upcoming, ui.notesCount, ui.remindersCount, ui.reminder, ui.tray},
                                &window);
    // Gets the settings and one timer instead of the workspace; the window starts that timer at
    // its first showing, after this wiring is done.
    f.update = new UpdateController(workspace.settings(), workspace.timers().updateCheck, *ui.updateItem, &window);
    return f;
}

}  // namespace korvel
