#pragma once
// The catalogue and notes as korvel-cli commands see them.
#include <QString>
#include <optional>

#include "catalogue/catalogue_tree.h"
#include "cli/cli_command.h"

namespace korvel::cli {

// Loads test.tre, test.ids and test.ims; missing companion lines give a
// warning on stderr. Throws Error naming the file.
void LoadCatalogue(const CliContext& context, CatalogueTree& tree);

// NOTE given as a NoteId or an absolute index. A protection of that note or
// its removal that a crash cut short is finished here, before the command
// reads any of the note's files.
QString ResolveNoteId(const CliContext& context, const QString& note);

// The password of --password-file, if the option was given.
std::optional<QString> TakePassword(QStringList& args);

}  // namespace korvel::cli
