#pragma once
// The journal a copy of the program run by the copy driver writes, and the
// typed markers it leaves in notes, as the tests of several copies on one
// (or a synced) folder read them.
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "notes/note_plain_text.h"
#include "support/file_state.h"

namespace korvel::test {

// One run's journal: "ms<TAB>kind<TAB>fields..." per line.
struct CopyJournal {
    QString copy;
    std::vector<QStringList> lines;  // kind first
    QStringList raw;

    static CopyJournal Read(const QString& copy, const QString& path) {
        CopyJournal journal{copy, {}, {}};
        for (const QString& line : QString::fromUtf8(Bytes(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            journal.raw << copy + QStringLiteral(": ") + line;
            journal.lines.push_back(line.split(QLatin1Char('\t')).mid(1));
        }
        return journal;
    }
    int Count(const QString& kind) const {
        int n = 0;
        for (const QStringList& line : lines) n += line.value(0) == kind;
        return n;
    }
    // The NoteIds named by lines of a kind: the first field, or all fields.
    QSet<QString> Ids(const QString& kind, bool all = false) const {
        QSet<QString> ids;
        for (const QStringList& line : lines)
            if (line.value(0) == kind) {
                if (all)
                    for (const QString& id : line.mid(1)) ids << id;
                else
                    ids << line.value(1);
            }
        return ids;
    }
    // Made here and not deleted here.
    QSet<QString> Kept() const {
        QSet<QString> kept;
        for (const QStringList& line : lines) {
            if (line.value(0) == QLatin1String("created")) kept << line.value(1);
            if (line.value(0) == QLatin1String("deleted"))
                for (const QString& id : line.mid(1)) kept.remove(id);
        }
        return kept;
    }
    // Every NoteId deleted here (a subtree's all).
    QSet<QString> Deleted() const { return Ids(QStringLiteral("deleted"), true); }
};

// What the journals say about a NoteId or a marker, for a failure's message.
inline std::string About(const std::vector<CopyJournal>& journals, const QString& what) {
    QStringList found;
    for (const CopyJournal& journal : journals)
        for (const QString& line : journal.raw)
            if (line.contains(what)) found << line;
    if (found.size() > 40) found = found.mid(found.size() - 40);
    return QStringLiteral("\n  ").append(found.join(QStringLiteral("\n  "))).toStdString();
}

// The markers "<copy>-<NoteId>-<n>" in a note text file.
inline QSet<QString> Markers(const QString& textFile) {
    QSet<QString> markers;
    static const QRegularExpression marker(QStringLiteral("\\b[A-Z]-[0-9a-f]{32}-\\d+\\b"));
    const QString text = NotePlainText(Bytes(textFile));
    for (auto it = marker.globalMatch(text); it.hasNext();) markers << it.next().captured();
    return markers;
}
inline QString MarkerNote(const QString& marker) { return marker.section(QLatin1Char('-'), 1, 1); }

}  // namespace korvel::test
