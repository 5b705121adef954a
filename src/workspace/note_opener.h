#pragma once
// Who shows a note once the workspace has decided to open it: the note
// editor, which fills the editor and the side bar. Errors end the command
// (SilentAbort when the user was asked already).
namespace korvel {

struct CatalogueNode;

class NoteOpener {
public:
    virtual void OpenNote(CatalogueNode& node) = 0;

protected:
    ~NoteOpener() = default;
};

}  // namespace korvel
