// Kept notes are clear text outside the data folder: their folder and files
// are the user's alone, whatever the umask, and ones left open are narrowed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "notes/note_recovery.h"
#include "support/cache_bytes.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

const QString kNote = QString(32, 'a');

int Mode(const QString& path) { return test::ModeOf(path); }
bool Chmod(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

TEST(NoteRecovery, KeptNotesAreTheUsersAloneAndOldOnesAreNarrowed) {
    test::TempProgramDir dir;
    const QString folder = RecoveryFolder();
    QDir(folder).removeRecursively();
    const mode_t umaskBefore = ::umask(022);

    const QString kept = KeepUnsavedNote(kNote, "Top / note", "unsaved words");
    EXPECT_EQ(Mode(folder), 0700);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 2);  // the text and what it belongs to
    for (const QString& name : files) EXPECT_EQ(Mode(folder + name), 0600) << name.toStdString();

    // Left open by an older run: narrowed when the kept notes are looked at,
    // and when one more is kept.
    for (const bool byKeeping : {false, true}) {
        ASSERT_TRUE(Chmod(folder, 0755));
        for (const QString& name : QDir(folder).entryList(QDir::Files)) ASSERT_TRUE(Chmod(folder + name, 0644));
        ASSERT_TRUE(QFile(folder + "left by hand.txt").open(QIODevice::WriteOnly));
        ASSERT_TRUE(Chmod(folder + "left by hand.txt", 0644));
        if (byKeeping)
            KeepUnsavedNote(QString(32, 'b'), "Top / other", "more unsaved words");
        else
            EXPECT_EQ(FindRecoveredNotes().size(), 1);
        EXPECT_EQ(Mode(folder), 0700) << byKeeping;
        for (const QString& name : QDir(folder).entryList(QDir::Files)) EXPECT_EQ(Mode(folder + name), 0600) << name.toStdString();
    }
    EXPECT_EQ(QFile(kept).size(), 13);
    ::umask(umaskBefore);
    QDir(folder).removeRecursively();
}

}  // namespace
}  // namespace korvel
