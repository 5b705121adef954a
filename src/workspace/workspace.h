#pragma once
// What the running program holds apart from its windows: the settings and
// the cipher it was given, the program-wide state, the catalogue (tree,
// model, keeper) and the seven timers. Made before the main window, which
// lays out widgets over it; nothing here is a widget.
#include <QObject>
#include <memory>

class QTextDocument;

#include "catalogue/catalogue_tree.h"
#include "workspace/program_state.h"
#include "workspace/shell_timers.h"

namespace korvel {

class CatalogueKeeper;
class CatalogueModel;
class NoteSession;
class NoteCipher;
class SettingsStore;

class Workspace : public QObject {
    Q_OBJECT
public:
    // cipher: nullptr for the program's own.
    Workspace(SettingsStore& settings, NoteCipher* cipher, QObject* parent = nullptr);
    ~Workspace() override;

    SettingsStore& settings() { return settings_; }
    NoteCipher& cipher() { return cipher_; }
    ProgramState& state() { return state_; }
    CatalogueTree& tree() { return tree_; }
    CatalogueModel& model() { return *model_; }
    CatalogueKeeper& catalogue() { return *keeper_; }
    ShellTimers& timers() { return timers_; }
    // The open note, over the document the editor shows; made once by
    // AttachDocument (the window's editor, or a test's document).
    NoteSession& session() { return *session_; }
    void AttachDocument(QTextDocument& document);

private:
    SettingsStore& settings_;
    NoteCipher& cipher_;
    ProgramState state_;
    CatalogueTree tree_;
    std::unique_ptr<CatalogueModel> model_;
    std::unique_ptr<CatalogueKeeper> keeper_;
    ShellTimers timers_;
    std::unique_ptr<NoteSession> session_;
};

}  // namespace korvel
