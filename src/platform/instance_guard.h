#pragma once
// One copy of the window program per user and data folder. The first copy
// holds the folder's instance lock and listens on a local socket; a later
// copy finds the lock, asks the running copy to come forward (command 1),
// and ends as soon as it answers (command 2), before it has shown a window
// or touched a catalogue file. Runs before any window is created.
#include <QObject>

#include "platform/instance_lock.h"

class QLocalServer;
class QWidget;

namespace korvel {

class InstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Running,   // this is the running copy (or the lock could not be made at all)
        Answered,  // another copy runs and answered: this copy ends
        NoAnswer,  // another copy holds the lock but did not answer in time
    };

    explicit InstanceGuard(const QString& dataFolder, QObject* parent = nullptr);
    ~InstanceGuard() override;

    Outcome Start(int answerWaitMs = 4000);
    // The window the running copy restores when another copy asks.
    void SetMainWindow(QWidget* window) { window_ = window; }

signals:
    // Another copy asked this one to come forward (after the window was restored).
    void askedToComeForward();

private:
    void listen();
    void answer();
    Outcome ask(int answerWaitMs);

    InstanceLock lock_;
    QLocalServer* server_ = nullptr;
    QWidget* window_ = nullptr;
};

}  // namespace korvel
