#pragma once
// The language at start-up and the "Language" menu of the main window:
// opens the pack beside the program for the setting Lang, fills the hidden
// list sComboBox1 with the pack's languages, translates the main window and
// every translated window as it comes into being; "Русский" (H1) and
// "English" (N26) switch to the pack's first or second language and
// translate every window there is again. Calendars show the months and days
// of the interface's language, not the system's.
#include <QLocale>
#include <QObject>
#include <QPointer>

class QComboBox;
class QWidget;

namespace korvel {

class SettingsStore;

class LanguageMenu : public QObject {
    Q_OBJECT
public:
    // Runs the start-up step at once.
    LanguageMenu(QWidget& mainWindow, SettingsStore& store, QString packPath);
    ~LanguageMenu() override;

    void H1Click() { Switch(0); }
    void N26Click() { Switch(1); }

signals:
    // A switch has translated every window; what the program writes into
    // its windows by itself (the coming events) follows from here.
    void switched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Switch(int position);
    // The pack's texts and the interface's calendar language on a window:
    // once when it is first there to be translated, again at each switch.
    void Translate(QWidget& window);

    QWidget& window_;
    SettingsStore& store_;
    QString packPath_;
    QPointer<QComboBox> list_;
};

// The display name of a locale by its Windows LCID (for the hidden list).
QString LcidDisplayName(quint32 lcid);

// The locale of the interface's language: the active pack's, or Russian
// (the built-in texts) while none is active.
QLocale InterfaceLocale();

}  // namespace korvel
