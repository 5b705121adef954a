// The window's keeper of the catalogue files: something in the place of
// the save record (a folder, a FIFO) is reported once, moved aside, and
// neither the load nor the saves after it are held up.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "workspace/program_state.h"
#include "app/recording_dialogs.h"
#include "workspace/catalogue_keeper.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "support/fifo.h"
#include "support/file_state.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

// One entry for each node, such as "Top@<depth> <note id> 4", in the order forEach visits them.
// Equal lists therefore mean the same captions, depths, notes, icons and order.
QStringList Describe(const CatalogueTree& tree) {
    QStringList out;
    tree.forEach([&](const CatalogueNode& n) { out << QStringLiteral("%1@%2 %3 %4").arg(n.caption).arg(n.depth()).arg(n.noteId).arg(n.icon); });
    return out;
}

TEST(CatalogueKeeper, ASaveRecordThatIsNoFileIsReportedOnceAndTheCatalogueGoesOn) {
    const std::pair<const char*, std::function<bool(const QString&)>> cases[] = {
        {"a folder", [](const QString& p) { return QDir().mkpath(p); }},
        {"a FIFO", [](const QString& p) { return test::MakeFifo(p); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        test::TempProgramDir dir;
        test::RecordingDialogs dialogs;
        const CatalogueFiles files = CatalogueFiles::In(dir.path());
        CatalogueTree seed;
        CatalogueNode* top = seed.append(seed.root(), "Top", 4, "0123456789abcdef0123456789abcdef");
        seed.append(*top, "Child", 7, "00000000000000000000000000000001");
        // The files are saved before the obstacle is made, so the catalogue on disk is complete
        // and only the record's place is taken.
        SaveCatalogue(seed, files);
        ASSERT_TRUE(make(files.pending));

        // A second, empty tree, so whatever it holds after Load() came from the files.
        CatalogueTree tree;
        CatalogueModel model(tree);
        ProgramState state;
        CatalogueKeeper keeper(model, state);
        keeper.Load();
        EXPECT_EQ(Describe(tree), Describe(seed));
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_TRUE(dialogs.shown[0].startsWith("error: ")) << dialogs.shown[0].toStdString();
        EXPECT_TRUE(dialogs.shown[0].contains(QDir::toNativeSeparators(files.pending) + "\"")) << dialogs.shown[0].toStdString();
        // The obstacle must not leave the keeper barred from replacing the files, as the save
        // below depends on it.
        EXPECT_TRUE(keeper.mayReplaceFiles());
        EXPECT_FALSE(QFileInfo::exists(files.pending));
        // QDir::System is needed for the FIFO, which AllEntries alone does not list. One match
        // means it was renamed, not deleted.
        EXPECT_EQ(QDir(dir.path()).entryList({"test.commit.damaged-*"}, QDir::AllEntries | QDir::System).size(), 1);

        // A save goes through at once, and nothing more is said.
        model.appendNode(tree.root(), "Added", 2, "00000000000000000000000000000002");
        keeper.Save(CatalogueKeeper::SaveMode::Deferred);
        const QStringList saved = Describe(tree);
        // Top, Child and Added.
        EXPECT_EQ(saved.size(), 3);
        // Reading the files back shows that the deferred save has already reached the disk.
        EXPECT_TRUE(keeper.Reload());
        EXPECT_EQ(Describe(tree), saved);
        // Still the one message from Load(): neither the save nor the reload added another.
        EXPECT_EQ(dialogs.shown.size(), 1) << dialogs.shown.join('\n').toStdString();
    }
}

}  // namespace
}  // namespace korvel
