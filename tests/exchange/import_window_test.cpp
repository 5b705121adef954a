// "Заметка → Импорт…" in the real main window: a chosen folder comes in as
// one new category at the end of the tree, written to the catalogue files;
// a damaged notebook is refused and changes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/sample_window.h"
#include "catalogue/catalogue_tree.h"
#include "exchange/ui/import_dialog.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

// The ASSERT leaves only this helper, not the test that called it. QFile closes in its destructor,
// so the bytes are on disk when Write returns.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ImportWindowTest : public test::SampleWindow {
protected:
    // Runs the import window from the menu; press clicks the chooser's button.
    void RunImport(MainWindow& window, const char* button) {
        // The handler stays in dialogs.onDialog after RunImport returns, so button, a parameter,
        // is captured by value. Its return value is the dialog's result code; a dialog of an
        // unexpected type is rejected.
        dialogs.onDialog = [&, button](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                files->selectFile(notebook);
                return int(QDialog::Accepted);
            }
            auto* form = qobject_cast<ImportDialog*>(&dialog);
            if (!form) return int(QDialog::Rejected);
            // The spy has to be in place before the click, or a signal emitted during the click
            // would be lost.
            QSignalSpy over(form, &ImportDialog::finishedImport);
            form->findChild<QPushButton*>(button)->click();
            // wait() sees only signals that come after it starts, so an import already finished is
            // recognised by its count; otherwise the full 30 seconds would pass and the check
            // fail.
            EXPECT_TRUE(over.count() > 0 || over.wait(30000));
            return form->result();
        };
        window.findChild<QAction*>("Import1")->trigger();
    }
    QTemporaryDir source;
    QString notebook;
};

TEST_F(ImportWindowTest, AChosenFolderBecomesOneNewCategoryWrittenOnce) {
    Write(source.path() + "/Книга/a.md", "**a**");
    Write(source.path() + "/Книга/Глава/b.txt", "b");
    auto window = Start();
    Workspace& workspace = window->workspace();
    const int before = workspace.tree().count();
    dialogs.folders.push_back(source.path() + "/Книга");
    RunImport(*window, "ImportFolder");
    // Four nodes come in: the folder Книга, its note a, the subfolder Глава and the note b inside
    // it.
    ASSERT_EQ(workspace.tree().count(), before + 4) << dialogs.shown.join('\n').toStdString();
    const CatalogueNode& top = *workspace.tree().root().children.back();
    EXPECT_EQ(top.caption, "Книга");
    ASSERT_EQ(top.children.size(), 2u);
    EXPECT_EQ(top.children[0]->caption, "a");
    EXPECT_EQ(top.children[1]->caption, "Глава");
    // Compared by address: the selected node must be this very object, not one with the same
    // caption.
    EXPECT_EQ(workspace.selectedNode(), &top);
    EXPECT_TRUE(dialogs.shown.contains("info: Импортировано заметок: 4.")) << dialogs.shown.join('\n').toStdString();
    // On disk already: the tree file names it, every note has its folder.
    EXPECT_TRUE(CodePage::ansi().decode(dir.read("test.tre")).contains("\tГлава") ||
                QString::fromUtf8(dir.read("test.tre")).contains("\tГлава"));
    workspace.tree().forEach([&](const CatalogueNode& node) {
        EXPECT_TRUE(QFileInfo::exists(dir.file("base/" + node.noteId + "/setup.kvl"))) << node.caption.toStdString();
    });
}

TEST_F(ImportWindowTest, ADamagedNotebookIsRefusedAndChangesNothing) {
    notebook = source.path() + "/cut.ctd";
    // The text stops with both node and cherrytree still open, so it is not well-formed XML.
    Write(notebook, "<?xml version=\"1.0\"?><cherrytree><node name=\"a\"><rich_text>x</rich_text>");
    auto window = Start();
    // Both snapshots are taken after Start(), so whatever startup writes belongs to the baseline.
    // Hidden entries are listed too, so a leftover hidden folder would show.
    const QByteArray tree = dir.read("test.tre");
    const QStringList folders = QDir(dir.file("base")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    RunImport(*window, "ImportNotebook");
    EXPECT_EQ(window->workspace().tree().count(), 5);
    EXPECT_EQ(dir.read("test.tre"), tree);
    EXPECT_EQ(QDir(dir.file("base")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), folders);
    // An ASSERT, because first() below must not be called on an empty list.
    ASSERT_FALSE(dialogs.shown.filter("error: ").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(dialogs.shown.filter("error: ").first().contains("cut.ctd"));
}

}  // namespace
}  // namespace korvel
