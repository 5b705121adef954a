#pragma once
// The catalogue and notes as korvel-cli commands see them.
#include <QString>
#include <memory>
#include <optional>

#include "catalogue/catalogue_tree.h"
#include "cli/cli_command.h"
#include "platform/instance_lock.h"

namespace korvel::cli {

// Loads test.tre, test.ids and test.ims; missing companion lines give a
// warning on stderr. Throws Error naming the file. bytesHash, when given,
// receives CatalogueBytesHash of the bytes loaded when they gave no warning,
// and is emptied when they did.
void LoadCatalogue(const CliContext& context, CatalogueTree& tree, QByteArray* bytesHash = nullptr);

// The data folder's lock, held by a command that writes into the folder for
// its whole length, as the window program holds it for its run. Refuses at
// once while the window program runs on the folder; waits up to waitMs for
// another command to finish. Throws Error.
std::unique_ptr<InstanceLock> HoldFolderForWriting(const CliContext& context, int waitMs = 10000);

// NOTE given as a NoteId or an absolute index. A protection of that note or
// its removal that a crash cut short is finished here, before the command
// reads any of the note's files.
QString ResolveNoteId(const CliContext& context, const QString& note);

// The password of --password-file, if the option was given.
std::optional<QString> TakePassword(QStringList& args);

}  // namespace korvel::cli
