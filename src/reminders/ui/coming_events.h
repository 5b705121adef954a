#pragma once
// The reminders on the home panel: the scan timer's passes (remindthreat),
// the owner-drawn list of coming events (sListBox1) with its context menu
// (PopupMenu4), the two counters, the alerts (tray balloon and ding.mp3)
// and the reminder editor's two openers.
#include <QObject>
#include <QString>
#include <functional>

class QListWidget;
class QMenu;

namespace korvel {

class CatalogueNavigator;
class MainWindow;
class ReminderEditor;
class ReminderScanner;
struct ScanResult;

class ComingEvents : public QObject {
    Q_OBJECT
public:
    ComingEvents(MainWindow& window, CatalogueNavigator& navigator);
    ~ComingEvents() override;
    // The instance attached to a window, nullptr when there is none.

    // One tick of the scan timer: a pass starts unless one is running.
    void Tick();
    // At exit: no further pass, and a running one is waited for; it then
    // changes nothing on the window.
    void StopScanning();
    // An exit that did not happen: reminders are scanned and announced again.
    void ResumeScanning();
    bool passRunning() const;

    // A click on an entry and "К заметке": the entry's note is opened.
    void GoToEntry(int row);
    // "Отсрочить": the reminder editor for the selected entry's note.
    void PostponeSelected();
    // The alert for a reminder: balloon, then the sound.
    void Alert(const QString& title);

    ReminderEditor& editor() { return *editor_; }
    ReminderScanner& scanner() { return *scanner_; }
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

    MainWindow& window_;
    CatalogueNavigator& navigator_;
    QListWidget* list_;
    QMenu* menu_;
    ReminderEditor* editor_;
    ReminderScanner* scanner_;
    bool stopped_ = false;
};

}  // namespace korvel
