#pragma once
// An HTTP/1.1 answer read as it arrives off the connection, within fixed
// bounds whatever the server sends: the head (status line and fields, and
// any interim 1xx heads before it) is refused past kMaxHeadBytes or
// kMaxHeadFields, and of the body only the first bodyCap bytes are kept
// (the rest is never asked for). Bodies by Content-Length, chunked, or up
// to the close of the connection.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <utility>

namespace korvel::update {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr int kMaxHeadFields = 100;

class HttpAnswerReader {
public:
    enum class State { Head, Body, Done, Failed };

    explicit HttpAnswerReader(qsizetype bodyCap) : bodyCap_(bodyCap) {}

    // Takes the next bytes of the connection; returns the state after them.
    // Once Done or Failed, further bytes are ignored.
    State Feed(QByteArrayView bytes);
    // The connection closed: a body that runs to the close is complete,
    // anything else unfinished has failed.
    State Closed();

    State state() const { return state_; }
    int status() const { return status_; }
    // The final head's fields in order, names as sent.
    const QList<std::pair<QByteArray, QByteArray>>& fields() const { return fields_; }
    // The values of a field, by name in any case.
    QList<QByteArray> Values(QByteArrayView name) const;
    const QByteArray& body() const { return body_; }
    // The body went on past bodyCap; body() is its start.
    bool cut() const { return cut_; }
    // Why the answer was refused (for tests and logs).
    const QString& failure() const { return failure_; }

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    void fail(const QString& why);
    void finish() { state_ = State::Done; }
    // One complete line of the head (without its line end).
    void headLine(QByteArrayView line);
    void headEnded();
    // Appends to the body; false once the cap is passed (then done, cut).
    bool keep(QByteArrayView bytes);
    void feedBody(QByteArrayView& bytes);
    // Takes bytes up to a line end. Whole: line is the line without its CR
    // LF, and *raw its length on the wire with them. A line longer than
    // maxLine before its LF is TooLong, however its bytes arrive.
    enum class LineStep { Whole, More, TooLong };
    LineStep takeLine(QByteArrayView& bytes, qsizetype maxLine, QByteArray& line, qsizetype* raw = nullptr);
    // A line of the head or the trailer, counted against kMaxHeadBytes.
    LineStep takeHeadLine(QByteArrayView& bytes, QByteArray& line);

    qsizetype bodyCap_;
    State state_ = State::Head;
    QString failure_;

    QByteArray pending_;      // a line not yet ended
    qsizetype headBytes_ = 0;  // every head and trailer byte so far
    bool statusSeen_ = false;
    int status_ = 0;
    QList<std::pair<QByteArray, QByteArray>> fields_;

    Framing framing_ = Framing::None;
    qint64 remaining_ = 0;  // of the Content-Length or of the current chunk
    ChunkStep chunk_ = ChunkStep::Size;
    QByteArray body_;
    bool cut_ = false;
};

}  // namespace korvel::update
