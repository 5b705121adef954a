#pragma once
// Language-pack tables laid out byte by byte as the format describes them,
// for tests: header, message tables and class tables, with room to put in
// wrong offsets and lengths on purpose.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace korvel::test {

inline void PutI32(QByteArray& out, qint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((quint32(v) >> (8 * i)) & 0xFF));
}

inline QByteArray Utf16(const QString& text) {
    QByteArray out;
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

inline QByteArray Header(qint32 opts, const QList<quint32>& lcids, std::optional<qint32> count = std::nullopt) {
    QByteArray out("LCHEADER");
    PutI32(out, opts);
    PutI32(out, count.value_or(qint32(lcids.size())));
    for (quint32 l : lcids) PutI32(out, qint32(l));
    return out;
}

// A pair (offset, length); nothing for "no translation" (length -1).
struct Pair {
    qint32 offset;
    qint32 length;
};

// Message table: one entry per column, texts after the entries. A column
// without a text has length -1.
inline QByteArray MessageTable(const QList<std::optional<QString>>& columns) {
    QByteArray entries, texts;
    const qint32 base = qint32(columns.size()) * 8;
    for (const auto& c : columns) {
        if (!c) {
            PutI32(entries, 0);
            PutI32(entries, -1);
            continue;
        }
        PutI32(entries, base + qint32(texts.size()));
        PutI32(entries, qint32(Utf16(*c).size()));
        texts += Utf16(*c);
    }
    return entries + texts;
}

inline QByteArray RawPairs(const QList<Pair>& pairs, const QByteArray& tail = {}) {
    QByteArray out;
    for (const Pair& p : pairs) {
        PutI32(out, p.offset);
        PutI32(out, p.length);
    }
    return out + tail;
}

struct Record {
    QString key;
    QList<std::optional<QString>> texts;  // one per language
};

// A record: n + 1 pairs, offsets from the record's start.
inline QByteArray RecordBytes(const Record& r) {
    QList<std::optional<QString>> all{r.key};
    all += r.texts;
    return MessageTable(all);
}

inline QByteArray ClassTable(const QString& name, const QList<QByteArray>& records) {
    QByteArray out;
    PutI32(out, qint32(Utf16(name).size()));
    out += Utf16(name);
    PutI32(out, qint32(records.size()));
    QByteArray entries, bodies;
    const qint32 entryBytes = qint32(records.size()) * 8;
    for (const QByteArray& r : records) {
        PutI32(entries, entryBytes + qint32(bodies.size()));
        PutI32(entries, 0);
        bodies += r;
    }
    return out + entries + bodies;
}

inline QByteArray ClassTable(const QString& name, const QList<Record>& records) {
    QList<QByteArray> bytes;
    for (const Record& r : records) bytes.push_back(RecordBytes(r));
    return ClassTable(name, bytes);
}

}  // namespace korvel::test
