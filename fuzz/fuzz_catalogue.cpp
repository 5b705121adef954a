// Catalogue files from outside: the input is split at the first two 0xFF
// 0x00 markers into test.tre, test.ids and test.ims; the first byte says
// which of the three exist.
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
    // Each part may also be missing, as a file may be: the first byte says which.
    const uint8_t present = size > 0 ? data[0] : 0xFF;
    CatalogueSnapshot snapshot;
    CatalogueSnapshot::File* files[] = {&snapshot.tre, &snapshot.ids, &snapshot.ims};
    const QByteArray parts[] = {tre.mid(size > 0 ? 1 : 0), ids, ims};
    for (int i = 0; i < 3; ++i) {
        files[i]->exists = files[i]->read = (present >> i) & 1;
        if (files[i]->read) files[i]->bytes = parts[i];
        else files[i]->error = QStringLiteral("missing");
    }
    // A sidecar after a third marker, or one made for the parts read.
    const qsizetype c = b < 0 ? -1 : all.indexOf(marker, b + 2);
    if (c >= 0) {
        snapshot.ims.bytes = snapshot.ims.read ? all.mid(b + 2, c - b - 2) : QByteArray();
        snapshot.sum.exists = snapshot.sum.read = true;
        snapshot.sum.bytes = all.mid(c + 2);
    } else if (size > 1 && (data[1] & 1)) {
        snapshot.sum.exists = snapshot.sum.read = true;
        snapshot.sum.bytes = CatalogueSumText(snapshot.tre.bytes, snapshot.ids.bytes, snapshot.ims.bytes, 0, "from");
        // A sidecar of these very files never finds them out of step.
        if (snapshot.tre.read && snapshot.ids.read && snapshot.ims.read && !CheckCatalogueSet(snapshot).outOfStep.isEmpty())
            __builtin_trap();
    }
    (void)SavedFromSet(snapshot);
    CatalogueTree tree;
    const CatalogueLoad load = BuildCatalogue(tree, snapshot);
    if (load.mixedSet && load.mixedText.isEmpty()) __builtin_trap();
    // A load called complete used every line of every file.
    if (load.complete() && snapshot.tre.read && !load.missingIdMessages.isEmpty()) __builtin_trap();
    // What was loaded saves and loads back to the same shape: no caption
    // can turn into levels or lines.
    const QByteArray text = TreeText(tree);
    CatalogueTree again;
    LoadTreeText(again, text);
    if (again.count() != tree.count()) __builtin_trap();
    for (int i = 0; i < tree.count(); ++i) {
        if (tree.absoluteIndexOf(tree.nodeAt(i)) != i) __builtin_trap();
        if (again.nodeAt(i)->depth() != tree.nodeAt(i)->depth()) __builtin_trap();
    }
    return 0;
}
