// The conflict names of the sync tools, for every kind of file Korvel keeps,
// and names that only look like one.
#include <gtest/gtest.h>

#include "platform/sync_conflict_name.h"

namespace korvel {
namespace {

TEST(SyncConflictName, EachToolsNameGivesTheOriginalBack) {
    struct Case {
        const char* name;
        const char* original;
        const char* tool;
    };
    const Case cases[] = {
        {"start.sync-conflict-20261216-093012-ABCDEF7.kvl", "start.kvl", "Syncthing"},
        {"setup.sync-conflict-20261216-093012-Q2XZ7AA.kvl", "setup.kvl", "Syncthing"},
        {"pic2.jpg.sync-conflict-20261216-093012-ABCDEF7.prt", "pic2.jpg.prt", "Syncthing"},
        {"test.sync-conflict-20261216-093012-ABCDEF7.tre", "test.tre", "Syncthing"},
        {"remind (conflicted copy 2026-12-16 093012).kvl", "remind.kvl", "Nextcloud"},
        {"test (conflicted copy anna 2026-12-16 093012).ids", "test.ids", "Nextcloud"},
        {"pic1 (conflicted copy 2026-12-16 093012).png", "pic1.png", "Nextcloud"},
        {"start_conflict-20261216-093012.kvl", "start.kvl", "ownCloud"},
        {"test_conflict-20261216-093012.ims", "test.ims", "ownCloud"},
        {"start (Anna's conflicted copy 2026-12-16).kvl", "start.kvl", "Dropbox"},
        {"test (Anna's conflicted copy 2026-12-16 (1)).tre", "test.tre", "Dropbox"},
        {"pic3.bmp (Anna's conflicted copy 2026-12-16).prt", "pic3.bmp.prt", "Dropbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = ParseSyncConflictName(QString::fromUtf8(c.name));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->original, QString::fromUtf8(c.original));
        EXPECT_EQ(parsed->tool, QString::fromUtf8(c.tool));
    }
}

TEST(SyncConflictName, NamesThatOnlyLookSimilarAreNotTaken) {
    const char* names[] = {
        "start.kvl",
        "test.tre",
        "Заметка (conflicted copy).kvl",                 // no date and time
        "Notes about conflicted copy 2026-12-16.txt",      // a caption saying so
        "start (conflicted copy 2026-12-16).kvl",         // Nextcloud always gives the time
        "start.sync-conflict-2026-12-16-ABCDEF7.kvl",     // not Syncthing's date
        "start.sync-conflict-20261216-093012-abc.kvl",    // not a device id
        ".sync-conflict-20261216-093012-ABCDEF7.kvl",     // no stem
        "start_conflict-20261216-093012x.kvl",            // the marker runs on
        "start (conflicted copy 2026-12-16 093012) notes.kvl",  // text after the marker
    };
    for (const char* name : names) EXPECT_FALSE(ParseSyncConflictName(QString::fromUtf8(name)).has_value()) << name;
}

}  // namespace
}  // namespace korvel
