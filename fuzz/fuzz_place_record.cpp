// node.kvl in a note folder (a sync tool may bring any bytes under that
// name): whatever it holds, a record read from it is its own note's, names
// no malformed or own NoteId as its parent or neighbour, keeps its caption
// on one line, and reads back the same once written.
#include <cstdint>
#include <cstdlib>

#include "catalogue/note_id.h"
#include "catalogue/place_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString self = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto record = korvel::ParsePlaceRecord(bytes, self);
    if (!record) return 0;
    if (record->noteId != self) std::abort();
    for (const QString* id : {&record->parentId, &record->previousId})
        if (!id->isEmpty() && (!korvel::IsValidNoteId(*id) || *id == self)) std::abort();
    if (record->caption.contains(QLatin1Char('\n')) || record->caption.contains(QLatin1Char('\r'))) std::abort();
    const auto again = korvel::ParsePlaceRecord(korvel::EncodePlaceRecord(*record), self);
    if (!again || !(*again == *record)) std::abort();
    return 0;
}
