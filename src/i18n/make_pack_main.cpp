// korvel-make-lng SOURCE OUTPUT: builds the language pack shipped with the
// program from its readable source, at build time.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "i18n/pack_source.h"
#include "i18n/pack_writer.h"
#include "platform/error.h"

// Exit codes: 1 for a wrong number of arguments, 2 for a source that can't be read or parsed or an
// output that can't be written, 0 on success.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: korvel-make-lng SOURCE OUTPUT\n");
        return 1;
    }
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(source.errorString()));
        return 2;
    }
    try {
        const QByteArray pack = korvel::WritePack(korvel::ParsePackSource(QString::fromUtf8(source.readAll())));
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves an earlier OUTPUT as it was. The pack is complete by now, so a source error
        // doesn't touch OUTPUT either.
        QSaveFile out(args[2]);
        if (!out.open(QIODevice::WriteOnly) || out.write(pack) != pack.size() || !out.commit()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(args[2]), qPrintable(out.errorString()));
            return 2;
        }
    } catch (const korvel::Error& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(args[1]), qPrintable(e.message()));
        return 2;
    }
    return 0;
}
