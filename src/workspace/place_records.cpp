#include "workspace/place_records.h"

#include <QDateTime>
#include <QHash>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/app_dir.h"
#include "platform/error.h"

namespace korvel {

namespace {

// linux/ioprio.h: the calling thread's I/O class.
constexpr int kIoprioWhoProcess = 1;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

// How long the end of the program waits for the records of its last saves.
constexpr qint64 kFinishAtEndMs = 2000;

struct Job {
    QList<PlaceRecord> records;  // the tree's, in tree order
    bool reset = false;          // the load: a baseline, nothing to write
    quint64 save = 0;
    QString base;                // base/ of the data folder at that moment
};

}  // namespace

// What the window's thread and the two writers share.
struct PlaceRecords::Shared {
    // The saves' jobs, taken by the writer in order.
    std::mutex mutex;
    std::condition_variable wake;  // a job came, or the end
    std::condition_variable idle;  // the queue ran empty
    std::deque<Job> jobs;
    bool working = false;
    bool quit = false;
    qint64 endBy = 0;  // ms since the epoch: the writer gives up after it
    PlaceBaseline baseline;  // the writer's alone

    // Writes take turns: each save's records carry its number, so the fill
    // skips a record a later save wrote meanwhile.
    std::mutex writeMutex;
    quint64 saves = 0;
    QHash<QString, quint64> writtenBy;  // note -> the save whose record stands
    std::atomic<bool> stopFill{false};
    std::atomic<int> written{0};

    enum class Mode { Changed, Missing };
    // True when the record was written; throws Error when it could not be.
    bool writeOne(const QString& base, const PlaceRecord& record, quint64 save, Mode mode) {
        std::lock_guard lock(writeMutex);
        if (writtenBy.value(record.noteId) > save) return false;
        if (mode == Mode::Missing && ReadPlaceRecord(base, record.noteId)) return false;
        const bool wrote = WritePlaceRecord(base, record);
        if (mode == Mode::Changed) writtenBy.insert(record.noteId, save);
        if (wrote) ++written;
        return wrote;
    }

    bool pastEnd() {
        std::lock_guard lock(mutex);
        return quit && QDateTime::currentMSecsSinceEpoch() > endBy;
    }

    void runWriter() {
        for (;;) {
            Job job;
            bool ending = false;
            {
                std::unique_lock lock(mutex);
                working = false;
                if (jobs.empty()) idle.notify_all();
                wake.wait(lock, [&] { return quit || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
                working = true;
                ending = quit;
            }
            // A baseline nobody will compare with: the program is ending.
            if (job.reset && ending) continue;
            if (job.reset) {
                baseline.Reset(job.records);
                continue;
            }
            // Nothing to compare with (saved before any load): the fill
            // looks at them.
            if (!baseline.known()) {
                baseline.Reset(job.records);
                continue;
            }
            for (const PlaceRecord& record : baseline.Update(job.records)) {
                if (pastEnd()) return;
                try {
                    writeOne(job.base, record, job.save, Mode::Changed);
                } catch (const Error&) {
                    // A full disk, a read-only folder: the note and the
                    // catalogue are written; this record is tried again at
                    // the next save.
                    baseline.Forget(record.noteId);
                }
            }
        }
    }
};

PlaceRecords::PlaceRecords() : shared_(std::make_shared<Shared>()) {}

PlaceRecords::~PlaceRecords() {
    shared_->stopFill = true;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
        shared_->endBy = QDateTime::currentMSecsSinceEpoch() + kFinishAtEndMs;
    }
    shared_->wake.notify_all();
    for (QThread* thread : {writer_, fill_}) {
        if (!thread) continue;
        thread->wait();
        delete thread;
    }
}

void PlaceRecords::queue(QList<PlaceRecord> records, bool reset) {
    Job job{std::move(records), reset, 0, AppDir() + QStringLiteral("base/")};
    {
        std::lock_guard lock(shared_->writeMutex);
        job.save = ++shared_->saves;
        // Only a fill running could be held back by what was written.
        if (!fill_ || fill_->isFinished()) shared_->writtenBy.clear();
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
    }
    shared_->wake.notify_all();
    if (writer_) return;
    std::shared_ptr<Shared> shared = shared_;
    writer_ = QThread::create([shared] { shared->runWriter(); });
    writer_->setObjectName(QStringLiteral("placeRecords"));
    writer_->start(QThread::LowPriority);
}

void PlaceRecords::TreeLoaded(const CatalogueTree& tree) {
    loaded_ = true;
    queue(PlaceBaseline::All(tree), true);
}

void PlaceRecords::CatalogueSaved(const CatalogueTree& tree) { queue(PlaceBaseline::All(tree), false); }

void PlaceRecords::FillMissing(const CatalogueTree& tree) {
    if (fill_ && !fill_->isFinished()) return;
    if (fill_) fill_->wait();
    delete fill_;
    quint64 save = 0;
    {
        std::lock_guard lock(shared_->writeMutex);
        save = shared_->saves;
    }
    const QString base = AppDir() + QStringLiteral("base/");
    std::shared_ptr<Shared> shared = shared_;
    fill_ = QThread::create([records = PlaceBaseline::All(tree), save, base, shared] {
        // Its writes wait for every other use of the disk as its reads and
        // checks wait for the processor (IdlePriority).
        ::syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift);
        for (const PlaceRecord& record : records) {
            if (shared->stopFill) return;
            try {
                shared->writeOne(base, record, save, Shared::Mode::Missing);
            } catch (const Error&) {
                // Left for the next run's fill.
            }
        }
    });
    fill_->setObjectName(QStringLiteral("placeRecordFill"));
    fill_->start(QThread::IdlePriority);
}

void PlaceRecords::WaitForBackground() {
    {
        std::unique_lock lock(shared_->mutex);
        shared_->idle.wait(lock, [&] { return !shared_->working && shared_->jobs.empty(); });
    }
    if (fill_) fill_->wait();
}

int PlaceRecords::written() const { return shared_->written.load(); }

}  // namespace korvel
