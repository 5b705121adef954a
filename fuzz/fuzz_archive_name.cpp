// The archive folder name made from a node caption: whatever the caption, the
// folder stays a single name directly inside deleted/.
#include <QDir>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "catalogue/archive.h"
#include "platform/line_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Captions come from test.tre, decoded as the catalogue decodes it.
    const QString caption = korvel::DecodeText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString name = korvel::ArchiveFolderName(id, caption);
    if (!name.startsWith(id + QLatin1Char('_'))) std::abort();
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20) std::abort();
    const QString path = QStringLiteral("/app/deleted/") + name;
    if (QDir::cleanPath(path) != path) std::abort();
    return 0;
}
