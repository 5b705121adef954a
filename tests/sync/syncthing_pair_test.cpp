// The two-instance Syncthing harness itself: files go both ways, a deletion
// too, and a file both sides changed while the link was paused ends as the
// file and one conflict copy, with both sides' words, on both sides.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "support/file_state.h"
#include "sync/syncthing_pair.h"

namespace korvel {
namespace {

// Every file below a folder by its relative path, with its bytes; the
// engine's own marker folder left out.
QMap<QString, QByteArray> Files(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(root).relativeFilePath(it.next());
        if (!relative.startsWith(QLatin1String(".stfolder"))) files.insert(relative, test::Bytes(it.filePath()));
    }
    return files;
}

void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(test::WriteRaw(path, bytes)) << path.toStdString();
}

TEST(SyncthingPair, FilesGoBothWaysAndAConcurrentChangeKeepsBothSidesAsAConflictCopy) {
    QElapsedTimer clock;
    clock.start();
    QTemporaryDir a, b;
    Write(a.filePath("base/one/start.kvl"), "первая заметка\r\n");
    Write(a.filePath("test.tre"), "Одна\r\n");
    Write(b.filePath("from-b.txt"), "written on b\n");
    Write(b.filePath("empty"), "");

    test::SyncthingPair pair;
    switch (pair.Start(a.path(), b.path())) {
    case test::SyncthingPair::Started::CannotStart: GTEST_SKIP() << pair.output();
    case test::SyncthingPair::Started::Failed: FAIL() << pair.output() << "\n" << pair.logs();
    case test::SyncthingPair::Started::Yes: break;
    }
    ASSERT_TRUE(pair.Settle()) << pair.output() << "\n" << pair.logs();
    const QMap<QString, QByteArray> first{{"base/one/start.kvl", "первая заметка\r\n"},
                                          {"test.tre", "Одна\r\n"},
                                          {"from-b.txt", "written on b\n"},
                                          {"empty", ""}};
    EXPECT_EQ(Files(a.path()), first);
    EXPECT_EQ(Files(b.path()), first);

    // A change on b, a deletion and a new folder on a.
    Write(b.filePath("test.tre"), "Одна\r\nДве\r\n");
    ASSERT_TRUE(QFile::remove(a.filePath("base/one/start.kvl")));
    Write(a.filePath("base/two/start.kvl"), "вторая\r\n");
    ASSERT_TRUE(pair.Settle()) << pair.output() << "\n" << pair.logs();
    const QMap<QString, QByteArray> second{{"base/two/start.kvl", "вторая\r\n"},
                                           {"test.tre", "Одна\r\nДве\r\n"},
                                           {"from-b.txt", "written on b\n"},
                                           {"empty", ""}};
    EXPECT_EQ(Files(a.path()), second);
    EXPECT_EQ(Files(b.path()), second);

    // Both change one file while the folder is paused: after the resume one
    // side's text is the file, the other's a conflict copy beside it.
    ASSERT_TRUE(pair.Pause()) << pair.output();
    Write(a.filePath("base/two/start.kvl"), "вторая, правка на a\r\n");
    Write(b.filePath("base/two/start.kvl"), "вторая, правка на b\r\n");
    ASSERT_TRUE(pair.Resume()) << pair.output();
    ASSERT_TRUE(pair.Settle()) << pair.output() << "\n" << pair.logs();
    const QMap<QString, QByteArray> third = Files(a.path());
    EXPECT_EQ(Files(b.path()), third);
    static const QRegularExpression conflictName(QStringLiteral("^base/two/start\\.sync-conflict-\\d{8}-\\d{6}-[A-Z0-9]{7}\\.kvl$"));
    QStringList conflicts;
    QSet<QByteArray> texts{third.value("base/two/start.kvl")};
    for (auto it = third.cbegin(); it != third.cend(); ++it) {
        if (!conflictName.match(it.key()).hasMatch()) continue;
        conflicts << it.key();
        texts << it.value();
    }
    EXPECT_EQ(conflicts.size(), 1) << conflicts.join(", ").toStdString();
    EXPECT_EQ(texts, (QSet<QByteArray>{"вторая, правка на a\r\n", "вторая, правка на b\r\n"}));
    EXPECT_EQ(third.size(), second.size() + 1);

    EXPECT_TRUE(pair.Stop()) << pair.output();
    std::cout << "syncthing pair: " << clock.elapsed() / 1000 << " s, conflict copy " << conflicts.value(0).toStdString()
              << std::endl;
}

}  // namespace
}  // namespace korvel
