#pragma once
// Builds a resource-only PE image from named RCDATA resources with an
// independent toolchain: Debian's binutils-mingw-w64 (windres, then
// ld --dll). PE32 with the i686 tools, PE32+ with the x86_64 ones.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <stdexcept>

namespace korvel::test {

struct Resource {
    QString name;  // a string name; digits stay a string
    QByteArray data;
};

inline QString RcBlock(const Resource& r) {
    // One block per resource: a quoted name after a quoted file name would
    // be read as one string, a block never is.
    QString out = QStringLiteral("\"%1\" RCDATA\n{\n").arg(r.name);
    QStringList parts;
    for (qsizetype i = 0; i + 1 < r.data.size(); i += 2)
        parts << QStringLiteral("0x%1").arg(uchar(r.data[i]) | (uchar(r.data[i + 1]) << 8), 4, 16, QLatin1Char('0'));
    if (r.data.size() % 2) parts << QStringLiteral("\"\\x%1\"").arg(uchar(r.data.back()), 2, 16, QLatin1Char('0'));
    if (parts.isEmpty()) parts << QStringLiteral("\"\"");
    return out + QStringLiteral(" ") + parts.join(QStringLiteral(", ")) + QStringLiteral("\n}\n");
}

inline QString RunTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError()) +
                                  p.errorString()).toStdString());
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Writes the pack to `path` and returns it.
inline QString BuildMingwPack(const QString& path, const QList<Resource>& resources, bool pe32plus) {
    QTemporaryDir work;
    const QString prefix = pe32plus ? QStringLiteral("x86_64-w64-mingw32-") : QStringLiteral("i686-w64-mingw32-");
    QString rc;
    for (const Resource& r : resources) rc += RcBlock(r);
    QFile file(work.filePath(QStringLiteral("pack.rc")));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write pack.rc");
    file.write(rc.toUtf8());
    file.close();
    const QString object = work.filePath(QStringLiteral("pack.o"));
    RunTool(prefix + QStringLiteral("windres"),
            {QStringLiteral("--preprocessor=cpp"), QStringLiteral("-i"), file.fileName(), QStringLiteral("-o"), object});
    RunTool(prefix + QStringLiteral("ld"), {QStringLiteral("--dll"), QStringLiteral("-e"), QStringLiteral("0"), QStringLiteral("-o"), path, object});
    return path;
}

}  // namespace korvel::test
