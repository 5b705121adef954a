/*
 * Parses an HTTP/1 answer step by step from slices of any size. Feed passes its view by reference
 * to the head or body step, which cuts off what it used, and loops until the view is empty or the
 * answer is done or failed. A partial line waits in pending_, shared by head, chunk size and
 * trailer lines, as just one of them is open at a time. The blank line ending the head picks the
 * framing that rules the body. The caller has to report the close through Closed, since some
 * bodies end only there.
 */
#include "update/http_answer.h"

#include <algorithm>

namespace korvel::update {

namespace {

// A chunk-size line: hex digits, maybe an extension after ";".
constexpr qsizetype kMaxChunkLine = 1024;

// Stricter than Qt's number conversions, which take a sign or blanks around the digits: "+5", " 5"
// and an empty text are refused here before any conversion sees them.
bool AllDigits(QByteArrayView text, int base) {
    if (text.isEmpty()) return false;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hex)) return false;
    }
    return true;
}

}  // namespace

// An empty list means the field is absent; a field sent without a value yields one empty entry.
QList<QByteArray> HttpAnswerReader::Values(QByteArrayView name) const {
    const QByteArray wanted = name.toByteArray().toLower();
    QList<QByteArray> values;
    for (const auto& [field, value] : fields_)
        if (field.toLower() == wanted) values << value;
    return values;
}

// Status, fields and body gathered so far stay readable after a failure; only the unfinished line
// is dropped.
void HttpAnswerReader::fail(const QString& why) {
    state_ = State::Failed;
    failure_ = why;
    pending_.clear();
}

// The LF is not counted against maxLine but a CR is. For "ab" and then "c\r\n", the first call
// returns More with "ab" pending, the second gives the line "abc" and a raw length of 5.
HttpAnswerReader::LineStep HttpAnswerReader::takeLine(QByteArrayView& bytes, qsizetype maxLine, QByteArray& line,
                                                      qsizetype* raw) {
    const qsizetype end = bytes.indexOf('\n');
    const qsizetype take = end < 0 ? bytes.size() : end;
    // Only as much as a line may hold is ever kept.
    if (pending_.size() + take > maxLine) return LineStep::TooLong;
    pending_.append(bytes.first(take));
    if (end < 0) {
        bytes = {};
        return LineStep::More;
    }
    bytes = bytes.sliced(end + 1);
    line = std::move(pending_);
    pending_.clear();
    // Measured before the CR is chopped; the 1 stands for the LF already cut off.
    if (raw) *raw = line.size() + 1;
    if (line.endsWith('\r')) line.chop(1);
    return LineStep::Whole;
}

// headBytes_ grows only by whole lines, while takeLine measures the unfinished one. Once all 65536
// bytes are used the limit is -1, so even an empty line is refused.
HttpAnswerReader::LineStep HttpAnswerReader::takeHeadLine(QByteArrayView& bytes, QByteArray& line) {
    qsizetype raw = 0;
    // The line end counts too.
    const LineStep step = takeLine(bytes, kMaxHeadBytes - headBytes_ - 1, line, &raw);
    if (step == LineStep::Whole) headBytes_ += raw;
    if (step == LineStep::TooLong) fail(QStringLiteral("the head is larger than %1 bytes").arg(kMaxHeadBytes));
    return step;
}

// Each pass must consume bytes or leave the Head and Body states, otherwise this loop would not
// end.
HttpAnswerReader::State HttpAnswerReader::Feed(QByteArrayView bytes) {
    while (!bytes.isEmpty() && (state_ == State::Head || state_ == State::Body)) {
        if (state_ == State::Body) {
            feedBody(bytes);
            continue;
        }
        QByteArray line;
        if (takeHeadLine(bytes, line) == LineStep::Whole) headLine(line);
    }
    return state_;
}

void HttpAnswerReader::headLine(QByteArrayView line) {
    // The length test comes first, so the indexes up to 11 exist. The reason phrase may be
    // missing: "HTTP/1.1 200" alone is accepted.
    if (!statusSeen_) {
        // "HTTP/1.x 200 OK"
        const bool ok = line.size() >= 12 && line.startsWith("HTTP/1.") && line[7] >= '0' && line[7] <= '9' &&
                        line[8] == ' ' && AllDigits(line.sliced(9, 3), 10) && (line.size() == 12 || line[12] == ' ');
        if (!ok) return fail(QStringLiteral("not an HTTP/1 status line"));
        status_ = line.sliced(9, 3).toByteArray().toInt();
        statusSeen_ = true;
        return;
    }
    if (line.isEmpty()) return headEnded();
    if (line.front() == ' ' || line.front() == '\t') return fail(QStringLiteral("a folded field line"));
    const qsizetype colon = line.indexOf(':');
    // Covers both a missing colon (-1) and an empty name (0).
    if (colon <= 0) return fail(QStringLiteral("a field line without a name"));
    const QByteArrayView name = line.first(colon);
    if (name.contains(' ') || name.contains('\t')) return fail(QStringLiteral("a field name with a blank"));
    if (fields_.size() >= kMaxHeadFields) return fail(QStringLiteral("more than %1 fields").arg(kMaxHeadFields));
    fields_.append({name.toByteArray(), line.sliced(colon + 1).toByteArray().trimmed()});
}

