#pragma once
// The reminders as the running program keeps them: the scan timer's passes
// over the notes (one at a time, on a worker), the list of coming events'
// NoteIds, the alert cadence and the alert sound. No widgets: the home
// panel's list and the tray balloon follow its signals.
#include <QObject>
#include <QStringList>
#include <memory>

class QTimer;

namespace korvel {

class AudioOutput;
class NoteFolderWatch;
class ReminderScanner;
struct ScanResult;

class ReminderService : public QObject {
    Q_OBJECT
public:
    // scanTimer: remindthreat, whose ticks start the passes. upcomingIds and
    // alertGate are the program state's, kept up to date here.
    ReminderService(QTimer& scanTimer, QStringList& upcomingIds, int& alertGate, QObject* parent = nullptr);
    ~ReminderService() override;

    // The alert sound's output; nullptr: no sound on this system.
    void SetAudio(AudioOutput* audio) { audio_ = audio; }
    // The watch of the note folders: a pass then reads only the folders
    // that changed (a whole pass while the watch is not set up or cannot
    // be trusted). Set up on its own thread at the first tick.
    void SetFolderWatch(std::shared_ptr<NoteFolderWatch> watch);

    // One tick of the scan timer: a pass starts unless one is running.
    void Tick();
    // At exit: no further pass, and a running one is waited for; it then
    // changes nothing.
    void StopScanning();
    // An exit that did not happen: reminders are scanned and announced again.
    void ResumeScanning();
    bool passRunning() const;
    // The NoteIds of the coming events, in the list's order.
    const QStringList& upcomingIds() const { return upcomingIds_; }
    // The alert sound (ding.mp3 beside the notes).
    void PlayAlertSound();

signals:
    // A reminder of the finished pass to announce, once per alert.
    void alertDue(const QString& title);
    // A pass finished, after its alerts: upcomingIds() is its list already.
    void passApplied(const korvel::ScanResult& result);

private:
    void applyPass(const ScanResult& result);

    QTimer& scanTimer_;
    QStringList& upcomingIds_;
    int& alertGate_;
    AudioOutput* audio_ = nullptr;
    ReminderScanner* scanner_;
    std::shared_ptr<NoteFolderWatch> watch_;
    bool stopped_ = false;
};

}  // namespace korvel
