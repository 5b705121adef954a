#include "platform/sync_conflict_name.h"

#include <QRegularExpression>

namespace korvel {

namespace {

struct Pattern {
    const char* tool;
    QRegularExpression marker;  // the part the tool put into the name
};

const std::vector<Pattern>& Patterns() {
    // Each marker sits between the stem and the extension (or at the end of
    // a name without one); the date and time make it the tool's own.
    static const std::vector<Pattern> patterns = [] {
        std::vector<Pattern> list;
        list.push_back({"Syncthing", QRegularExpression(QStringLiteral(
                                         R"(\.sync-conflict-\d{8}-\d{6}-[A-Z0-9]{7})"))});
        list.push_back({"Nextcloud", QRegularExpression(QStringLiteral(
                                         R"( \(conflicted copy (?:[^()]+ )?\d{4}-\d{2}-\d{2} \d{6}\))"))});
        list.push_back({"ownCloud", QRegularExpression(QStringLiteral(R"(_conflict-\d{8}-\d{6})"))});
        list.push_back({"Dropbox", QRegularExpression(QStringLiteral(
                                       R"( \([^()]+'s conflicted copy \d{4}-\d{2}-\d{2}(?: \(\d+\))?\))"))});
        return list;
    }();
    return patterns;
}

}  // namespace

std::optional<SyncConflictName> ParseSyncConflictName(const QString& fileName) {
    if (fileName.size() > 1024) return std::nullopt;
    for (const Pattern& pattern : Patterns()) {
        QRegularExpressionMatchIterator it = pattern.marker.globalMatch(fileName);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const qsizetype end = match.capturedEnd();
            // Followed by the extension or nothing; preceded by a stem.
            if (match.capturedStart() == 0) continue;
            if (end != fileName.size() && fileName.at(end) != QLatin1Char('.')) continue;
            QString original = fileName;
            original.remove(match.capturedStart(), match.capturedLength());
            return SyncConflictName{original, QString::fromLatin1(pattern.tool), match.captured()};
        }
    }
    return std::nullopt;
}

bool IsSyncToolTemporary(const QString& fileName) {
    return (fileName.startsWith(QLatin1String(".syncthing.")) && fileName.endsWith(QLatin1String(".tmp"))) ||
           (fileName.startsWith(QLatin1String("~syncthing~")) && fileName.endsWith(QLatin1String(".tmp"))) ||
           (fileName.startsWith(QLatin1Char('.')) && fileName.contains(QLatin1String(".~")));
}

}  // namespace korvel
