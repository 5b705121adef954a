/*
 * Checks the JSON settings store, the first-run defaults written through it and the autostart
 * entry, using real files in temporary folders. Most tests put raw JSON in place, open a store on
 * it and compare what the store returns with what is on disk, often through a second store on the
 * same path. A table of unusable disks drives one parameterised test: a case spoils the disk, a
 * snapshot is taken, the program's start is played through, and the snapshot must still match.
 * From the first failure on, that store lives in memory alone, even after the disk is usable
 * again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/autostart.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace korvel {
namespace {

// The members are public because the functions in the case table below reach them through a
// reference to the fixture.
class SettingsStoreTest : public ::testing::Test {
public:
    QTemporaryDir dir;
    // The folders in this path do not exist at first, so a test that writes through the store
    // without writeRaw() also relies on the store to make them.
    QString path() const { return dir.path() + "/Software/Temp/Korvel.json"; }
    // Replaces the file behind the store's back. The file is closed on return, so the bytes are in
    // place before a store looks at them.
    void writeRaw(const QByteArray& json) {
        QDir().mkpath(dir.path() + "/Software/Temp");
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
};

// The name is cut at its first dot, so "my.notes.exe" gives "my". Odd spellings of the program's
// own name become "Korvel", while an all-lowercase "korvel" stays as it is, and so does "korvel2".
TEST(AppTitle, FollowsTheProgramFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Program Files/Korvel.exe", "Korvel"}, {"KORVEL.EXE", "Korvel"}, {"my.notes.exe", "my"},
        {"/usr/local/bin/korvel", "korvel"},     {"korvel2.exe", "korvel2"}, {"/opt/KoRvEl", "Korvel"},
    };
    for (auto [file, title] : cases) EXPECT_EQ(AppTitle(file), title) << file;
    // Programs under different file names keep separate settings files.
    EXPECT_NE(SettingsStore::DefaultPath("Korvel.exe"), SettingsStore::DefaultPath("korvel2.exe"));
    EXPECT_TRUE(SettingsStore::DefaultPath("/x/korvel").endsWith("/Software/Temp/korvel.json"));
}

TEST_F(SettingsStoreTest, ValueKindsFollowTheStoredKind) {
    writeRaw(R"({"S": {"num": 2, "yes": "yes", "digits": "42", "neg": "-7", "big": "99999999999",
                  "frac": 1.5, "text": "abc"}})");
    SettingsStore store(path());
    EXPECT_TRUE(store.ReadBool("S", "num", false));      // number 2 reads as true
    // Asked twice with opposite defaults: getting each one back shows that "yes" is not read as a
    // value at all.
    EXPECT_FALSE(store.ReadBool("S", "yes", false));     // "yes" gives the default
    EXPECT_TRUE(store.ReadBool("S", "yes", true));
    EXPECT_EQ(store.ReadInteger("S", "digits", 0), 42);
    EXPECT_EQ(store.ReadInteger("S", "neg", 0), -7);
    // 99999999999 is above 2147483647, the largest 32-bit integer, so the default comes back
    // rather than a cut-off number.
    EXPECT_EQ(store.ReadInteger("S", "big", 5), 5);      // not a 32-bit integer
    EXPECT_EQ(store.ReadInteger("S", "frac", 5), 5);
    EXPECT_EQ(store.ReadInteger("S", "text", 9), 9);
    EXPECT_EQ(store.ReadInteger("S", "missing", 9), 9);
    EXPECT_EQ(store.ReadString("S", "missing", "d"), "d");
    EXPECT_EQ(store.ReadString("S", "text", "d"), "abc");

    // An integer written over a text value goes into that text value.
    store.WriteInteger("S", "digits", 77);
    // A new key takes its kind from the call: an integer is stored as a JSON number, a bool as the
    // text "1". The raw bytes are checked below because reading through the store would hide the
    // difference.
    store.WriteInteger("S", "fresh", 5);
    store.WriteBool("S", "flag", true);
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray json = f.readAll();
    EXPECT_TRUE(json.contains(R"("digits": "77")")) << json.constData();
    EXPECT_TRUE(json.contains(R"("fresh": 5)")) << json.constData();
    EXPECT_TRUE(json.contains(R"("flag": "1")")) << json.constData();
    // A fresh store on the same file sees the same values.
    SettingsStore again(path());
    EXPECT_EQ(again.ReadInteger("S", "digits", 0), 77);
    EXPECT_TRUE(again.ReadBool("S", "flag", false));
}

TEST_F(SettingsStoreTest, ChangesByAnotherToolAreSeen) {
    SettingsStore store(path());
    store.WriteInteger("S", "a", 1);
    EXPECT_EQ(store.ReadInteger("S", "a", 0), 1);
    // The same store object is asked again without being reopened, so a read has to notice that
    // the file has changed.
    writeRaw(R"({"S": {"a": 12345}})");
    EXPECT_EQ(store.ReadInteger("S", "a", 0), 12345);
}

TEST_F(SettingsStoreTest, BrokenFileIsKeptAndStoreStartsEmpty) {
    writeRaw("{ this is not json");
    SettingsStore store(path());
    EXPECT_FALSE(store.SectionExists("KORVEL"));
    EXPECT_FALSE(store.recoveryMessage().isEmpty());
    // The damaged file is copied beside the original under a name of its own, and the copy must
    // hold the same bytes, so nothing the user had is lost when the next write makes a new file.
    const QStringList kept = QDir(dir.path() + "/Software/Temp").entryList({"Korvel.json.broken-*"});
    ASSERT_EQ(kept.size(), 1);
    QFile f(dir.path() + "/Software/Temp/" + kept.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{ this is not json"));
    store.WriteInteger("KORVEL", "Lang", 1033);
    EXPECT_EQ(SettingsStore(path()).ReadInteger("KORVEL", "Lang", 0), 1033);
}

// A file that is JSON but not sections of values is damaged too, and the
// message names why in the program's language.
TEST_F(SettingsStoreTest, JsonWithoutSectionsIsDamagedWithTheReasonTold) {
    // In the second case the KORVEL section is sound, yet one entry that is not a section makes
    // the whole file count as damaged, and KORVEL is not found either.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[1, 2]", "в файле нет разделов"},
        {R"({"KORVEL": {"Lang": 1033}, "Odd": 5})", "раздел \"Odd\" не является разделом"},
    };
    for (const auto& c : cases) {
        writeRaw(c.text);
        SettingsStore store(path());
        EXPECT_FALSE(store.SectionExists("KORVEL")) << c.text;
        EXPECT_TRUE(store.recoveryMessage().contains(QString::fromUtf8(c.reason))) << store.recoveryMessage().toStdString();
    }
}

TEST_F(SettingsStoreTest, FirstRunWritesEveryKeyOnceAndLangTwice) {
    SettingsStore store(path());
    QStringList written;
    // Called with section and key for a write, which lets the test compare the exact order and not
    // just the final values.
    store.onWrite = [&](const QString& section, const QString& key) { written << section + "/" + key; };
    const QString autostart = dir.path() + "/autostart";
    ASSERT_TRUE(settings::WriteFirstRunDefaults(store, "/opt/my apps/korvel", autostart));

    // Lang stands here twice, once after Aindex and once after FastPA. The comparison is exact, so
    // a key added to the defaults or moved among them has to be changed here as well.
    const QStringList expected{"TreeColorF", "TreeColor", "NoteColorF", "NoteColor", "NoteFSize", "TreeFSize",
                               "FRTF", "FontsReg", "Aindex", "Lang", "Tree_font", "Note_font", "Arun", "LlastZ",
                               "ChangeUP", "FastPA", "Lang", "FastKey1", "FastK1", "FastKey2", "FastK2",
                               "FastKey3", "FastK3", "FastKey4", "FastK4"};
    QStringList expectedFull;
    for (const QString& k : expected) expectedFull << "KORVEL/" + k;
    EXPECT_EQ(written, expectedFull);
    EXPECT_EQ(store.ReadInteger("KORVEL", "TreeColorF", -1), settings::kFirstRunFontColour);
    EXPECT_EQ(store.ReadString("KORVEL", "FastKey3", ""), QString::fromUtf8("Быстрый доступ3"));
    // No password entry is written on the first run: the default passed in comes back.
    EXPECT_EQ(store.ReadString("KORVEL", "CodecPassword", "none"), "none");
    EXPECT_TRUE(Autostart(autostart).isSet());

    // A second start finds the section and writes nothing.
    written.clear();
    // Another program path changes nothing, since the existing section alone decides.
    EXPECT_FALSE(settings::WriteFirstRunDefaults(store, "/opt/korvel", autostart));
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(SettingsStoreTest, AnyValueInTheSectionSkipsTheFirstRun) {
    SettingsStore store(path());
    // One value of any name is enough to make the section exist. The defaults are then skipped as
    // a whole, not filled in around it, and no autostart entry is made.
    store.WriteString("KORVEL", "Unrelated", "x");
    EXPECT_FALSE(settings::WriteFirstRunDefaults(store, "/opt/korvel", dir.path() + "/autostart"));
    EXPECT_EQ(store.ReadInteger("KORVEL", "TreeColorF", -1), -1);
    EXPECT_FALSE(Autostart(dir.path() + "/autostart").isSet());
}

// Everything under a folder, as lstat sees it: kind, mode, size, inode,
// modification time and the bytes of files, so a file replaced or rewritten
// with the same text still shows. Folders' own times are left out: a failed
// save may make and remove its temporary file there.
QString Snapshot(const QString& path) {
    // lstat describes a link itself and does not follow it. A path that is not there gives a text
    // as well, so something that appears or vanishes changes the snapshot.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "missing\n";
    QString text = QString("mode %1 ").arg(st.st_mode, 0, 8);
    if (S_ISDIR(st.st_mode)) {
        text += "folder\n";
        // Sorting by name makes two snapshots comparable. Hidden and System bring in dot files and
        // FIFOs, so a temporary file left behind would show up.
        const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& name : names) text += name + ": " + Snapshot(path + "/" + name);
        return text;
    }
    text += QString("size %1 inode %2 mtime %3.%4 ").arg(st.st_size).arg(st.st_ino).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
    // Anything that is not a regular file stops here unopened: opening a FIFO to read would wait
    // for a writer.
    if (!S_ISREG(st.st_mode)) return text + "not a file\n";
    QFile file(path);
    // Hex keeps arbitrary bytes printable on one line. A file that may not be read gives a fixed
    // word, the same before and after.
    return text + (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString("unreadable")) + "\n";
}

QString SystemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Declared ahead because the two types need each other: a case holds functions that take the
// fixture, and the fixture takes the case as its parameter.
class UnusableSettingsTest;

// One way for the settings to be unusable. The test runs make before the store is opened and clear
// near the end, and skips the case where its need cannot be met.
struct UnusableCase {
    const char* name;
    enum { Anyone, NotRoot, SmallDisk } needs;
    std::function<void(UnusableSettingsTest&)> make;   // puts the disk in the state
    std::function<void(UnusableSettingsTest&)> clear;  // then clears the way again
    bool toldAtLoad;  // told by recoveryMessage() rather than by the first write
    QString reason;   // the cause, as the message must give it
};
// GoogleTest finds this by its name and prints the case's name in messages instead of the raw
// bytes of the struct.
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class UnusableSettingsTest : public SettingsStoreTest, public ::testing::WithParamInterface<UnusableCase> {
public:
    ~UnusableSettingsTest() override {
        // This destructor runs before the base class removes the temporary folder, so the disk is
        // gone from it by then. MNT_DETACH takes the mount away even if something in it is still
        // open.
        if (!mountPoint_.isEmpty()) ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    }
    QString folder() const { return dir.path() + "/Software/Temp"; }

    // A 64 KiB tmpfs as the settings folder: one that can be filled or made
    // read-only, which holds even for root.
    bool mountSmallDisk(QString* why) {
        // The mount point has to exist before mount() is called.
        QDir().mkpath(folder());
        if (::mount("tmpfs", QFile::encodeName(folder()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            *why = SystemText(errno);
            return false;
        }
        // Set after the mount has succeeded, so the destructor does not try to unmount a folder
        // where nothing was mounted.
        mountPoint_ = folder();
        return true;
    }
    void remount(bool readOnly) {
        // A remount sets the flags anew, so those of the first mount are given again and read-only
        // is the one thing that changes.
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (readOnly ? MS_RDONLY : 0);
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(folder()).constData(), "tmpfs", flags, "size=64k"), 0)
            << std::strerror(errno);
    }
    void fillDisk() {
        const int fd = ::open(QFile::encodeName(folder() + "/filler").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const QByteArray block(4096, 'x');
        // A short write still counts as progress, so the loop runs until nothing more fits. At
        // 4096 bytes a block, 64 KiB hold sixteen at most, and fewer with the settings file
        // already there.
        while (::write(fd, block.constData(), block.size()) > 0) {
        }
        // Kept before close(), which may change errno. The check for ENOSPC then tells a full disk
        // from any other failure.
        const int err = errno;
        ::close(fd);
        ASSERT_EQ(err, ENOSPC);
    }

private:
    QString mountPoint_;
};

// Sound JSON without a KORVEL section: it loads with no complaint and the first run goes ahead, so
// the trouble comes up at the first write.
const QByteArray kOtherSettings = R"({"Other": {"x": 1}})";

// Where toldAtLoad is true, the thing at the path cannot be read as settings. Where it is false,
// loading succeeds or finds no file, and the first write fails.
const UnusableCase kUnusableCases[] = {
    {"FolderInPlaceOfTheFile", UnusableCase::Anyone,
     [](UnusableSettingsTest& t) {
         // The file inside makes the folder non-empty, and the snapshot covers its bytes, so
         // removing or replacing the folder would be noticed.
         QDir().mkpath(t.path());
         QFile inside(t.path() + "/inside.txt");
         ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
         inside.write("keep me");
     },
     [](UnusableSettingsTest& t) { QDir(t.path()).removeRecursively(); }, true, "папка"},
    {"FifoInPlaceOfTheFile", UnusableCase::Anyone,
     [](UnusableSettingsTest& t) {
         QDir().mkpath(t.folder());
         // Opening a FIFO for reading blocks until a writer comes, so the store has to recognise
         // its kind or the start would hang.
         ASSERT_EQ(::mkfifo(QFile::encodeName(t.path()).constData(), 0600), 0) << std::strerror(errno);
     },
     [](UnusableSettingsTest& t) { QFile::remove(t.path()); }, true, "FIFO"},
    {"FileWithoutReadPermission", UnusableCase::NotRoot,
     [](UnusableSettingsTest& t) {
         t.writeRaw(R"({"KORVEL": {"Lang": 1049}})");
         // An empty set takes away every permission bit, so even the owner gets EACCES on opening
         // the file.
         ASSERT_TRUE(QFile::setPermissions(t.path(), {}));
     },
     [](UnusableSettingsTest& t) { QFile::setPermissions(t.path(), QFile::ReadOwner | QFile::WriteOwner); }, true,
     SystemText(EACCES)},
    {"FileInPlaceOfTheConfigFolder", UnusableCase::Anyone,
     [](UnusableSettingsTest& t) {
         // A plain file named Software means the Temp folder below it cannot be made. While
         // loading, this looks the same as having no settings yet.
         QFile blocker(t.dir.path() + "/Software");
         ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         blocker.write("not a folder");
     },
     [](UnusableSettingsTest& t) { QFile::remove(t.dir.path() + "/Software"); }, false, "находится файл"},
    {"FullDisk", UnusableCase::SmallDisk,
     [](UnusableSettingsTest& t) {
         // The settings file is written first, while there is still room for it; the filler then
         // takes the rest.
         t.writeRaw(kOtherSettings);
         t.fillDisk();
     },
     [](UnusableSettingsTest& t) { QFile::remove(t.folder() + "/filler"); }, false, "диск заполнен"},
    {"ReadOnlyConfigFolder", UnusableCase::SmallDisk,
     [](UnusableSettingsTest& t) {
         t.writeRaw(kOtherSettings);
         t.remount(true);
     },
     [](UnusableSettingsTest& t) { t.remount(false); }, false, "доступ запрещён"},
    {"DamagedFileThatCannotBeCopied", UnusableCase::SmallDisk,
     [](UnusableSettingsTest& t) {
         // Two troubles at once: the text is damaged, and the read-only disk has no way to take
         // the copy that would normally be kept.
         t.writeRaw("{ this is not json");
         t.remount(true);
     },
     [](UnusableSettingsTest& t) { t.remount(false); }, true, "копию"},
};

TEST_P(UnusableSettingsTest, StartGoesOnWithOneMessageAndTheDiskUntouched) {
    const UnusableCase& c = GetParam();
    if (c.needs == UnusableCase::NotRoot && ::geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its permission bits; this case needs an ordinary user";
    QString why;
    if (c.needs == UnusableCase::SmallDisk && !mountSmallDisk(&why))
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << why.toStdString() << "); this case needs root";
    c.make(*this);
    // An ASSERT inside make ends that function and not the test, so its failure is picked up here
    // before the state is relied on.
    ASSERT_FALSE(HasFatalFailure());
    // Taken after the disk is spoiled and before the store opens it, so whatever the store does
    // from its constructor on is covered.
    const QString before = Snapshot(dir.path());
    // A folder of its own, outside the snapshot: an autostart entry made there does not count as a
    // change to the settings disk.
    QTemporaryDir autostart;

    SettingsStore store(path());
    QStringList messages;
    try {
        // Bad news can come in two ways, as an Error thrown by a write or as a recoveryMessage()
        // left by the loading. Both are gathered, and together they must make exactly one message.
        settings::WriteFirstRunDefaults(store, "/opt/korvel", autostart.path());
    } catch (const Error& e) {
        messages << e.message();
    }
    if (!store.recoveryMessage().isEmpty()) messages << store.recoveryMessage();
    ASSERT_EQ(messages.size(), 1) << messages.join("\n---\n").toStdString();
    const QString& message = messages.first();
    EXPECT_EQ(!store.recoveryMessage().isEmpty(), c.toldAtLoad) << message.toStdString();
    EXPECT_TRUE(message.contains(path())) << message.toStdString();
    EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
    EXPECT_TRUE(message.contains("только в памяти")) << message.toStdString();
    EXPECT_TRUE(store.memoryOnly());

    // The run goes on with every value in memory, and without another word.
    EXPECT_EQ(store.ReadInteger("KORVEL", "TreeColorF", -1), settings::kFirstRunFontColour);
    // FastKey4 comes near the end of the defaults, so the failed write at the beginning must not
    // have cut the rest short.
    EXPECT_EQ(store.ReadString("KORVEL", "FastKey4", ""), QString::fromUtf8("Быстрый доступ4"));
    // The failure has been told once; later writes change the memory and stay quiet.
    EXPECT_NO_THROW(store.WriteInteger("KORVEL", "Lang", 1049));
    EXPECT_EQ(store.ReadInteger("KORVEL", "Lang", -1), 1049);
    EXPECT_EQ(Snapshot(dir.path()), before);

    // The start itself shows that one message, and a second start is the same.
    SettingsStore next(path());
    // A new store on the same path starts from nothing, so it meets the same trouble and must word
    // it the same way.
    EXPECT_EQ(settings::PrepareAtStart(next, "/opt/korvel", autostart.path()), message);
    EXPECT_EQ(Snapshot(dir.path()), before);

    // Told that nothing is saved, the user finds nothing written later in the
    // run either, even once the way is clear.
    c.clear(*this);
    ASSERT_FALSE(HasFatalFailure());
    // Clearing the way changes the disk itself, so a new snapshot is needed to compare against.
    const QString cleared = Snapshot(dir.path());
    EXPECT_NO_THROW(store.WriteInteger("KORVEL", "Lang", 1050));
    EXPECT_EQ(store.ReadInteger("KORVEL", "Lang", -1), 1050);
    EXPECT_EQ(Snapshot(dir.path()), cleared);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Settings, UnusableSettingsTest, ::testing::ValuesIn(kUnusableCases),
                         [](const ::testing::TestParamInfo<UnusableCase>& info) { return std::string(info.param.name); });

// A file that stops being readable in the middle of the run: the values in
// memory stay, and the next write says once that nothing is saved any more.
TEST_F(SettingsStoreTest, FileUnreadableLaterIsToldByTheNextWrite) {
    writeRaw(R"({"KORVEL": {"Lang": 1049}})");
    SettingsStore store(path());
    EXPECT_EQ(store.ReadInteger("KORVEL", "Lang", -1), 1049);
    ASSERT_TRUE(QFile::remove(path()));
    // A folder now stands where the file was, so the path can be neither read nor replaced as a
    // file.
    ASSERT_TRUE(QDir().mkpath(path()));

    EXPECT_EQ(store.ReadInteger("KORVEL", "Lang", -1), 1049);
    QString message;
    try {
        store.WriteInteger("KORVEL", "Aindex", 3);
    } catch (const Error& e) {
        message = e.message();
    }
    EXPECT_TRUE(message.contains(path()) && message.contains("папка")) << message.toStdString();
    EXPECT_TRUE(store.memoryOnly());
    // The loading went well, so nothing is reported there; this failure is told by the exception
    // alone.
    EXPECT_TRUE(store.recoveryMessage().isEmpty());
    EXPECT_NO_THROW(store.WriteInteger("KORVEL", "Aindex", 4));
    EXPECT_EQ(store.ReadInteger("KORVEL", "Aindex", -1), 4);
    EXPECT_EQ(store.ReadInteger("KORVEL", "Lang", -1), 1049);
    EXPECT_TRUE(QFileInfo(path()).isDir());
    // The folder in the way stays empty: the failed write leaves no temporary file in it.
    EXPECT_TRUE(QDir(path()).isEmpty());
}

TEST(Autostart, ExecLineQuotesPathsSafely) {
    EXPECT_EQ(Autostart::ExecLine("/opt/korvel/korvel"), R"("/opt/korvel/korvel")");
    EXPECT_EQ(Autostart::ExecLine("/home/a b/korvel"), R"("/home/a b/korvel")");
    // Two layers of escaping add up. Inside the quotes, a quote, dollar sign, backquote or
    // backslash gets a backslash before it, and then the backslashes are doubled for the entry
    // file. A quote thus has two before it, and one backslash becomes four. A percent sign is
    // doubled because a single one starts a field code.
    EXPECT_EQ(Autostart::ExecLine(R"(/x/"q"$`\%/k)"), R"("/x/\\"q\\"\\$\\`\\\\%%/k")");
}

TEST(Autostart, SetAndClear) {
    QTemporaryDir dir;
    Autostart entry(dir.path() + "/autostart");
    // The autostart folder does not exist yet, so Set() has to make it as well as the entry.
    entry.Set("/home/a b/korvel");
    QFile f(entry.entryPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("Exec=\"/home/a b/korvel\"\n"));
    EXPECT_TRUE(text.contains("Name=Korvel\n"));
    entry.Clear();
    EXPECT_FALSE(entry.isSet());
}

}  // namespace
}  // namespace korvel
