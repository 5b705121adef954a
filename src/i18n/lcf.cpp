/*
 * Reads a language pack from a file or from bytes already in memory, settles on one language and
 * hands out its texts. Loading starts from an empty object, parses the PE image, checks the header
 * and collects its LCIDs; the two column numbers are set only if the wanted LCID is among them.
 * Message lookups then use the message column and fall back to the built-in text, while class
 * tables are read with a column the caller passes.
 */
#include "i18n/lcf.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/message_texts.h"

namespace korvel {

namespace {

const QString kHeaderName = QStringLiteral("LCHEADE3");

std::optional<qint32> I32(QByteArrayView data, qint64 offset) {
    // The size is signed, so data shorter than 4 bytes gives a negative limit and every offset is
    // refused. With 10 bytes the last valid offset is 6.
    if (offset < 0 || offset > data.size() - 4) return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(data.data()) + offset;
    return qint32(quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24));
}

// Does no bounds check: the caller has to ensure that offset and length lie inside the data. An
// odd last byte is dropped, so a length of 5 gives 2 characters.
QString Utf16(QByteArrayView data, qint64 offset, qint64 length) {
    QString text(qsizetype(length / 2), Qt::Uninitialized);
    const auto* p = reinterpret_cast<const uchar*>(data.data()) + offset;
    for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(ushort(p[2 * i] | (p[2 * i + 1] << 8)));
    return text;
}

// The text of pair (offset, length) at `at`, offsets counted from `base`.
// Nothing when the pair is missing, has a negative length or leaves the data.
std::optional<QString> PairText(QByteArrayView data, qint64 base, qint64 at) {
    const auto offset = I32(data, at);
    const auto length = I32(data, at + 4);
    if (!offset || !length || *length < 0) return std::nullopt;
    const qint64 start = base + *offset;
    // The length is compared with the space left: in 100 bytes, start 90 leaves 10, so a length of
    // 12 is refused. An empty text may start right at the end.
    if (start < 0 || start > data.size() || *length > data.size() - start) return std::nullopt;
    return Utf16(data, start, *length);
}

}  // namespace

std::optional<QByteArray> ReadPackFile(const QString& path, QString* reason) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait before fstat could refuse
    // it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = errno == ENOENT ? QStringLiteral("no such file") : QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *reason = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    if (info.st_size > TLcf::kMaxPackSize) {
        ::close(fd);
        *reason = QStringLiteral("larger than %1 MB").arg(TLcf::kMaxPackSize / (1024 * 1024));
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    char buffer[1 << 16];
    // Reads to the end of the file whatever size fstat gave, but at most one buffer beyond the
    // limit, so a growing file can't fill the memory.
    while (bytes.size() <= TLcf::kMaxPackSize) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (bytes.size() > TLcf::kMaxPackSize) {  // grew while being read
        *reason = QStringLiteral("larger than %1 MB").arg(TLcf::kMaxPackSize / (1024 * 1024));
        return std::nullopt;
    }
    return bytes;
}

int TLcf::LoadLib(const QString& file, quint32 lcid, const LanguageCallback& callback) {
    *this = TLcf();
    auto bytes = ReadPackFile(file, &failure_);
    if (!bytes) return -1;
    return LoadImage(std::move(*bytes), lcid, callback);
}

