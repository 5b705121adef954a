/*
 * Parses a PE image held in memory and indexes its named raw-data resources by upper-case name.
 * Parse goes from the MZ header to the PE header, the data directory and the section table, then
 * down three directory levels: type, name, language. Offsets inside the resource tree count from
 * the tree's own base, while a leaf holds an RVA that Image::map turns into a file offset. Trouble
 * in the headers or the root directory ends the parse with a reason; damage further down only
 * leaves names out. RcData then needs just the index and the kept bytes.
 */
#include "i18n/pe_resources.h"

#include <QList>
#include <cstring>

namespace korvel {

namespace {

constexpr quint32 kRtRcData = 10;
// Set in an entry's name field it marks a string offset, set in its data field a subdirectory; the
// other 31 bits are the offset.
constexpr quint32 kHighBit = 0x80000000u;

// Little-endian reads that fail instead of reading past the end.
class Bytes {
public:
    explicit Bytes(QByteArrayView data) : data_(data) {}
    qsizetype size() const { return data_.size(); }
    bool has(quint64 offset, quint64 length) const {
        // The offset is compared first so that the subtraction cannot wrap; adding offset and
        // length instead could overflow on large values.
        return offset <= quint64(data_.size()) && length <= quint64(data_.size()) - offset;
    }
    std::optional<quint16> u16(quint64 offset) const {
        if (!has(offset, 2)) return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(data_.data()) + offset;
        return quint16(p[0] | (p[1] << 8));
    }
    std::optional<quint32> u32(quint64 offset) const {
        if (!has(offset, 4)) return std::nullopt;
        const auto* p = reinterpret_cast<const uchar*>(data_.data()) + offset;
        // Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24
        // would not fit a signed int.
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    }

private:
    QByteArrayView data_;
};

// The three fields of a 40-byte section header that mapping needs, read at its offsets 12, 16 and
// 20.
struct Section {
    quint32 virtualAddress = 0;
    quint32 rawSize = 0;
    quint32 rawPointer = 0;
};

struct Image {
    Bytes bytes;
    QList<Section> sections;

