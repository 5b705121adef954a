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

bool IsSafeExtension(const QString& extension) {
    if (extension.contains(QLatin1String(".."))) return false;
    for (QChar c : extension) {
        const char16_t u = c.unicode();
        // C0 and C1 controls, DEL, and both separators: a name, never a path.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == u'/' || u == u'\\') return false;
    }
    return true;
}

}  // namespace korvel
