// Writes that replace a file whole or not at all, reads that take only a
// regular file, and the clean-up of what a killed write leaves behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "notes/note_files.h"
#include "platform/atomic_file.h"
#include "platform/error.h"
#include "platform/line_file.h"
#include "support/fifo.h"
#include "support/file_state.h"
#include "support/small_tmpfs.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

using test::Bytes;
using test::Names;
using test::Temporaries;

QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

// The message of the Error that call throws, or a note that it threw none.
template <typename F>
QString ErrorOf(F&& call) {
    try {
        call();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

TEST(WriteFileAtomically, FullDiskKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        const char* name;
        QByteArray data;
        qint64 leaveFree;  // bytes still free once the disk is filled
    };
    const Case cases[] = {
        {"a few bytes onto a full disk", "new", 0},
        {"20 KB onto a full disk", Pattern(20000), 0},
        {"20 KB where 8 KiB are free: part of it is written", Pattern(20000), 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SmallTmpfs disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
        const QString path = disk.file(QString::fromUtf8("заметка.kvl"));
        const QByteArray old = QByteArray("old line\r\n").repeated(300);
        WriteFileAtomically(path, old);
        ASSERT_NO_FATAL_FAILURE(disk.Fill(c.leaveFree));

        const QString message = ErrorOf([&] { WriteFileAtomically(path, c.data); });
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8("диск заполнен"))) << message.toStdString();
        EXPECT_EQ(Bytes(path), old);
        EXPECT_EQ(Names(disk.path()), (QStringList{".filler", QString::fromUtf8("заметка.kvl")}));
    }
}

TEST(WriteFileAtomically, LinkAtTheTargetIsReplacedNeverWrittenThrough) {
    test::TempProgramDir dir;
    QTemporaryDir outside;
    const QString victim = outside.path() + "/victim.txt";
    ASSERT_TRUE(test::WriteRaw(victim, "outside bytes"));
    ASSERT_TRUE(QFile::link(victim, dir.file("setup.kvl")));

    WriteFileAtomically(dir.file("setup.kvl"), "new");
    const QFileInfo target(dir.file("setup.kvl"));
    EXPECT_FALSE(target.isSymLink());
    EXPECT_TRUE(target.isFile());
    EXPECT_EQ(Bytes(dir.file("setup.kvl")), "new");
    EXPECT_EQ(Bytes(victim), "outside bytes");
}

TEST(WriteFileAtomically, ExistingFileKeepsItsPermissionBits) {
    test::TempProgramDir dir;
    for (const mode_t mode : {0600, 0640, 0604, 0755, 0700}) {
        SCOPED_TRACE(mode);
        const QString path = dir.file("f.kvl");
        dir.write("f.kvl", "old");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        WriteFileAtomically(path, "new");
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(Bytes(path), "new");
    }
}

TEST(WriteFileAtomically, FolderAtTheTargetIsAnErrorNamingIt) {
    test::TempProgramDir dir;
    dir.write("start.kvl/inside.txt", "keep");
    const QString message = ErrorOf([&] { WriteFileAtomically(dir.file("start.kvl"), "new"); });
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dir.file("start.kvl")))) << message.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file("start.kvl")).isDir());
    EXPECT_EQ(dir.read("start.kvl/inside.txt"), "keep");
    EXPECT_TRUE(Temporaries(dir.path()).isEmpty()) << Temporaries(dir.path()).join(", ").toStdString();
}

TEST(WriteFileAtomically, LongNonLatinFileNameStillWrites) {
    // 126 Cyrillic letters and a dot: 253 bytes, a name every Linux file
    // system takes; the temporary name beside it must fit as well.
    test::TempProgramDir dir;
    const QString name = QString(125, QChar(0x0436)) + QString::fromUtf8("ж.");
    ASSERT_EQ(QFile::encodeName(name).size(), 253);
    WriteFileAtomically(dir.file(name), "text");
    EXPECT_EQ(dir.read(name), "text");
    WriteFileAtomically(dir.file(name), "again");
    EXPECT_EQ(dir.read(name), "again");
    EXPECT_EQ(Names(dir.path()), QStringList{name});
}

