/*
 * Holds the wording of the update queries and the reading of their answers, apart from any
 * networking. The functions keep no state between calls: the host setting is checked first, then
 * paths and fields are built from it and the version, and the answer bytes are searched or turned
 * into text.
 */
#include "update/update_query.h"

#include <QRegularExpression>

#include "platform/line_file.h"

namespace korvel::update {

QString EncodeVersion(const QString& version) {
    QString encoded;
    for (const QChar c : version) {
        const char16_t u = c.unicode();
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
                           u == '*' || u == '-' || u == '.';
        // For example "1.2 b/3" becomes "1.2+b%2F3". In the pattern "%%1" the first percent sign
        // stays and %1 takes the two hex digits.
        if (plain)
            encoded += c;
        else if (u == ' ')
            encoded += QLatin1Char('+');
        else
            encoded += QStringLiteral("%%1").arg(u & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }
    return encoded;
}

QString VersionQueryPath() { return QStringLiteral("/updates/korvel.php?vers=") + EncodeVersion(kVersionText); }

QString InformationQueryPath(int n) { return QStringLiteral("/updates/korvel.php?inf01=%1").arg(n); }

QList<std::pair<QByteArray, QByteArray>> RequestFields(const QString& host) {
    return {
        {"Pragma", "no-cache"},
        // The value itself starts with the field's name, as the endpoint
        // has always received it.
        {"User-Agent",
         "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR 1.1.4322)"},
        {"Accept", "text/html,image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*"},
        {"Accept-Language", "ru,en-us"},
        {"Connection", "keep-alive"},
        {"Cache-Control", "no-cache"},
        {"Content-Type", "text/plane"},
        {"Accept-Charset", "windows-1251"},
        {"Keep-Alive", "300"},
        {"Host", host.toLatin1()},
    };
}

// The marker counts anywhere in the answer, matched byte for byte; an empty answer announces
// nothing.
bool AnnouncesNewVersion(const QByteArray& answer) { return answer.contains(kNewVersionMarker); }

QString HintFromAnswer(const QByteArray& answer) { return ParseLines(answer).lines.join(QLatin1Char('\n')); }

QString CheckedHost(const QString& setting) {
    // Labels of letters, digits and inner hyphens, dot-separated; an optional port.
    static const QRegularExpression host(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*(:[0-9]{1,5})?$"));
    const QString trimmed = setting.trimmed();
    // The pattern holds each label to 63 characters (1 + 61 + 1), while the 253 limit counts the
    // port as well.
    if (trimmed.size() > 253 || !host.match(trimmed).hasMatch()) return QString();
    const int colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        const int port = trimmed.mid(colon + 1).toInt();
        // The pattern admits up to five digits, so "host:0" and "host:70000" get this far and are
        // refused here. Five digits cannot overflow toInt.
        if (port < 1 || port > 65535) return QString();
    }
    return trimmed;
}

}  // namespace korvel::update
