// Answers of the update endpoint from outside: however the bytes are cut
// into reads, the reader ends in the same state with the same status,
// fields and body; it never keeps more body than its cap nor more head than
// its bound. The first byte picks the cap, whether the connection closes at
// the end, and the sizes of the reads.
#include <cstddef>
#include <cstdint>

#include "update/http_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using korvel::update::HttpAnswerReader;
    if (size == 0) return 0;
    const qsizetype cap = (data[0] & 0x3F) + 1;
    const bool closes = data[0] & 0x40;
    const QByteArrayView input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    HttpAnswerReader whole(cap);
    whole.Feed(input);
    if (closes) whole.Closed();

    HttpAnswerReader pieces(cap);
    qsizetype at = 0;
    for (qsizetype k = 0; at < input.size(); ++k) {
        const qsizetype n = std::min<qsizetype>(input.size() - at, 1 + (uint8_t(input[k % input.size()]) & 7));
        pieces.Feed(input.sliced(at, n));
        at += n;
    }
    if (closes) pieces.Closed();

    if (whole.state() != pieces.state() || whole.status() != pieces.status() || whole.body() != pieces.body() ||
        whole.cut() != pieces.cut() || whole.fields() != pieces.fields())
        __builtin_trap();
    if (whole.body().size() > cap) __builtin_trap();
    if (whole.cut() && whole.state() != HttpAnswerReader::State::Done) __builtin_trap();
    qsizetype head = 0;
    for (const auto& [name, value] : whole.fields()) head += name.size() + value.size();
    if (head > korvel::update::kMaxHeadBytes || whole.fields().size() > korvel::update::kMaxHeadFields) __builtin_trap();
    return 0;
}