// What a replacing write hands back is exactly the file it took out of
// place: nothing when there was none, the old bytes otherwise, a link as a
// link (never read through); gone once dropped, or kept under a name.
TEST(ReplaceFileAtomically, HandsBackWhatItReplacedAndNothingElse) {
    test::TempProgramDir dir;
    QTemporaryDir outside;
    const QString path = dir.file("start.kvl");
    {
        const DisplacedFile none = ReplaceFileAtomically(path, "first");
        EXPECT_FALSE(none.exists());
    }
    EXPECT_EQ(Bytes(path), "first");
    {
        const DisplacedFile old = ReplaceFileAtomically(path, "second");
        ASSERT_TRUE(old.exists());
        EXPECT_EQ(old.bytes(1024), std::optional<QByteArray>("first"));
        EXPECT_EQ(old.bytes(3), std::nullopt);  // over the limit
        EXPECT_EQ(Bytes(path), "second");
    }
    EXPECT_EQ(Temporaries(dir.path()), QStringList());
    {
        DisplacedFile old = ReplaceFileAtomically(path, "third");
        old.keepAs(dir.file("kept.kvl"));
        EXPECT_FALSE(old.exists());
    }
    EXPECT_EQ(Bytes(dir.file("kept.kvl")), "second");

    const QString victim = outside.path() + "/victim.txt";
    ASSERT_TRUE(test::WriteRaw(victim, "outside bytes"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(victim, path));
    {
        const DisplacedFile link = ReplaceFileAtomically(path, "fourth");
        ASSERT_TRUE(link.exists());
        EXPECT_TRUE(QFileInfo(link.path()).isSymLink());
        EXPECT_EQ(link.bytes(1024), std::nullopt);
    }
    EXPECT_EQ(Bytes(path), "fourth");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(Bytes(victim), "outside bytes");
    EXPECT_EQ(Temporaries(dir.path()), QStringList());
}

TEST(ReadWholeFile, FifoOrFolderIsAnErrorNamingItAtOnce) {
    test::TempProgramDir dir;
    ASSERT_TRUE(test::MakeFifo(dir.file("fifo.kvl")));
    QDir().mkpath(dir.file("folder.kvl"));
    const std::pair<const char*, std::function<void(const QString&)>> readers[] = {
        {"ReadWholeFile", [](const QString& p) { ReadWholeFile(p); }},
        {"ReadLineFile", [](const QString& p) { ReadLineFile(p); }},
    };
    for (const char* name : {"fifo.kvl", "folder.kvl"}) {
        for (const auto& [reader, read] : readers) {
            SCOPED_TRACE(std::string(reader) + " of " + name);
            const QString path = dir.file(name);
            const std::optional<QString> message = test::RunAtOnce<QString>(
                [&, read = read] { return ErrorOf([&] { read(path); }); }, dir.file("fifo.kvl"));
            ASSERT_TRUE(message.has_value()) << "the read did not end within 5 s";
            EXPECT_TRUE(message->contains(QDir::toNativeSeparators(path))) << message->toStdString();
        }
    }
}

TEST(RemoveStaleTemporaries, OnlyOldTemporariesOfOursGoInTheDataFolderBaseAndNoteFolders) {
    test::TempProgramDir dir;
    QTemporaryDir outside;
    const QString note = "base/0123456789abcdef0123456789abcdef/";
    const QString linkedNote = "base/fedcba9876543210fedcba9876543210";
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    const QStringList oldFiles = {
        ".test.tre.korvel-tmp-k3j2",              // ours, old: goes
        "base/.x.kvl.korvel-tmp-1",               // ours, old: goes
        note + ".start.kvl.korvel-tmp-abc",       // ours, old: goes
        "test.tre.damaged-20240101-120000",       // kept copies of a damaged catalogue
        "test.ids",
        ".hidden",
        "korvel-tmp-1",                            // not of our naming
        note + "start.kvl.bak",
        note + "start.kvl",
        note + "sub/.deeper.kvl.korvel-tmp-1",     // below a note folder: never looked at
    };
    const QStringList freshFiles = {
        ".test.ids.korvel-tmp-fresh",              // maybe another copy's write in progress
        note + ".setup.kvl.korvel-tmp-fresh",
    };
    for (const QString& f : oldFiles + freshFiles) dir.write(f, "x");
    for (const QString& f : oldFiles) ASSERT_TRUE(test::SetOwnMTime(dir.file(f), old)) << f.toStdString();

    // Links named like temporaries, to old files outside: neither the link
    // nor what it points to is touched, nor a note folder that is a link.
    const QString outsideTemp = outside.path() + "/.victim.korvel-tmp-1";
    ASSERT_TRUE(test::WriteRaw(outsideTemp, "outside"));
    ASSERT_TRUE(test::SetOwnMTime(outsideTemp, old));
    ASSERT_TRUE(QFile::link(outsideTemp, dir.file(".test.ims.korvel-tmp-link")));
    ASSERT_TRUE(test::SetOwnMTime(dir.file(".test.ims.korvel-tmp-link"), old));
    ASSERT_TRUE(QFile::link(outside.path(), dir.file(linkedNote)));

    const QStringList gone = oldFiles.mid(0, 3);
    EXPECT_EQ(RemoveStaleDataTemporaries(3600), gone.size());
    for (const QString& f : gone) EXPECT_FALSE(QFileInfo::exists(dir.file(f))) << f.toStdString();
    for (const QString& f : oldFiles.mid(3) + freshFiles) EXPECT_EQ(dir.read(f), "x") << f.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file(".test.ims.korvel-tmp-link")).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.file(linkedNote)).isSymLink());
    EXPECT_EQ(Bytes(outsideTemp), "outside");

    // A second run finds nothing more.
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), 3600), 0);
    EXPECT_EQ(RemoveStaleDataTemporaries(3600), 0);
}

// The sweep at the exit: asked to stop, it looks into no further note
// folder and leaves what is there as it is.
TEST(RemoveStaleTemporaries, AStoppedSweepLeavesTheNoteFoldersAlone) {
    test::TempProgramDir dir;
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-2 * 3600);
    const QStringList files = {".test.tre.korvel-tmp-1", "0123456789abcdef0123456789abcdef/.start.kvl.korvel-tmp-2"};
    for (const QString& f : files) {
        const QString path = f.contains('/') ? "base/" + f : f;
        dir.write(path, "x");
        ASSERT_TRUE(test::SetOwnMTime(dir.file(path), old));
    }
    const std::atomic<bool> stop{true};
    EXPECT_EQ(RemoveStaleDataTemporaries(3600, &stop), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.file(files[0])));
    EXPECT_EQ(dir.read("base/" + files[1]), "x");
}

}  // namespace
}  // namespace korvel
