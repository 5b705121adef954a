/*
 * Mounts a size-limited tmpfs on a temporary folder so that a test can meet a really full disk.
 * The constructor either mounts it or leaves the cause in skipReason_; mounted_ then decides
 * whether Fill may go on and whether the destructor unmounts. Fill writes one file until ENOSPC,
 * then cuts pages off its end if room was asked for.
 */
#include "support/small_tmpfs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace korvel::test {

SmallTmpfs::SmallTmpfs(int kib) {
    if (!dir_.isValid()) {
        skipReason_ = QStringLiteral("cannot make a temporary folder to mount a tmpfs on");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(kib) + "k";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        skipReason_ = QStringLiteral("cannot mount a %1 KiB tmpfs here (%2); a full disk needs root to be made")
                          .arg(kib)
                          .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

SmallTmpfs::~SmallTmpfs() {
    // A lazy detach works even while a file on the mount is still open, and it comes before dir_
    // is destroyed.
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

QString SmallTmpfs::path() const { return dir_.path() + QLatin1Char('/'); }

void SmallTmpfs::Fill(qint64 leaveFreeBytes) {
    ASSERT_TRUE(mounted_) << "no tmpfs to fill";
    const QByteArray filler = QFile::encodeName(file(QStringLiteral(".filler")));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    // Whole pages first, then single bytes, until not one more byte fits.
    int err = 0;
    for (const qsizetype chunk : {qsizetype(4096), qsizetype(1)}) {
        const QByteArray block(chunk, 'f');
        while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
        }
        err = errno;
        if (err != ENOSPC) break;
    }
    if (err == ENOSPC && leaveFreeBytes > 0) {
        const long page = ::sysconf(_SC_PAGESIZE);
        const off_t size = ::lseek(fd, 0, SEEK_END);
        // Rounded up to whole pages: with 4096-byte pages, a request for 5000 gives back 8192.
        const off_t give = ((leaveFreeBytes + page - 1) / page) * page;
        // The filler ends on a page boundary, so the pages cut off are free.
        const off_t keep = ((size / page) * page) - give;
        // A request larger than the filler makes keep negative; EINVAL then fails the last
        // assertion.
        if (keep < 0 || ::ftruncate(fd, keep) != 0) err = keep < 0 ? EINVAL : errno;
    }
    ::close(fd);
    ASSERT_EQ(err, ENOSPC) << "the tmpfs did not fill: " << std::strerror(err);
}

}  // namespace korvel::test
