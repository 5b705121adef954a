// The screenshots of the trash, history and backups windows for docs/: the
// program's own run (RunKorvel) on the data folder beside it, each window
// opened from its menu item in turn and the screen saved once it is drawn.
//
//   korvel_window_shots OUTDIR NOTE-INDEX   (scripts/window-shots.sh runs it)
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "app/main_window.h"
#include "app/program_main.h"
#include "workspace/workspace.h"

namespace {

struct Shot {
    const char* action;
    const char* file;
    std::function<void(QDialog&)> prepare;
};

void ShootFrom(QList<Shot> shots, korvel::MainWindow& window, const QString& out) {
    if (shots.isEmpty()) {
        // The data folder is a throwaway one: nothing to write at the end.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    const Shot shot = shots.takeFirst();
    QTimer::singleShot(1200, qApp, [=, &window] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && shot.prepare) shot.prepare(*dialog);
        QTimer::singleShot(900, qApp, [=, &window] {
            QGuiApplication::primaryScreen()->grabWindow(0).save(out + QLatin1Char('/') + QLatin1String(shot.file));
            if (dialog) dialog->reject();
            ShootFrom(shots, window, out);
        });
    });
    window.findChild<QAction*>(QLatin1String(shot.action))->trigger();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 1;
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int noteIndex = QString::fromLocal8Bit(argv[2]).toInt();
    int one = 1;
    return korvel::RunKorvel(one, argv, [=](korvel::MainWindow& window, korvel::Workspace& workspace) {
        QTimer::singleShot(3000, qApp, [=, &window, &workspace] {
            // The start-up notice a machine without sound shows.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
            workspace.SelectByIndex(noteIndex);
            const QList<Shot> shots{
                {"Trash1", "trash.png",
                 [](QDialog& d) {
                     if (auto* list = d.findChild<QTreeWidget*>("TrashList")) list->setCurrentItem(list->topLevelItem(1));
                 }},
                {"History1", "history.png",
                 [](QDialog& d) {
                     if (auto* list = d.findChild<QTreeWidget*>("HistoryList")) list->setCurrentItem(list->topLevelItem(1));
                 }},
                {"Backups1", "backups.png",
                 [](QDialog& d) {
                     auto* tree = d.findChild<QTreeWidget*>("BackupsTree");
                     if (tree && tree->topLevelItem(0) && tree->topLevelItem(0)->child(0))
                         tree->setCurrentItem(tree->topLevelItem(0)->child(0));
                 }},
            };
            ShootFrom(shots, window, out);
        });
    });
}
