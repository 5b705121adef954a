#include "reminders/reminder_scanner.h"

#include <QDir>
#include <QThread>

#include "platform/note_folder_watch.h"

namespace korvel {

ReminderScanner::ReminderScanner(QObject* parent) : QObject(parent), cache_(std::make_shared<ReminderPassCache>()) {
    qRegisterMetaType<korvel::ScanResult>("korvel::ScanResult");
}

ReminderScanner::~ReminderScanner() { StopAndWait(); }

void ReminderScanner::SetFolderWatch(std::shared_ptr<NoteFolderWatch> watch) {
    if (watch == watch_) return;
    // A running pass keeps the one it took.
    watch_ = std::move(watch);
    watchReader_ = watch_ ? watch_->AddReader() : -1;
}

bool ReminderScanner::StartPass(const QString& baseFolder, const QDateTime& now) {
    if (thread_) return false;
    auto result = std::make_shared<ScanResult>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    std::shared_ptr<NoteFolderWatch> watch;
    if (watch_ && QDir::cleanPath(watch_->baseFolder()) == QDir::cleanPath(baseFolder)) watch = watch_;
    QThread* worker = QThread::create([baseFolder, now, result, stop, cache = cache_, watch, reader = watchReader_] {
        // What changed is asked for before anything is read: a change while
        // the pass reads is told to the next one.
        const FolderChanges changes = watch ? watch->Take(reader) : FolderChanges::Everything();
        *result = cache->Pass(baseFolder, now, changes, stop.get());
    });
    worker->setObjectName(QStringLiteral("remindThread1"));
    thread_ = worker;
    const quint64 generation = ++generation_;
    emit passStarted();
    // Queued: the hand-over runs on this object's thread once the worker is
    // done. The generation tells a pass that StopAndWait already collected.
    connect(worker, &QThread::finished, this, [this, generation, result] { onWorkerFinished(generation, result); },
            Qt::QueuedConnection);
    worker->start(QThread::LowPriority);
    return true;
}

void ReminderScanner::onWorkerFinished(quint64 generation, const std::shared_ptr<ScanResult>& result) {
    if (!thread_ || generation != generation_) return;  // already collected by StopAndWait
    QThread* worker = thread_;
    worker->wait();
    thread_ = nullptr;
    worker->deleteLater();
    const bool stopped = stop_->load() || result->stopped;
    stop_.reset();
    if (!stopped) emit passFinished(*result);
    emit passEnded();
}

void ReminderScanner::StopAndWait() {
    if (!thread_) return;
    stop_->store(true);
    QThread* worker = thread_;
    while (!worker->wait(150)) {
    }
    thread_ = nullptr;
    stop_.reset();
    delete worker;
    emit passEnded();
}

}  // namespace korvel
