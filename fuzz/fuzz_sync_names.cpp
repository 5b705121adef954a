// File names from outside (a sync tool's, or anyone's): a name taken for a
// conflict copy gives back the original it stands for, which is the name
// without the tool's marker.
#include <cstddef>
#include <cstdint>

#include <QString>

#include "platform/sync_conflict_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = korvel::ParseSyncConflictName(name);
    if (!parsed) return 0;
    if (parsed->marker.isEmpty() || parsed->original.isEmpty()) __builtin_trap();
    if (parsed->original.size() + parsed->marker.size() != name.size()) __builtin_trap();
    // The marker put back where it stood gives the name again (it may also
    // stand elsewhere in the name where the tool's shape does not hold).
    bool found = false;
    for (qsizetype at = name.indexOf(parsed->marker); at >= 0 && !found; at = name.indexOf(parsed->marker, at + 1)) {
        QString back = parsed->original;
        if (at > back.size()) break;
        back.insert(at, parsed->marker);
        found = at > 0 && back == name;
    }
    if (!found) __builtin_trap();
    return 0;
}
