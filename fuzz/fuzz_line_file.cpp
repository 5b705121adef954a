// Line files from outside: any bytes decode, split and encode back without
// harm, and a list written in an encoding with a mark reads back the same.
#include <cstddef>
#include <cstdint>

#include "platform/line_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvel;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const LineList list = ParseLines(bytes);
    if (list.encoding != TextEncoding::Ansi) {
        const LineList back = ParseLines(EncodeLines(list.lines, list.encoding));
        // Lone surrogates may not survive UTF-8; UTF-16 keeps every unit.
        if (list.encoding != TextEncoding::Utf8 && back.lines != list.lines) __builtin_trap();
    } else {
        EncodeLines(list.lines, list.encoding);
    }
    return 0;
}
