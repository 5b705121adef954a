#include "cli/cli_catalogue.h"

#include "catalogue/catalogue_store.h"
#include "catalogue/note_id.h"
#include "platform/error.h"

namespace korvel::cli {

void LoadCatalogue(const CliContext& context, CatalogueTree& tree) {
    const CatalogueFiles files = CatalogueFiles::In(context.dataDir);
    try {
        LoadTreeText(tree, files.tre);
    } catch (const Error& e) {
        throw Error(QStringLiteral("%1: %2").arg(files.tre, e.message()));
    }
    for (const QString& warning : AttachNodeData(tree, files.ids, files.ims))
        PrintErr(QStringLiteral("warning: %1\n").arg(warning));
}

QString ResolveNoteId(const CliContext& context, const QString& note) {
    if (IsValidNoteId(note)) return note;
    bool isIndex = false;
    const int index = note.toInt(&isIndex, 10);
    if (!isIndex) throw UsageError(QStringLiteral("NOTE must be a NoteId (32 lower-case hex digits) or an absolute index"));
    CatalogueTree tree;
    LoadCatalogue(context, tree);
    const CatalogueNode* node = tree.nodeAt(index);
    if (!node) throw Error(QStringLiteral("the catalogue has no node %1 (it has %2)").arg(index).arg(tree.count()));
    if (!IsValidNoteId(node->noteId)) throw Error(QStringLiteral("node %1 has no readable NoteId").arg(index));
    return node->noteId;
}

std::optional<QString> TakePassword(QStringList& args) {
    QString file;
    if (!TakeOption(args, QStringLiteral("--password-file"), &file)) return std::nullopt;
    return ReadPasswordFile(file);
}

}  // namespace korvel::cli
