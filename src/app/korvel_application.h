#pragma once
// The application object. Its event dispatch is the program-wide error
// handler: an error ends the current command, its message is shown, and the
// program goes on.
#include <QApplication>

namespace korvel {

class KorvelApplication : public QApplication {
    Q_OBJECT
public:
    KorvelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace korvel
