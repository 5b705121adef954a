#pragma once
// The one table of the windows a language pack translates, and the lookup
// of a window's named controls that the pack's keys (and the controllers)
// use. A window is found by its objectName ("Form2"); its class for the pack
// is "T" + that name ("TForm2"), after the ancestors a pack may also carry.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace korvel {

struct TranslatedWindow {
    const char* objectName;
};

// Every translated window, main window first; the "Language" menu
// translates every one that exists again, in this order. Other windows
// join by adding a line here and keeping their objectName.
const QList<TranslatedWindow>& TranslatedWindows();
const TranslatedWindow* FindTranslatedWindow(const QString& objectName);

// The class chain of a window, the most general class first, its own last:
// TCOMPONENT ... TCUSTOMFORM, TFORM, TFORM2.
QStringList ClassChain(const QWidget& window);

// The component of that name owned by the window: the window itself or one
// of its controls, menus and actions, compared without regard to letter
// case. Controls of other windows (dialogs parented to it) are not its own.
QObject* FindControl(QWidget& window, const QString& name);

template <typename T>
T* FindControlAs(QWidget& window, const QString& name) {
    return qobject_cast<T*>(FindControl(window, name));
}

// The names of the main window's controls that the program's code looks up.
namespace names {
inline const QString kLanguageList = QStringLiteral("sComboBox1");  // hidden list of the pack's languages
inline const QString kRussian = QStringLiteral("H1");               // "Русский"
inline const QString kEnglish = QStringLiteral("N26");              // "English"
}  // namespace names

}  // namespace korvel