void HttpAnswerReader::headEnded() {
    if (status_ >= 100 && status_ < 200) {
        if (status_ == 101) return fail(QStringLiteral("a switch of protocols"));
        // An interim answer: the real one follows, its head within the same bound.
        statusSeen_ = false;
        status_ = 0;
        fields_.clear();
        return;
    }
    state_ = State::Body;
    // These two statuses carry no body, whatever length the fields announce.
    if (status_ == 204 || status_ == 304) return finish();
    // Looked at before Content-Length, which is ignored when both are present. Repeated fields are
    // joined to one list and its last coding decides: "gzip, chunked" is read as chunks, "chunked,
    // gzip" up to the close.
    const QList<QByteArray> codings = Values("Transfer-Encoding");
    if (!codings.isEmpty()) {
        const QList<QByteArray> all = codings.join(',').split(',');
        framing_ = all.last().trimmed().toLower() == "chunked" ? Framing::Chunked : Framing::UntilClose;
        return;
    }
    const QList<QByteArray> lengths = Values("Content-Length");
    if (lengths.isEmpty()) {
        framing_ = Framing::UntilClose;
        return;
    }
    // Repeated lengths must agree as text: "5, 5" gives 5, "5, 6" fails. Eighteen digits always
    // fit a qint64.
    QByteArray length;
    for (const QByteArray& value : lengths)
        for (const QByteArray& part : value.split(',')) {
            const QByteArray trimmed = part.trimmed();
            if (!AllDigits(trimmed, 10) || trimmed.size() > 18 || (!length.isEmpty() && trimmed != length))
                return fail(QStringLiteral("a Content-Length that does not read"));
            length = trimmed;
        }
    remaining_ = length.toLongLong();
    framing_ = Framing::Length;
    // No body byte will arrive to trigger the end, so it is set here.
    if (remaining_ == 0) finish();
}

// Filling the cap exactly is not a cut; the next byte is. With a cap of 10 and 8 bytes held, 3
// more keep 2 and finish the answer.
bool HttpAnswerReader::keep(QByteArrayView bytes) {
    const qsizetype room = bodyCap_ - body_.size();
    if (bytes.size() > room) {
        body_.append(bytes.first(room));
        cut_ = true;
        finish();
        return false;
    }
    body_.append(bytes);
    return true;
}

void HttpAnswerReader::feedBody(QByteArrayView& bytes) {
    switch (framing_) {
        case Framing::None:
            bytes = {};
            return;
        case Framing::UntilClose:
            keep(bytes);
            bytes = {};
            return;
        case Framing::Length: {
            const qsizetype n = qsizetype(std::min<qint64>(bytes.size(), remaining_));
            // The view is not advanced after a cut; the Done state ends Feed's loop instead.
            if (!keep(bytes.first(n))) return;
            bytes = bytes.sliced(n);
            remaining_ -= n;
            if (remaining_ == 0) finish();
            return;
        }
        case Framing::Chunked: break;
    }
    QByteArray line;
    // For "5\r\nhello\r\n0\r\n\r\n": Size reads 5, Data takes "hello", DataEnd its line end, Size
    // reads 0, and Trailer finishes on the empty line.
    switch (chunk_) {
        case ChunkStep::Size: {
            const LineStep step = takeLine(bytes, kMaxChunkLine, line);
            if (step == LineStep::TooLong) return fail(QStringLiteral("a chunk size line that does not end"));
            if (step == LineStep::More) return;
            const qsizetype semicolon = line.indexOf(';');
            const QByteArray size = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
            // Fifteen hex digits are 60 bits, so the value cannot overflow remaining_.
            if (!AllDigits(size, 16) || size.size() > 15) return fail(QStringLiteral("a chunk size that does not read"));
            remaining_ = size.toLongLong(nullptr, 16);
            chunk_ = remaining_ == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            return;
        }
        case ChunkStep::Data: {
            const qsizetype n = qsizetype(std::min<qint64>(bytes.size(), remaining_));
            if (!keep(bytes.first(n))) return;
            bytes = bytes.sliced(n);
            remaining_ -= n;
            if (remaining_ == 0) chunk_ = ChunkStep::DataEnd;
            return;
        }
        case ChunkStep::DataEnd: {
            // Only its CR LF may follow a chunk's data.
            const LineStep step = takeLine(bytes, 1, line);
            if (step == LineStep::More) return;
            // With a limit of 1, "xy" is TooLong and "x\n" a non-empty line; both mean surplus
            // data.
            if (step == LineStep::TooLong || !line.isEmpty()) return fail(QStringLiteral("a chunk longer than its size"));
            chunk_ = ChunkStep::Size;
            return;
        }
        case ChunkStep::Trailer:
            // Trailer fields are not used; they count against the head's bound.
            if (takeHeadLine(bytes, line) == LineStep::Whole && line.isEmpty()) finish();
            return;
    }
}

// Once Done or Failed, a close changes nothing.
HttpAnswerReader::State HttpAnswerReader::Closed() {
    if (state_ == State::Body && framing_ == Framing::UntilClose) {
        finish();
    } else if (state_ == State::Head || state_ == State::Body) {
        fail(QStringLiteral("the connection closed before the answer was whole"));
    }
    return state_;
}

}  // namespace korvel::update
