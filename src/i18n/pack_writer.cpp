#include "i18n/pack_writer.h"

#include <algorithm>

namespace korvel {

namespace {

void Put16(QByteArray& out, quint32 v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}
void Put64(QByteArray& out, quint64 v) {
    Put32(out, quint32(v));
    Put32(out, quint32(v >> 32));
}
void Pad(QByteArray& out, qsizetype alignment) {
    while (out.size() % alignment) out.append('\0');
}
QByteArray Utf16(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) Put16(out, c.unicode());
    return out;
}

// Pairs (offset, length) followed by the texts; offsets count from the
// start of the block. A missing text has length -1.
QByteArray PairsAndTexts(const QList<std::optional<QString>>& texts) {
    QByteArray pairs, bodies;
    const quint32 base = quint32(texts.size()) * 8;
    for (const auto& t : texts) {
        if (!t) {
            Put32(pairs, 0);
            Put32(pairs, quint32(-1));
            continue;
        }
        const QByteArray bytes = Utf16(*t);
        Put32(pairs, base + quint32(bodies.size()));
        Put32(pairs, quint32(bytes.size()));
        bodies += bytes;
    }
    return pairs + bodies;
}

QList<std::optional<QString>> Columns(const QList<std::optional<QString>>& texts, qsizetype count) {
    QList<std::optional<QString>> out = texts.mid(0, count);
    while (out.size() < count) out.push_back(std::nullopt);
    return out;
}

constexpr quint32 kSectionRva = 0x1000;
constexpr quint32 kFileAlignment = 0x200;
constexpr quint32 kSectionAlignment = 0x1000;

quint32 AlignUp(quint32 v, quint32 a) { return (v + a - 1) / a * a; }

// The .rsrc section: type RT_RCDATA -> names (sorted) -> one neutral
// language each -> data entries, then the name strings, then the data.
QByteArray ResourceSection(const QMap<QString, QByteArray>& resources) {
    QList<QString> names = resources.keys();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toUpper() < b.toUpper(); });
    const quint32 n = quint32(names.size());
    const quint32 rootSize = 16 + 8;
    const quint32 nameDir = rootSize;
    const quint32 languageDirs = nameDir + 16 + 8 * n;
    const quint32 dataEntries = languageDirs + n * (16 + 8);
    const quint32 strings = dataEntries + n * 16;

    QByteArray stringBytes;
    QList<quint32> stringAt;
    for (const QString& name : names) {
        stringAt.push_back(strings + quint32(stringBytes.size()));
        const QString upper = name.toUpper();
        Put16(stringBytes, quint32(upper.size()));
        stringBytes += Utf16(upper);
    }
    quint32 dataStart = AlignUp(strings + quint32(stringBytes.size()), 8);
    QByteArray dataBytes;
    QList<quint32> dataAt;
    for (const QString& name : names) {
        dataAt.push_back(dataStart + quint32(dataBytes.size()));
        dataBytes += resources.value(name);
        Pad(dataBytes, 8);
    }

    QByteArray out;
    auto directory = [&](quint32 named, quint32 ids) {
        Put32(out, 0);  // characteristics
        Put32(out, 0);  // time stamp
        Put32(out, 0);  // version
        Put16(out, named);
        Put16(out, ids);
    };
    directory(0, 1);
    Put32(out, 10);  // RT_RCDATA
    Put32(out, 0x80000000u | nameDir);
    directory(n, 0);
    for (quint32 i = 0; i < n; ++i) {
        Put32(out, 0x80000000u | stringAt[i]);
        Put32(out, 0x80000000u | (languageDirs + i * 24));
    }
    for (quint32 i = 0; i < n; ++i) {
        directory(0, 1);
        Put32(out, 0);  // LANG_NEUTRAL
        Put32(out, dataEntries + i * 16);
    }
    for (quint32 i = 0; i < n; ++i) {
        Put32(out, kSectionRva + dataAt[i]);
        Put32(out, quint32(resources.value(names[i]).size()));
        Put32(out, 0);  // code page
        Put32(out, 0);
    }
    out += stringBytes;
    Pad(out, 8);
    out += dataBytes;
    return out;
}

}  // namespace

