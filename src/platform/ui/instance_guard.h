#pragma once
// One copy of the window program per user and data folder. The first copy
// holds the folder's instance lock and listens on a local socket; a later
// copy finds the lock, asks the running copy to come forward (command 1),
// and ends as soon as it answers (command 2), before it has shown a window
// or touched a catalogue file. A korvel-cli command that writes into the
// folder holds the same lock for its length and never answers: a starting
// copy waits for it to finish, and ends with a message when it does not
// within the wait. Runs before any window is created.
#include <QObject>

#include "platform/instance_lock.h"

class QDeadlineTimer;
class QLocalServer;
class QWidget;

namespace korvel {

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Running,   // this is the running copy (or the lock could not be made at all)
        Answered,  // another copy runs and answered: this copy ends
        Busy,      // a living process held the lock all through the wait, without answering
    };

    explicit InstanceGuard(const QString& dataFolder, QObject* parent = nullptr);
    ~InstanceGuard() override;

    // Waits up to waitMs for the holder of the lock to answer or let go.
    Outcome Start(int waitMs = 10000);
    // Who held the lock when Start gave up (for the message of Busy).
    InstanceHolder busyHolder() const { return busyHolder_; }
    // The window the running copy restores when another copy asks.
    void SetMainWindow(QWidget* window) { window_ = window; }

signals:
    // Another copy asked this one to come forward (after the window was restored).
    void askedToComeForward();

private:
    void listen();
    void answer();
    bool ask(const QDeadlineTimer& deadline);

    QString dataFolder_;
    InstanceLock lock_;
    InstanceHolder busyHolder_;
    QLocalServer* server_ = nullptr;
    QWidget* window_ = nullptr;
};

}  // namespace korvel
