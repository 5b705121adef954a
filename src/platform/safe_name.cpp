#include "platform/safe_name.h"

namespace korvel {

QString ReplaceUnsafeNameCharacters(const QString& text) {
    QString name;
    name.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool bad = u < 0x20 || u == 0x7F || u == u'/' || u == u'\\' || u == u':' || u == u'*' || u == u'?' ||
                         u == u'"' || u == u'<' || u == u'>' || u == u'|';
        name += bad ? QChar(u'_') : c;
    }
    return name;
}

QString SafeFileName(const QString& text) {
    QString name = ReplaceUnsafeNameCharacters(text).trimmed();
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("_");
    // 255 bytes is the common limit; UTF-8 takes up to 3 bytes a character here.
    while (name.toUtf8().size() > 240) name.chop(1);
    return name;
}

QString SafeExtension(const QString& extension) {
    if (extension.size() < 2 || extension.size() > 11 || extension[0] != QLatin1Char('.')) return QString();
    for (qsizetype i = 1; i < extension.size(); ++i)
        if (!extension[i].isLetterOrNumber() || extension[i].unicode() > 0x7F) return QString();
    return extension;
}

}  // namespace korvel
