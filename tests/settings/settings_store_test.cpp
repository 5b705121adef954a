#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/autostart.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace korvel {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + "/Software/Temp/Korvel.json"; }
    void writeRaw(const QByteArray& json) {
        QDir().mkpath(dir.path() + "/Software/Temp");
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
};

TEST(AppTitle, FollowsTheProgramFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:/Program Files/Korvel.exe", "Korvel"}, {"KORVEL.EXE", "Korvel"}, {"my.notes.exe", "my"},
        {"/usr/local/bin/korvel", "korvel"},     {"korvel2.exe", "korvel2"}, {"/opt/KoRvEl", "Korvel"},
    };
    for (auto [file, title] : cases) EXPECT_EQ(AppTitle(file), title) << file;
    EXPECT_NE(SettingsStore::DefaultPath("Korvel.exe"), SettingsStore::DefaultPath("korvel2.exe"));
    EXPECT_TRUE(SettingsStore::DefaultPath("/x/korvel").endsWith("/Software/Temp/korvel.json"));
}

TEST_F(SettingsStoreTest, ValueKindsFollowTheStoredKind) {
    writeRaw(R"({"S": {"num": 2, "yes": "yes", "digits": "42", "neg": "-7", "big": "99999999999",
                  "frac": 1.5, "text": "abc"}})");
    SettingsStore store(path());
    EXPECT_TRUE(store.ReadBool("S", "num", false));      // number 2 reads as true
    EXPECT_FALSE(store.ReadBool("S", "yes", false));     // "yes" gives the default
    EXPECT_TRUE(store.ReadBool("S", "yes", true));
    EXPECT_EQ(store.ReadInteger("S", "digits", 0), 42);
    EXPECT_EQ(store.ReadInteger("S", "neg", 0), -7);
    EXPECT_EQ(store.ReadInteger("S", "big", 5), 5);      // not a 32-bit integer
    EXPECT_EQ(store.ReadInteger("S", "frac", 5), 5);
    EXPECT_EQ(store.ReadInteger("S", "text", 9), 9);
    EXPECT_EQ(store.ReadInteger("S", "missing", 9), 9);
    EXPECT_EQ(store.ReadString("S", "missing", "d"), "d");
    EXPECT_EQ(store.ReadString("S", "text", "d"), "abc");

    // An integer written over a text value goes into that text value.
    store.WriteInteger("S", "digits", 77);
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
    writeRaw(R"({"S": {"a": 12345}})");
    EXPECT_EQ(store.ReadInteger("S", "a", 0), 12345);
}

TEST_F(SettingsStoreTest, BrokenFileIsKeptAndStoreStartsEmpty) {
    writeRaw("{ this is not json");
    SettingsStore store(path());
    EXPECT_FALSE(store.SectionExists("KORVEL"));
    EXPECT_FALSE(store.recoveryMessage().isEmpty());
    const QStringList kept = QDir(dir.path() + "/Software/Temp").entryList({"Korvel.json.broken-*"});
    ASSERT_EQ(kept.size(), 1);
    QFile f(dir.path() + "/Software/Temp/" + kept.first());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("{ this is not json"));
    store.WriteInteger("KORVEL", "Lang", 1033);
    EXPECT_EQ(SettingsStore(path()).ReadInteger("KORVEL", "Lang", 0), 1033);
}

TEST_F(SettingsStoreTest, FirstRunWritesEveryKeyOnceAndLangTwice) {
    SettingsStore store(path());
    QStringList written;
    store.onWrite = [&](const QString& section, const QString& key) { written << section + "/" + key; };
    const QString autostart = dir.path() + "/autostart";
    ASSERT_TRUE(settings::WriteFirstRunDefaults(store, "/opt/my apps/korvel", autostart));

    const QStringList expected{"TreeColorF", "TreeColor", "NoteColorF", "NoteColor", "NoteFSize", "TreeFSize",
                               "FRTF", "FontsReg", "Aindex", "Lang", "Tree_font", "Note_font", "Arun", "LlastZ",
                               "ChangeUP", "FastPA", "Lang", "FastKey1", "FastK1", "FastKey2", "FastK2",
                               "FastKey3", "FastK3", "FastKey4", "FastK4"};
    QStringList expectedFull;
    for (const QString& k : expected) expectedFull << "KORVEL/" + k;
    EXPECT_EQ(written, expectedFull);
    EXPECT_EQ(store.ReadString("KORVEL", "FastKey3", ""), QString::fromUtf8("Быстрый доступ3"));
    EXPECT_EQ(store.ReadString("KORVEL", "CodecPassword", "none"), "none");
    EXPECT_TRUE(Autostart(autostart).isSet());

    // A second start finds the section and writes nothing.
    written.clear();
    EXPECT_FALSE(settings::WriteFirstRunDefaults(store, "/opt/korvel", autostart));
    EXPECT_TRUE(written.isEmpty());
}

TEST_F(SettingsStoreTest, AnyValueInTheSectionSkipsTheFirstRun) {
    SettingsStore store(path());
    store.WriteString("KORVEL", "Unrelated", "x");
    EXPECT_FALSE(settings::WriteFirstRunDefaults(store, "/opt/korvel", dir.path() + "/autostart"));
    EXPECT_EQ(store.ReadInteger("KORVEL", "TreeColorF", settings::kTreeColorFDefault), 2280959);
    EXPECT_FALSE(Autostart(dir.path() + "/autostart").isSet());
}

TEST(Autostart, ExecLineQuotesPathsSafely) {
    EXPECT_EQ(Autostart::ExecLine("/opt/korvel/korvel"), R"("/opt/korvel/korvel")");
    EXPECT_EQ(Autostart::ExecLine("/home/a b/korvel"), R"("/home/a b/korvel")");
    EXPECT_EQ(Autostart::ExecLine(R"(/x/"q"$`\%/k)"), R"("/x/\\"q\\"\\$\\`\\\\%%/k")");
}

TEST(Autostart, SetAndClear) {
    QTemporaryDir dir;
    Autostart entry(dir.path() + "/autostart");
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
