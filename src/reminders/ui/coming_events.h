#pragma once
// The reminders on the home panel: the owner-drawn list of coming events
// (sListBox1) with its context menu (PopupMenu4), the two counters, the
// alerts (tray balloon, then the service's sound) and the reminder editor's
// two openers. The passes themselves are the reminder service's.
#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QLabel;
class QListWidget;
class QMenu;
class QSystemTrayIcon;
class QTextEdit;
class QTimer;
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

    // A click on an entry: its note is opened.
    void GoToEntry(int row);
    // "К заметке": the note is opened; nothing for an empty NoteId.
    void GoToNote(const QString& noteId);
    // "Отсрочить": the reminder editor for the note; nothing for an empty
    // NoteId or a note without a reminder.
    void Postpone(const QString& noteId);
    // The NoteId of the selected entry; empty when none (or the empty
    // design entry) is selected.
    QString selectedNoteId() const;
    // The note the context menu acts on: the selected entry's when the menu
    // opened, whatever a pass does to the list meanwhile.
    const QString& menuNoteId() const { return menuNoteId_; }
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
    void selectAt(const QPoint& viewportPos);

    Workspace& workspace_;
    ReminderService& service_;
    CatalogueNavigator& navigator_;
    Controls ui_;
    QListWidget* list_;
    QMenu* menu_;
    ReminderEditor* editor_;
    QString menuNoteId_;
    // A left press held still opens the menu; the release after it is no
    // click.
    QTimer* hold_;
    QPoint pressedAt_;
    bool held_ = false;
};

}  // namespace korvel
