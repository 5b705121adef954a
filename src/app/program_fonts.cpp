/*
 * Offers the font files under the program's folder to Qt's font database one by one, and remembers
 * across calls which paths were accepted.
 */
#include "app/program_fonts.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>

#include "platform/app_dir.h"

namespace korvel {

int RegisterProgramFonts() {
    static QSet<QString> loaded;
    static const char* const kFonts[] = {"DejaVuSans.ttf",          "DejaVuSansCondensed.ttf", "DejaVuSansMono.ttf",
                                         "DejaVuSerifCondensed.ttf", "DejaVuSerif.ttf",         "DejaVuSans-Oblique.ttf"};
    int added = 0;
    for (const char* name : kFonts) {
        const QString path = QFileInfo(AppDir() + QStringLiteral("fonts/") + QString::fromLatin1(name)).absoluteFilePath();
        // Loading a face twice would list its family twice in the font boxes.
        if (loaded.contains(path) || !QFile::exists(path)) continue;
        if (QFontDatabase::addApplicationFont(path) < 0) continue;
        // Recorded only once Qt has accepted the file, so one that was missing or rejected is
        // tried again by the next call.
        loaded.insert(path);
        ++added;
    }
    return added;
}

}  // namespace korvel