QMap<QString, QByteArray> PackResources(const PackContents& pack) {
    QMap<QString, QByteArray> resources;
    QByteArray header("LCHEADER");
    Put32(header, 0);  // iOpts: message tables have one column per language
    Put32(header, quint32(pack.languages.size()));
    for (quint32 lcid : pack.languages) Put32(header, lcid);
    resources.insert(QStringLiteral("LCHEADE3"), header);

    const qsizetype n = pack.languages.size();
    for (auto it = pack.messages.cbegin(); it != pack.messages.cend(); ++it)
        resources.insert(QString::number(it.key()), PairsAndTexts(Columns(it.value(), n)));

    for (auto it = pack.classes.cbegin(); it != pack.classes.cend(); ++it) {
        QByteArray table;
        const QByteArray name = Utf16(it.key());
        Put32(table, quint32(name.size()));
        table += name;
        Put32(table, quint32(it.value().size()));
        QByteArray entries, records;
        const quint32 entryBytes = quint32(it.value().size()) * 8;
        for (const PackRecord& record : it.value()) {
            Put32(entries, entryBytes + quint32(records.size()));
            Put32(entries, 0);
            QList<std::optional<QString>> pairs{record.key};
            pairs += Columns(record.translations, n);
            records += PairsAndTexts(pairs);
        }
        resources.insert(it.key().toUpper(), table + entries + records);
    }
    return resources;
}

QByteArray WriteResourceImage(const QMap<QString, QByteArray>& resources, bool pe32plus) {
    const QByteArray section = ResourceSection(resources);
    const quint32 rawSize = AlignUp(quint32(section.size()), kFileAlignment);
    const quint32 optionalSize = pe32plus ? 240 : 224;

    QByteArray out;
    // DOS header: only the signature and the offset of the PE header.
    out.append("MZ", 2);
    out.append(QByteArray(0x3C - 2, '\0'));
    Put32(out, 0x40);
    // PE signature and COFF header.
    out.append("PE\0\0", 4);
    Put16(out, pe32plus ? 0x8664 : 0x14C);
    Put16(out, 1);  // one section
    Put32(out, 0);  // time stamp: the same input gives the same file
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, optionalSize);
    Put16(out, pe32plus ? 0x2022 : 0x2102);  // executable image, DLL (32-bit machine or large addresses)
    // Optional header.
    const qsizetype optional = out.size();
    Put16(out, pe32plus ? 0x20B : 0x10B);
    out.append(char(2));  // linker version
    out.append(char(40));
    Put32(out, 0);        // size of code
    Put32(out, rawSize);  // size of initialised data
    Put32(out, 0);        // size of uninitialised data
    Put32(out, 0);        // no entry point
    Put32(out, 0);        // base of code
    if (pe32plus) {
        Put64(out, 0x180000000ull);
    } else {
        Put32(out, kSectionRva);  // base of data
        Put32(out, 0x10000000u);
    }
    Put32(out, kSectionAlignment);
    Put32(out, kFileAlignment);
    Put16(out, 4);  // OS version
    Put16(out, 0);
    Put16(out, 0);  // image version
    Put16(out, 0);
    Put16(out, 5);  // subsystem version
    Put16(out, 2);
    Put32(out, 0);
    Put32(out, kSectionRva + AlignUp(quint32(section.size()), kSectionAlignment));  // size of image
    Put32(out, kFileAlignment);                                                    // size of headers
    Put32(out, 0);                                                                 // checksum
    Put16(out, 2);                                                                 // Windows GUI
    Put16(out, 0x0100);                                                            // NX compatible
    for (int i = 0; i < 4; ++i) {  // stack and heap reserve and commit
        if (pe32plus)
            Put64(out, 0x1000);
        else
            Put32(out, 0x1000);
    }
    Put32(out, 0);   // loader flags
    Put32(out, 16);  // data directories
    for (int i = 0; i < 16; ++i) {
        Put32(out, i == 2 ? kSectionRva : 0);
        Put32(out, i == 2 ? quint32(section.size()) : 0);
    }
    Q_ASSERT(out.size() - optional == optionalSize);
    Q_UNUSED(optional);
    // The one section.
    out.append(".rsrc\0\0\0", 8);
    Put32(out, quint32(section.size()));
    Put32(out, kSectionRva);
    Put32(out, rawSize);
    Put32(out, kFileAlignment);
    Put32(out, 0);
    Put32(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0x40000040u);  // initialised data, readable
    out.append(QByteArray(kFileAlignment - out.size(), '\0'));
    out += section;
    Pad(out, kFileAlignment);
    return out;
}

}  // namespace korvel
