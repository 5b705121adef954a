// What belongs to one machine never lives in the data folder, which a sync
// tool or a share gives to several: settings, the search index, the
// recovered notes and the one-copy lock.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "notes/note_recovery.h"
#include "platform/app_dir.h"
#include "platform/instance_lock.h"
#include "search/note_index.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

TEST(PerMachineFiles, LiveOutsideTheDataFolder) {
    test::TempProgramDir dir;
    const QString data = QDir(AppDir()).canonicalPath() + QLatin1Char('/');
    const QStringList paths = {
        SettingsStore::DefaultPath(data + QStringLiteral("korvel")),
        NoteIndex::DefaultFile(data),
        RecoveryFolder(),
        InstanceNamesFor(data).lockFile,
        InstanceNamesFor(data).socket,
    };
    for (const QString& path : paths) {
        ASSERT_FALSE(path.isEmpty());
        const QString absolute = QFileInfo(path).absoluteFilePath();
        EXPECT_FALSE(absolute.startsWith(data)) << absolute.toStdString();
    }
}

}  // namespace
}  // namespace korvel
