#pragma once
// ReminderScanner: runs one reminder pass at a time on a worker thread one
// step below normal priority. The worker touches no window and no shared
// state: its whole result comes back on the owner's thread.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

#include "reminders/reminder_scan.h"

class QThread;

namespace korvel {

class NoteFolderWatch;

class ReminderScanner : public QObject {
    Q_OBJECT
public:
    explicit ReminderScanner(QObject* parent = nullptr);
    ~ReminderScanner() override;

    bool isRunning() const { return thread_ != nullptr; }
    // The watch that tells which note folders changed: passes over its
    // folder then read only those (see ReminderPassCache). Without one,
    // or for another folder, every pass reads every folder.
    void SetFolderWatch(std::shared_ptr<NoteFolderWatch> watch);
    // Starts a pass over baseFolder unless one is running; false then.
    bool StartPass(const QString& baseFolder, const QDateTime& now);
    // Asks a running pass to stop and waits until its worker has ended;
    // the pass then hands nothing over.
    void StopAndWait();

signals:
    void passStarted();
    // The finished pass's result, on the owner's thread.
    void passFinished(const korvel::ScanResult& result);
    // After every pass, stopped or not.
    void passEnded();

private:
    void onWorkerFinished(quint64 generation, const std::shared_ptr<ScanResult>& result);

    QThread* thread_ = nullptr;
    quint64 generation_ = 0;
    std::shared_ptr<std::atomic<bool>> stop_;
    // Handed to one worker at a time.
    std::shared_ptr<ReminderPassCache> cache_;
    std::shared_ptr<NoteFolderWatch> watch_;
    int watchReader_ = -1;
};

}  // namespace korvel
