/*
 * Turns the readable source of a pack into PackContents in one pass over its lines, carrying the
 * current section from line to line. The languages line has to come before the texts, because its
 * count fixes how many columns each text line must have. Lines under [messages] go into the
 * message map, those under another section into that class's records. The first line that breaks a
 * rule ends the parse with an Error.
 */
#include "i18n/pack_source.h"

#include <QStringList>

#include "platform/error.h"

namespace korvel {

namespace {

// Splits at unescaped "|" and resolves the escapes of each column.
QList<std::optional<QString>> Columns(const QString& text, int line) {
    QList<std::optional<QString>> out;
    // raw and escaped grow together, one item per column, so one index fits both in the loop
    // below.
    QStringList raw{QString()};
    QList<bool> escaped{false};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar e = text[++i];
            raw.last() += e == QLatin1Char('n') ? QChar('\n') : e == QLatin1Char('t') ? QChar('\t') : e;
            // Keep "\ " and "\~" from being read as layout.
            escaped.last() = true;
            continue;
        }
        if (c == QLatin1Char('\\')) throw Error(QStringLiteral("line %1: a lone backslash at the end").arg(line));
        if (c == QLatin1Char('|')) {
            raw << QString();
            escaped << false;
            continue;
        }
        raw.last() += c;
    }
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QString column = raw[i].trimmed();
        // A bare ~ means no translation; written \~ or in quotes it is the text "~".
        if (column == QLatin1String("~") && !escaped[i]) {
            out.push_back(std::nullopt);
            continue;
        }
        // Quotes come off after trimming, so spaces inside them stay. A lone quote is too short to
        // be a pair and is kept as text.
        if (column.size() >= 2 && column.startsWith(QLatin1Char('"')) && column.endsWith(QLatin1Char('"')))
            column = column.mid(1, column.size() - 2);
        out.push_back(column);
    }
    return out;
}

}  // namespace

PackContents ParsePackSource(const QString& text) {
    PackContents pack;
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            if (section.isEmpty()) throw Error(QStringLiteral("line %1: an empty section name").arg(number));
            continue;
        }
        // Only the first "=" splits, so texts may contain more of them. A line that starts with
        // "=" has no key and is refused too.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) throw Error(QStringLiteral("line %1: no \"key = texts\"").arg(number));
        const QString key = line.left(equals).trimmed();
        const QString rest = line.mid(equals + 1);
        if (section.isEmpty()) {
            if (key != QLatin1String("languages")) throw Error(QStringLiteral("line %1: \"%2\" before any section").arg(number).arg(key));
            for (const QString& l : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                bool ok = false;
                const uint lcid = l.toUInt(&ok);
                if (!ok) throw Error(QStringLiteral("line %1: \"%2\" is no LCID").arg(number).arg(l));
                pack.languages << lcid;
            }
            continue;
        }
        if (pack.languages.isEmpty()) throw Error(QStringLiteral("line %1: texts before the languages line").arg(number));
        const auto columns = Columns(rest, number);
        // With languages 1049 and 1033, "a | b" passes and "a" alone is refused; a missing text
        // has to be written as "~".
        if (columns.size() != pack.languages.size())
            throw Error(QStringLiteral("line %1: %2 texts for %3 languages").arg(number).arg(columns.size()).arg(pack.languages.size()));
        if (section == QLatin1String("messages")) {
            bool ok = false;
            const int id = key.toInt(&ok);
            if (!ok) throw Error(QStringLiteral("line %1: \"%2\" is no message identifier").arg(number).arg(key));
            if (pack.messages.contains(id)) throw Error(QStringLiteral("line %1: message %2 twice").arg(number).arg(id));
            pack.messages.insert(id, columns);
            continue;
        }
        // The upper-case name matches the lookup in ClassRecords and joins sections that differ
        // only in case.
        auto& records = pack.classes[section.toUpper()];
        for (const PackRecord& r : records)
            if (r.key.compare(key, Qt::CaseInsensitive) == 0)
                throw Error(QStringLiteral("line %1: %2 twice in [%3]").arg(number).arg(key, section));
        records.push_back({key, columns});
    }
    if (pack.languages.isEmpty()) throw Error(QStringLiteral("no languages line"));
    return pack;
}

}  // namespace korvel
