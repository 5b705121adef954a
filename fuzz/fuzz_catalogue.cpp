// Catalogue files from outside: the input is split at the first two 0xFF
// 0x00 markers into test.tre, test.ids and test.ims.
#include <cstddef>
#include <cstdint>

#include "catalogue/catalogue_store.h"
#include "platform/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvel;
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray marker("\xFF\x00", 2);
    const qsizetype a = all.indexOf(marker);
    const qsizetype b = a < 0 ? -1 : all.indexOf(marker, a + 2);
    const QByteArray tre = a < 0 ? all : all.left(a);
    const QByteArray ids = a < 0 ? QByteArray() : all.mid(a + 2, b < 0 ? -1 : b - a - 2);
    const QByteArray ims = b < 0 ? QByteArray() : all.mid(b + 2);
    CatalogueTree tree;
    try {
        LoadTreeText(tree, tre);
    } catch (const Error&) {
        // A bad level stops the load; the nodes read so far stay.
    }
    AttachNodeData(tree, ParseLines(ids), ParseLines(ims));
    // What was loaded must save and load back to the same shape.
    const QByteArray text = TreeText(tree);
    CatalogueTree again;
    LoadTreeText(again, text);
    if (again.count() < tree.count() && tree.count() > 0) {
        // Captions with leading blanks may climb levels; never lose nodes.
        __builtin_trap();
    }
    for (int i = 0; i < tree.count(); ++i)
        if (tree.absoluteIndexOf(tree.nodeAt(i)) != i) __builtin_trap();
    return 0;
}
