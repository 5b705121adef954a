#pragma once
// A small tmpfs mounted on a fresh temporary folder: a real disk that can be
// filled, for the tests that show what a full disk does to a write. Mounting
// needs root; where it is not allowed, mounted() is false and skipReason()
// says why (the test then skips itself with that text).
#include <QString>
#include <QTemporaryDir>

namespace korvel::test {

class SmallTmpfs {
public:
    explicit SmallTmpfs(int kib = 64);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    QString skipReason() const { return skipReason_; }
    QString path() const;  // with a trailing separator
    QString file(const QString& relative) const { return path() + relative; }

    // Takes every free byte with a filler file (".filler" in the root), then
    // gives back leaveFreeBytes, rounded up to whole pages. Reports a test
    // failure when the disk cannot be filled.
    void Fill(qint64 leaveFreeBytes = 0);

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString skipReason_;
};

}  // namespace korvel::test
