#pragma once
// The reminders on the home panel: the owner-drawn list of coming events
// (sListBox1) with its context menu (PopupMenu4), the two counters, the
// alerts (tray balloon, then the service's sound) and the reminder editor's
// two openers. The passes themselves are the reminder service's.
#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QListWidget;
class QMenu;
class QSystemTrayIcon;
class QTextEdit;
class QToolButton;
class QWidget;

namespace korvel {

class CatalogueNavigator;
class NotePanels;
class ReminderEditor;
class ReminderService;
class Workspace;
struct ScanResult;

class ComingEvents : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget* window = nullptr;           // the reminder editor's parent
        QTextEdit* editor = nullptr;         // the note's editor
        QListWidget* upcoming = nullptr;     // sListBox1
        QLabel* notesCount = nullptr;        // sLabel5
        QLabel* remindersCount = nullptr;    // sLabel6
        QToolButton* reminder = nullptr;     // sSpeedButton17
        QSystemTrayIcon* tray = nullptr;
    };
    ComingEvents(Workspace& workspace, CatalogueNavigator& navigator, NotePanels& panels, const Controls& controls,
                 QObject* parent);

    // A click on an entry and "К заметке": the entry's note is opened.
    void GoToEntry(int row);
    // "Отсрочить": the reminder editor for the selected entry's note.
    void PostponeSelected();
    // The alert for a reminder: balloon, then the sound.
    void Alert(const QString& title);

    ReminderEditor& editor() { return *editor_; }
    QMenu& menu() { return *menu_; }

    // Shows the tray balloon (title, text); the tray icon's by default.
    std::function<void(const QString&, const QString&)> showBalloon;

signals:
    // The list and the counters show a finished pass.
    void passApplied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyPass(const ScanResult& result);
    void showMenuAt(const QPoint& viewportPos);

    Workspace& workspace_;
    ReminderService& service_;
    CatalogueNavigator& navigator_;
    Controls ui_;
    QListWidget* list_;
    QMenu* menu_;
    ReminderEditor* editor_;
};

}  // namespace korvel
