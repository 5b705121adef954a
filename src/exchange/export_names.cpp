/*
 * Turns note captions into file names for an export folder and picks picture extensions and link
 * text. A caption is first cleaned and shortened into a stem, then numbered until it clashes with
 * nothing already handed out in that folder. The clash test works on lower-case stems and
 * remembers both the stems and the notes whose picture names they resemble, so results depend on
 * the order of the calls.
 */
#include "exchange/export_names.h"

#include <QRegularExpression>
#include <QUrl>

#include "platform/safe_name.h"

namespace korvel {

namespace {

// Room left in a 255-byte name for " (NNNN)", ".img12.jpeg" and ".html".
constexpr qsizetype kStemBytes = 200;

bool IsDeviceName(const QString& stem) {
    static const QRegularExpression device(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Only the part before the first dot counts, so "nul.txt" is caught as "nul".
    return device.match(stem.section(QLatin1Char('.'), 0, 0).trimmed()).hasMatch();
}

}  // namespace

QString ExportStem(const QString& caption) {
    QString stem = SafeFileName(caption);
    // Prefixed before the cut, so the underscore counts towards the 200 bytes.
    if (IsDeviceName(stem)) stem.prepend(QLatin1Char('_'));
    while (stem.toUtf8().size() > kStemBytes) {
        stem.chop(1);
        // Half a surrogate pair is not valid text, so the other half goes too.
        if (!stem.isEmpty() && stem.back().isHighSurrogate()) stem.chop(1);
    }
    // A cut may leave what Windows strips from the end of a name.
    while (stem.endsWith(QLatin1Char('.')) || stem.endsWith(QLatin1Char(' '))) stem.chop(1);
    return stem.isEmpty() ? QStringLiteral("_") : stem;
}

QString PictureNameOwner(const QString& lowerStem) {
    // The first group is greedy: "a.pic1.img2" belongs to "a.pic1", not "a".
    static const QRegularExpression picture(QStringLiteral("^(.*)\\.(pic|img)[0-9]+(\\.[a-z0-9]{1,5})?$"));
    const QRegularExpressionMatch match = picture.match(lowerStem);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString PictureExtension(const QString& extension) {
    QString ext = extension.toLower();
    if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]{1,5}$"));
    // A picture must never pass for a note or a page.
    static const QSet<QString> notes{QStringLiteral("md"), QStringLiteral("html"), QStringLiteral("htm"),
                                     QStringLiteral("txt"), QStringLiteral("markdown")};
    if (!plain.match(ext).hasMatch() || notes.contains(ext)) return QStringLiteral("bin");
    return ext;
}

QString LinkSegment(const QString& name) {
    // The encoded form is pure ASCII, so Latin-1 loses nothing; "/" is encoded too.
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString SiblingNames::Take(const QString& caption) {
    const QString base = ExportStem(caption);
    QString stem = base;
    for (int n = 2; Clashes(stem.toLower()); ++n) stem = QStringLiteral("%1 (%2)").arg(base).arg(n);
    const QString lower = stem.toLower();
    stems_.insert(lower);
    const QString owner = PictureNameOwner(lower);
    // Lets a later "A" clash with an earlier "a.pic1.jpg".
    if (!owner.isEmpty()) pictureOwners_.insert(owner);
    return stem;
}

bool SiblingNames::Clashes(const QString& lower) const {
    static const QSet<QString> reserved{QStringLiteral("_index"), QStringLiteral("index")};
    // Reserved names count as taken, so "index.md" clashes as well.
    auto taken = [&](const QString& s) { return stems_.contains(s) || reserved.contains(s); };
    if (taken(lower) || pictureOwners_.contains(lower)) return true;
    // A folder "A.md" and the file of a leaf "A".
    for (const QLatin1String suffix : {QLatin1String(".md"), QLatin1String(".html")}) {
        if (lower.endsWith(suffix) && taken(lower.chopped(suffix.size()))) return true;
        if (taken(lower + suffix)) return true;
    }
    // The reverse order: "a" is taken and "a.pic1.jpg" comes later.
    const QString owner = PictureNameOwner(lower);
    return !owner.isEmpty() && taken(owner);
}

}  // namespace korvel
