#include "workspace/workspace.h"

#include "catalogue/catalogue_keeper.h"
#include "catalogue/catalogue_model.h"
#include "protection/note_cipher.h"
#include "workspace/note_session.h"

namespace korvel {

Workspace::Workspace(SettingsStore& settings, NoteCipher* cipher, QObject* parent)
    : QObject(parent),
      settings_(settings),
      cipher_(cipher ? *cipher : ProgramNoteCipher()),
      model_(std::make_unique<CatalogueModel>(tree_)),
      keeper_(std::make_unique<CatalogueKeeper>(*model_, state_)),
      timers_(this) {
    setObjectName(QStringLiteral("Workspace"));
}

Workspace::~Workspace() = default;

void Workspace::AttachDocument(QTextDocument& document) {
    Q_ASSERT(!session_);
    session_ = std::make_unique<NoteSession>(state_, timers_, settings_, cipher_, document);
}

}  // namespace korvel