int TLcf::LoadImage(QByteArray image, quint32 lcid, const LanguageCallback& callback) {
    *this = TLcf();
    resources_ = PeResources::Parse(std::move(image), &failure_);
    if (!resources_) return -1;
    const auto header = resources_->RcData(kHeaderName);
    if (!header) {
        failure_ = QStringLiteral("no LCHEADE3 resource");
        return -1;
    }
    if (header->size() < 16) {
        failure_ = QStringLiteral("the header is shorter than 16 bytes");
        return -1;
    }
    if (header->first(8) != QByteArrayView("LCHEADER")) {
        failure_ = QStringLiteral("the header does not start with LCHEADER");
        return -1;
    }
    hasHeader_ = true;
    iOpts_ = *I32(*header, 8);
    // LCIDs that the header promises but does not hold are not there.
    const qint64 promised = std::max<qint32>(0, *I32(*header, 12));
    // A header of 24 bytes that promises 5 LCIDs has room for (24 - 16) / 4 = 2, so 2 are read.
    const qint64 count = std::min<qint64>(promised, (header->size() - 16) / 4);
    for (qint64 i = 0; i < count; ++i) aLCID_.push_back(quint32(*I32(*header, 16 + 4 * i)));

    if (callback) {
        for (quint32 language : aLCID_)
            if (!callback(language)) break;
    }
    const LangIndex index = GetLangIndex(lcid);
    // The columns stay at -1, so messages come from the built-in texts, while ClassRecords can
    // still read the tables.
    if (!index.found) return 0;
    iLCID_ = lcid;
    iLangIndex_ = index.messageColumn;
    iPropLangIndex_ = index.propColumn;
    return 1;
}

LangIndex TLcf::GetLangIndex(quint32 lcid) const {
    if (!hasHeader_) return {};
    if (iLangIndex_ >= 0 && lcid == iLCID_) return {true, iLangIndex_, iPropLangIndex_};
    const qsizetype p = aLCID_.indexOf(lcid);
    if (p < 0) return {};
    // For LCIDs 1049 and 1033, asking for 1033 gives p = 1: message column 1, or 2 with bit 0 of
    // iOpts set, and window-text column 1 either way.
    return {true, int(p) + ((iOpts_ & 1) ? 1 : 0), int(p)};
}

std::optional<QString> TLcf::Translation(int id) const {
    if (!resources_ || iLangIndex_ < 0) return std::nullopt;
    const auto table = resources_->RcData(QString::number(id));
    if (!table) return std::nullopt;
    // Offsets in a message table count from the start of the resource.
    return PairText(*table, 0, qint64(iLangIndex_) * 8);
}

QString TLcf::GetResString(int id) const {
    // An empty text in the pack counts as a translation and doesn't fall back.
    if (auto text = Translation(id)) return *text;
    return BuiltInText(id);
}

std::optional<QList<TProp>> TLcf::ClassRecords(const QString& className, int propColumn) const {
    if (!resources_) return std::nullopt;
    const auto table = resources_->RcData(className.toUpper());
    if (!table) return std::nullopt;
    QList<TProp> records;
    const auto nameLength = I32(*table, 0);
    if (!nameLength || *nameLength < 0) return records;
    const qint64 countAt = 4 + qint64(*nameLength);
    const auto count = I32(*table, countAt);
    if (!count || *count < 0) return records;
    // Entries take 8 bytes, of which only the first 4 are read: the record's offset, counted from
    // the start of the entry table.
    const qint64 entries = countAt + 4;
    // A pack's texts lie side by side; entries that point at the same large
    // text over and over would only make the reading take forever.
    qint64 budget = 2 * qint64(table->size()) + (1 << 20);
    for (qint64 i = 0; i < *count; ++i) {
        const auto offset = I32(*table, entries + 8 * i);
        if (!offset) break;  // the entry table ends with the resource
        const qint64 record = entries + *offset;
        const auto key = PairText(*table, record, record);
        if (!key) continue;
        TProp prop;
        prop.key = *key;
        const qsizetype dash = key->indexOf(QLatin1Char('-'));
        prop.sCompName = dash < 0 ? *key : key->left(dash);
        if (dash >= 0) prop.sPropName = key->mid(dash + 1).section(QLatin1Char('-'), 0, 0);
        // Pair 0 is the key, so column 0 is read at record + 8. propColumn must be 0 or more, as
        // -1 would return the key as the translation.
        if (const auto text = PairText(*table, record, record + 8 * (qint64(propColumn) + 1))) {
            prop.isTranslated = true;
            prop.wTranslation = *text;
        }
        // Counts two bytes per character. The record that overdraws the budget is left out
        // together with those after it.
        budget -= 2 * (prop.key.size() + prop.wTranslation.size());
        if (budget < 0) break;
        records.push_back(std::move(prop));
    }
    return records;
}

}  // namespace korvel