    // File offset and the bytes available there for an RVA, inside the
    // section's raw data and the file.
    std::optional<std::pair<quint64, quint64>> map(quint32 rva) const {
        // The first section whose raw data holds the RVA wins. With virtualAddress 0x1000, rawSize
        // 0x200 and rawPointer 0x400, RVA 0x1010 lies 0x10 into the section, giving offset 0x410
        // with 0x1F0 bytes available, or fewer if the file ends earlier.
        for (const Section& s : sections) {
            if (rva < s.virtualAddress) continue;
            const quint64 into = quint64(rva) - s.virtualAddress;
            if (into >= s.rawSize) continue;
            const quint64 offset = quint64(s.rawPointer) + into;
            if (offset >= quint64(bytes.size())) continue;
            const quint64 available = std::min<quint64>(s.rawSize - into, quint64(bytes.size()) - offset);
            return std::pair{offset, available};
        }
        return std::nullopt;
    }
};

// One level of the resource directory: its entries as (name or id, target).
struct DirEntry {
    bool named = false;
    quint32 id = 0;
    QString name;
    bool subdirectory = false;
    quint32 target = 0;  // offset from the directory's base
};

// A directory is a 16-byte header, with the counts of named and numbered entries at 12 and 14,
// followed by 8 bytes per entry. Two named and one numbered entry thus need 24 bytes after the
// header. A table that does not fit gives nothing, while an empty one gives an empty list.
std::optional<QList<DirEntry>> ReadDirectory(const Bytes& res, quint32 offset) {
    const auto named = res.u16(quint64(offset) + 12);
    const auto ids = res.u16(quint64(offset) + 14);
    if (!named || !ids) return std::nullopt;
    const quint64 total = quint64(*named) + *ids;
    if (!res.has(quint64(offset) + 16, total * 8)) return std::nullopt;
    QList<DirEntry> entries;
    entries.reserve(qsizetype(total));
    for (quint64 i = 0; i < total; ++i) {
        const quint64 at = quint64(offset) + 16 + i * 8;
        // The size check before the loop covers the whole table, so these two reads have a value
        // to dereference.
        const quint32 nameField = *res.u32(at);
        const quint32 dataField = *res.u32(at + 4);
        DirEntry entry;
        // A data field of 0x80000030 is a subdirectory at 0x30; 0x00000048 is a leaf whose data
        // entry lies at 0x48.
        entry.subdirectory = dataField & kHighBit;
        entry.target = dataField & ~kHighBit;
        if (nameField & kHighBit) {
            // The name is stored elsewhere in the tree as a 16-bit count of UTF-16 units followed
            // by the units, without a terminator to rely on.
            const quint64 stringAt = nameField & ~kHighBit;
            const auto length = res.u16(stringAt);
            if (!length || !res.has(stringAt + 2, quint64(*length) * 2)) continue;  // an unreadable name names nothing
            entry.named = true;
            entry.name.resize(*length);
            for (quint16 c = 0; c < *length; ++c) entry.name[c] = QChar(*res.u16(stringAt + 2 + quint64(c) * 2));
        } else {
            entry.id = nameField & 0xFFFF;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Returning nullopt lets a caller report and leave in one statement, whatever optional type it
// returns.
std::nullopt_t Fail(QString* reason, const char* text) {
    if (reason) *reason = QString::fromLatin1(text);
    return std::nullopt;
}

}  // namespace

std::optional<PeResources> PeResources::Parse(QByteArray imageBytes, QString* reason) {
    const Bytes file(imageBytes);
    // The 64 bytes asked for here include the four at 0x3C, so the next read can be dereferenced.
    if (!file.has(0, 64) || imageBytes[0] != 'M' || imageBytes[1] != 'Z') return Fail(reason, "not a PE image (no MZ header)");
    const quint32 pe = *file.u32(0x3C);
    if (!file.has(pe, 24) || std::memcmp(imageBytes.constData() + pe, "PE\0\0", 4) != 0)
        return Fail(reason, "not a PE image (no PE signature)");
    // Both fields end within the 24 bytes checked above: the signature and the file header.
    const quint16 sectionCount = *file.u16(quint64(pe) + 6);
    const quint16 optionalSize = *file.u16(quint64(pe) + 20);
    const quint64 optional = quint64(pe) + 24;
    const auto magic = file.u16(optional);
    if (!magic || (*magic != 0x10B && *magic != 0x20B)) return Fail(reason, "not a PE32 or PE32+ image");
    const bool is64 = *magic == 0x20B;
    // PE32+ has wider fields in its optional header, which moves the directory count and the
    // directories 16 bytes further than in PE32.
    const quint64 countAt = is64 ? 108 : 92;
    const quint64 directories = is64 ? 112 : 96;
    const auto rvaCount = file.u32(optional + countAt);
    // The resource directory is data directory 2.
    if (!rvaCount || *rvaCount < 3 || optionalSize < directories + 3 * 8 || !file.has(optional, directories + 3 * 8))
        return Fail(reason, "the image has no resource directory");
    // Each data directory takes 8 bytes, so number 2 starts 16 bytes in; only its RVA is used, not
    // its size.
    const quint32 resourceRva = *file.u32(optional + directories + 16);
    if (resourceRva == 0) return Fail(reason, "the image has no resources");

    Image image{file, {}};
    // The section table follows the optional header at its declared size, not at the size the
    // magic would suggest.
    const quint64 sectionTable = optional + optionalSize;
    if (!file.has(sectionTable, quint64(sectionCount) * 40)) return Fail(reason, "the section table lies outside the file");
    for (quint16 i = 0; i < sectionCount; ++i) {
        const quint64 at = sectionTable + quint64(i) * 40;
        image.sections.push_back({*file.u32(at + 12), *file.u32(at + 16), *file.u32(at + 20)});
    }
    const auto resource = image.map(resourceRva);
    if (!resource) return Fail(reason, "the resource directory lies outside the file");
    // The view starts at the root directory, so tree offsets can be used as they are, and ends
    // with the section's raw data or the file.
    const Bytes res(QByteArrayView(imageBytes).sliced(qsizetype(resource->first), qsizetype(resource->second)));

    PeResources result;
    result.is64_ = is64;
    const auto types = ReadDirectory(res, 0);
    if (!types) return Fail(reason, "the resource directory is damaged");
    for (const DirEntry& type : *types) {
        if (type.named || type.id != kRtRcData || !type.subdirectory) continue;
        const auto names = ReadDirectory(res, type.target);
        if (!names) break;
        for (const DirEntry& name : *names) {
            if (!name.named || !name.subdirectory) continue;
            const QString key = name.name.toUpper();
            // The first entry with usable data keeps the name. One skipped below was never
            // inserted, so a later entry with the same name can still fill it.
            if (result.index_.contains(key)) continue;
            const auto languages = ReadDirectory(res, name.target);
            if (!languages) continue;
            const DirEntry* chosen = nullptr;
            // The outer loop sets the preference, whatever the order in the file: languages 1049
            // and 1033 give 1033, while 1049 and 1031 match neither and leave the choice to the
            // next loop, which takes 1049.
            for (quint32 wanted : {0u, 1033u}) {
                for (const DirEntry& l : *languages)
                    if (!chosen && !l.named && !l.subdirectory && l.id == wanted) chosen = &l;
            }
            for (const DirEntry& l : *languages)
                if (!chosen && !l.subdirectory) chosen = &l;
            if (!chosen) continue;
            const auto dataRva = res.u32(chosen->target);
            const auto dataSize = res.u32(quint64(chosen->target) + 4);
            // Once a language is chosen the others are not tried; if its data cannot be read, the
            // whole name is left out.
            if (!dataRva || !dataSize) continue;
            const auto data = image.map(*dataRva);
            // Data that leaves its section or the file is no resource at all.
            if (!data || *dataSize > data->second) continue;
            // The offset counts from the start of the file, so it still fits after the bytes move
            // into image_. A size of zero is kept as an empty resource.
            result.index_.insert(key, Span{qsizetype(data->first), qsizetype(*dataSize)});
        }
        break;
    }
    result.image_ = std::move(imageBytes);
    return result;
}

// The view points into image_ and owns nothing, so it must not be used after those bytes are gone.
// An empty view means an empty resource, nullopt an unknown name.
std::optional<QByteArrayView> PeResources::RcData(const QString& name) const {
    const auto it = index_.constFind(name.toUpper());
    if (it == index_.constEnd()) return std::nullopt;
    return QByteArrayView(image_).sliced(it->offset, it->size);
}

}  // namespace korvel
