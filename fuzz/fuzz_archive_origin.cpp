// origin.kvl beside an archived note (a sync tool may bring it from another
// machine): whatever it holds, the restore's place is a node of the tree and
// a row within its children.
#include <cstdint>
#include <cstdlib>

#include "catalogue/trash.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto origin = korvel::ParseArchiveOrigin(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!origin) return 0;
    if (origin->position < 0 || origin->icon < 0) std::abort();
    korvel::CatalogueTree tree;
    korvel::CatalogueNode* a = tree.append(tree.root(), QStringLiteral("A"), 0, origin->parentId);
    tree.append(*a, QStringLiteral("B"));
    korvel::TrashEntry entry;
    entry.origin = origin;
    const auto [parent, row] = korvel::RestorePlace(tree, entry);
    if (!parent || row < 0 || row > int(parent->children.size())) std::abort();
    return 0;
}
