/*
 * Drives the reminder passes from the scan timer and hands their results on. A tick moves the gate
 * and starts a pass, the scanner's signals hold the timer while the pass runs, and applyPass then
 * updates the list and emits the alerts. The list and the gate are references to the caller's own
 * variables, so they must outlive this object. stopped_ is what keeps late signals from restarting
 * the timer or applying a result.
 */
#include "reminders/reminder_service.h"

#include <QTimer>

#include "platform/app_dir.h"
#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/note_folder_watch.h"
#include "reminders/reminder_scan.h"
#include "reminders/reminder_scanner.h"

namespace korvel {

ReminderService::ReminderService(QTimer& scanTimer, QStringList& upcomingIds, int& alertGate, QObject* parent)
    : QObject(parent), scanTimer_(scanTimer), upcomingIds_(upcomingIds), alertGate_(alertGate) {
    setObjectName(QStringLiteral("ReminderService"));
    scanner_ = new ReminderScanner(this);
    connect(&scanTimer_, &QTimer::timeout, this, [this] {
        // The gate counts ticks for the alert cadence.
        alertGate_ = AdvanceAlertGate(alertGate_);
        // Only the timer moves the gate; a direct call to Tick starts a pass and leaves it as it
        // is.
        Tick();
    });
    connect(scanner_, &ReminderScanner::passStarted, this, [this] { scanTimer_.stop(); });
    connect(scanner_, &ReminderScanner::passEnded, this, [this] {
        // The next pass comes a whole interval after this one ended.
        if (!stopped_) scanTimer_.start();
    });
    connect(scanner_, &ReminderScanner::passFinished, this, &ReminderService::applyPass);
}

ReminderService::~ReminderService() {
    // The timer may be gone already; only the worker is waited for.
    stopped_ = true;
    // Emits passEnded when a pass was running; stopped_ must be true by then, or the handler would
    // start the timer.
    scanner_->StopAndWait();
}

bool ReminderService::passRunning() const { return scanner_->isRunning(); }

void ReminderService::SetFolderWatch(std::shared_ptr<NoteFolderWatch> watch) {
    watch_ = watch;
    scanner_->SetFolderWatch(std::move(watch));
}

void ReminderService::Tick() {
    if (stopped_) return;
    if (watch_) watch_->StartInBackground();
    scanner_->StartPass(AppDir() + QStringLiteral("base/"), ProgramClock().Now());
}

void ReminderService::StopScanning() {
    // Set first, for the passEnded that StopAndWait may emit below.
    stopped_ = true;
    scanTimer_.stop();
    scanner_->StopAndWait();
}

void ReminderService::ResumeScanning() {
    // Without a stop before it this does nothing, so a running interval is not begun afresh.
    if (!stopped_) return;
    stopped_ = false;
    scanTimer_.start();
}

void ReminderService::applyPass(const ScanResult& result) {
    if (stopped_) return;
    // The list is filled before any signal goes out, so a receiver of alertDue already sees the
    // new one.
    upcomingIds_.clear();
    for (const ScanEntry& entry : result.entries) upcomingIds_ << entry.noteId;
    for (const QString& title : PassAlerts(result, alertGate_)) emit alertDue(title);
    emit passApplied(result);
}

void ReminderService::PlayAlertSound() {
    if (audio_) audio_->PlayFile(AppDir() + QStringLiteral("ding.mp3"));
}

}  // namespace korvel
