/*
 * Computes one SHA-256 digest over the three catalogue files, either from bytes in memory or from
 * the files on disk. Both ways feed each part's data and then its length, in the same order, so
 * equal contents within the size limit give equal digests. An empty result means no digest could
 * be made, and callers must not take it for a match.
 */
#include "search/catalogue_hash.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "catalogue/catalogue_store.h"

namespace korvel {

namespace {

// A failed step clears ok_ for good: later adds are skipped and result() is empty, so callers need
// not check each add.
class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        ok_ = ctx_ && EVP_DigestInit_ex2(ctx_.get(), EVP_sha256(), nullptr) == 1;
    }
    void add(const char* data, std::size_t size) { ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1; }
    void addLength(quint64 size) {
        char bytes[8];
        // Low byte first whatever the machine's order: 300 gives 2C 01 and six zeros. The lengths
        // keep "ab" + "c" apart from "a" + "bc".
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(size >> (8 * i));
        add(bytes, sizeof bytes);
    }
    // Call once, at the end: finalising closes the context to further data.
    QByteArray result() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &size) != 1) return QByteArray();
        return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(size));
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> ctx_;
    bool ok_ = false;
};

// Streams one file into the hash through a small buffer; false when it is
// not a regular file that reads whole within the limit.
bool addFile(Sha256& sha, const QString& path, char* buffer, std::size_t bufferSize) {
    // Non-blocking, so that a FIFO in its place cannot hang the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asked of the open descriptor, so the file tested is the file read. A directory also opens
    // for reading and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    quint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, bufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        total += static_cast<quint64>(n);
        // Counts bytes really read, so a file growing meanwhile is still stopped; exactly the
        // limit passes.
        if (total > static_cast<quint64>(catalogue::kFileLimit)) return false;
        sha.add(buffer, static_cast<std::size_t>(n));
    }
    sha.addLength(total);
    return true;
}

}  // namespace

QByteArray CatalogueBytesHash(const QByteArray& tre, const QByteArray& ids, const QByteArray& ims) {
    Sha256 sha;
    for (const QByteArray* bytes : {&tre, &ids, &ims}) {
        sha.add(bytes->constData(), static_cast<std::size_t>(bytes->size()));
        sha.addLength(static_cast<quint64>(bytes->size()));
    }
    return sha.result();
}

QByteArray CatalogueFilesHash(const QString& dataDir) {
    const CatalogueFiles files = CatalogueFiles::In(dataDir);
    // exists() follows links and misses a dangling one, hence the second test.
    if (QFileInfo::exists(files.pending) || QFileInfo(files.pending).isSymLink()) return QByteArray();
    Sha256 sha;
    constexpr std::size_t kBuffer = 256 * 1024;
    // On the heap, being large for a stack, and shared by the three files.
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (const QString* path : {&files.tre, &files.ids, &files.ims})
        if (!addFile(sha, *path, buffer.get(), kBuffer)) return QByteArray();
    return sha.result();
}

}  // namespace korvel
