#include "i18n/ui/window_table.h"

#include <QMenu>
#include <QQueue>
#include <QWidget>

namespace korvel {

const QList<TranslatedWindow>& TranslatedWindows() {
    static const QList<TranslatedWindow> windows{
        {"Form2"},       // main window
        {"Form10"},      // reminder editor
        {"Form5"},       // about box
        {"Form1"},       // note settings
        {"Form3"},       // password entry
        {"Form4"},       // set password
        {"Form6"},       // icon picker
        {"Form7"},       // photo viewer
        {"Form8"},       // options
        {"Form9"},       // table insertion
        {"Form11"},      // quick access panel
        {"SearchForm"},  // search in all notes
    };
    return windows;
}

const TranslatedWindow* FindTranslatedWindow(const QString& objectName) {
    for (const TranslatedWindow& w : TranslatedWindows())
        if (objectName == QLatin1String(w.objectName)) return &w;
    return nullptr;
}

QStringList ClassChain(const QWidget& window) {
    QStringList chain{QStringLiteral("TCOMPONENT"), QStringLiteral("TCONTROL"), QStringLiteral("TWINCONTROL"),
                      QStringLiteral("TSCROLLINGWINCONTROL"), QStringLiteral("TCUSTOMFORM"), QStringLiteral("TFORM")};
    chain << QStringLiteral("T") + window.objectName().toUpper();
    return chain;
}

namespace {
// A widget that is a window of its own, other than a menu of this one.
bool OtherWindow(const QObject* object) {
    const auto* widget = qobject_cast<const QWidget*>(object);
    return widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget);
}
}  // namespace

QObject* FindControl(QWidget& window, const QString& name) {
    if (name.isEmpty()) return nullptr;
    if (window.objectName().compare(name, Qt::CaseInsensitive) == 0) return &window;
    // Breadth first: the nearest of two same-named objects wins.
    QQueue<QObject*> queue;
    for (QObject* child : window.children()) queue.enqueue(child);
    while (!queue.isEmpty()) {
        QObject* object = queue.dequeue();
        if (OtherWindow(object)) continue;
        if (object->objectName().compare(name, Qt::CaseInsensitive) == 0) return object;
        for (QObject* child : object->children()) queue.enqueue(child);
    }
    // Menu items live in their menus; a menu bar's menus are its children.
    return nullptr;
}

}  // namespace korvel
