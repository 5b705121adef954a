/*
 * Applies the records of the active language pack to the controls of a window. TranslateForm takes
 * the language from the pack, TranslateComponent gathers the records for the window's class chain,
 * and TranslateProp resolves one record: it finds the control, splits the property path at the
 * dots and walks it. The path's names are turned into small sets of closures that read and write
 * the matching Qt text, so the walk itself needs no knowledge of widget types. A record that does
 * not fit its control is passed over and the rest still apply.
 */
#include "i18n/ui/form_translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <optional>

#include "i18n/lcf.h"
#include "i18n/resource_strings.h"
#include "i18n/ui/window_table.h"
#include "platform/qt_colour.h"

namespace korvel {

namespace {

bool Is(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

// The closures hold a bare pointer to the object, so they are meant for use at once, while the
// object is certain to exist.
struct StringProperty {
    std::function<QString()> get;
    std::function<void(const QString&)> set;  // empty: read-only
};

// Makes a getter and setter pair from two member functions, so that each widget type needs only
// one line below.
template <typename T, typename Get, typename Set>
StringProperty Bind(T* object, Get get, Set set) {
    return {[object, get] { return (object->*get)(); }, [object, set](const QString& v) { (object->*set)(v); }};
}

// The tab page a widget is, if it is one.
std::optional<std::pair<QTabWidget*, int>> TabOf(QWidget* widget) {
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent, not its parent.
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs || tabs->indexOf(widget) < 0) return std::nullopt;
    return std::pair{tabs, tabs->indexOf(widget)};
}

// The order of the tests matters, since the first match decides which text is the caption.
std::optional<StringProperty> Caption(QObject* object) {
    if (auto* action = qobject_cast<QAction*>(object)) return Bind(action, &QAction::text, &QAction::setText);
    // A QMenu is a popup and counts as a window, so it must be caught before the isWindow test or
    // its window title would be set instead.
    if (auto* menu = qobject_cast<QMenu*>(object)) return Bind(menu, &QMenu::title, &QMenu::setTitle);
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return std::nullopt;
    if (widget->isWindow()) return Bind(widget, &QWidget::windowTitle, &QWidget::setWindowTitle);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return Bind(button, &QAbstractButton::text, &QAbstractButton::setText);
    if (auto* label = qobject_cast<QLabel*>(widget)) return Bind(label, &QLabel::text, &QLabel::setText);
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return Bind(group, &QGroupBox::title, &QGroupBox::setTitle);
    // Comes after the label, button and group box tests, so a page of one of those types gets its
    // own text changed rather than its tab's.
    if (const auto tab = TabOf(widget)) {
        auto [tabs, index] = *tab;
        // The index is looked up again on each use, so the text belongs to this page even if the
        // tabs have moved.
        return StringProperty{[tabs, widget] { return tabs->tabText(tabs->indexOf(widget)); },
                              [tabs, widget](const QString& v) { tabs->setTabText(tabs->indexOf(widget), v); }};
    }
    return std::nullopt;
}

std::optional<StringProperty> Text(QObject* object) {
    if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        // An edit with a hint text in grey carries the pack's Text there,
        // also while it holds what the user typed, which stays.
        if (!edit->placeholderText().isEmpty())
            return Bind(edit, &QLineEdit::placeholderText, &QLineEdit::setPlaceholderText);
        return Bind(edit, &QLineEdit::text, &QLineEdit::setText);
    }
    if (auto* combo = qobject_cast<QComboBox*>(object)) {
        // The text of a fixed list is one of its items and cannot be set freely; the empty setter
        // makes TranslateProp refuse the record.
        if (!combo->isEditable()) return StringProperty{[combo] { return combo->currentText(); }, {}};
        return Bind(combo, &QComboBox::currentText, &QComboBox::setEditText);
    }
    if (auto* action = qobject_cast<QAction*>(object)) return Bind(action, &QAction::text, &QAction::setText);
    if (auto* button = qobject_cast<QAbstractButton*>(object)) return Bind(button, &QAbstractButton::text, &QAbstractButton::setText);
    if (auto* label = qobject_cast<QLabel*>(object)) return Bind(label, &QLabel::text, &QLabel::setText);
    return std::nullopt;
}

// A Qt property of that name (any letter case) of a string type.
std::optional<StringProperty> QtProperty(QObject* object, const QString& name) {
    const QMetaObject* meta = object->metaObject();
    // Qt's own lookup by property name is case-sensitive, so the properties are compared one by
    // one. A match of another type is passed over.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (!Is(name, p.name()) || p.metaType().id() != QMetaType::QString) continue;
        StringProperty result{[object, p] { return p.read(object).toString(); }, {}};
        if (p.isWritable()) result.set = [object, p](const QString& v) { p.write(object, v); };
        return result;
    }
    return std::nullopt;
}

// The pack's own names come first; if they give nothing for this object, the same name is tried as
// a Qt property. "windowTitle" therefore works directly, as does "Text" on a type that Text does
// not know but that has a string property "text".
std::optional<StringProperty> FindString(QObject* object, const QString& name) {
    std::optional<StringProperty> p;
    if (Is(name, "Caption")) p = Caption(object);
    else if (Is(name, "Text")) p = Text(object);
    else if (Is(name, "Hint")) {
        if (auto* action = qobject_cast<QAction*>(object)) p = Bind(action, &QAction::toolTip, &QAction::setToolTip);
        else if (auto* widget = qobject_cast<QWidget*>(object)) p = Bind(widget, &QWidget::toolTip, &QWidget::setToolTip);
    }
    return p ? p : QtProperty(object, name);
}

// The items of a collection property (angle brackets).
std::optional<QList<QObject*>> Collection(QObject* object, const QString& name) {
    // Only labels placed directly on the bar count as panels; a label inside another widget on the
    // bar does not shift the numbers.
    if (auto* bar = qobject_cast<QStatusBar*>(object); bar && Is(name, "Panels")) {
        QList<QObject*> panels;
        for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) panels << label;
        return panels;
    }
    return std::nullopt;
}

// Neither line nor setLine checks its index, so the caller must first compare it with count.
struct StringList {
    std::function<int()> count;
    std::function<QString(int)> line;
    std::function<void(int, const QString&)> setLine;
};

// The string list a property holds (round brackets).
std::optional<StringList> Lines(QObject* object, const QString& name) {
    if (Is(name, "Items")) {
        if (auto* list = qobject_cast<QListWidget*>(object))
            return StringList{[list] { return list->count(); }, [list](int k) { return list->item(k)->text(); },
                              [list](int k, const QString& v) { list->item(k)->setText(v); }};
        if (auto* combo = qobject_cast<QComboBox*>(object))
            return StringList{[combo] { return combo->count(); }, [combo](int k) { return combo->itemText(k); },
                              [combo](int k, const QString& v) { combo->setItemText(k, v); }};
    }
    if (auto* tree = qobject_cast<QTreeWidget*>(object); tree && Is(name, "Items")) {
        // The tree's nodes top to bottom, branches folded or not.
        auto nodes = [tree] {
            // The tree is walked afresh for every count, read or write, so no item pointer is kept
            // between calls; only column 0 is used as text.
            QList<QTreeWidgetItem*> all;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) all << *it;
            return all;
        };
        return StringList{[nodes] { return int(nodes().size()); }, [nodes](int k) { return nodes().at(k)->text(0); },
                          [nodes](int k, const QString& v) { nodes().at(k)->setText(0, v); }};
    }
    if (Is(name, "Lines")) {
        QTextDocument* document = nullptr;
        if (auto* edit = qobject_cast<QTextEdit*>(object)) document = edit->document();
        if (auto* edit = qobject_cast<QPlainTextEdit*>(object)) document = edit->document();
        if (document)
            return StringList{[document] { return document->blockCount(); },
                              [document](int k) { return document->findBlockByNumber(k).text(); },
                              [document](int k, const QString& v) {
                                  // The selection runs from the start of the block to its end
                                  // without the separator, so inserting replaces this line's text
                                  // and does not join it to the next.
                                  QTextCursor cursor(document->findBlockByNumber(k));
                                  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                                  cursor.insertText(v);
                              }};
    }
    return std::nullopt;
}

// A text that is a whole number, and nothing else.
std::optional<int> WholeNumber(const QString& text) {
    // The pattern is needed because toInt also takes a sign and surrounding spaces: "+5" and " 5"
    // are refused here. Numbers beyond the int range, such as "2147483648", fail in toInt.
    static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || !whole.match(text).hasMatch()) return std::nullopt;
    return n;
}

// The elements of a control's Font: Name (a text), Size (points) and Color
// (a colour value, decimal or "$" and hex, red in the low byte). Size and
// Color are numbers in a text; one that does not read changes nothing.
bool TranslateFont(QObject* object, const QString& element, const QString& text) {
    // Going through the "font" property instead of QWidget also serves objects such as QAction,
    // which have a font but are no widgets.
    const int index = object->metaObject()->indexOfProperty("font");
    if (index < 0) return false;
    const QMetaProperty property = object->metaObject()->property(index);
    if (property.metaType().id() != QMetaType::QFont || !property.isWritable()) return false;
    QFont font = property.read(object).value<QFont>();
    if (Is(element, "Name")) {
        if (text.isEmpty() || font.family() == text) return false;
        font.setFamily(text);
    } else if (Is(element, "Size")) {
        const auto points = WholeNumber(text);
        // Zero is refused because a point size must be above zero. A font set in pixels reports -1
        // here, so a size in points replaces it.
        if (!points || *points == 0 || font.pointSize() == *points) return false;
        font.setPointSize(*points);
    } else if (Is(element, "Color")) {
        auto* widget = qobject_cast<QWidget*>(object);
        std::optional<int> value;
        if (text.startsWith(QLatin1Char('$'))) {
            bool ok = false;
            const uint hex = text.mid(1).toUInt(&ok, 16);
            // The range is checked before the conversion to int, since a value like "$FFFFFFFF"
            // fits uint but not int. "$0000FF" becomes 255, which is full red.
            if (ok && hex <= 0xFFFFFF) value = int(hex);
        } else {
            value = WholeNumber(text);
        }
        // The upper limit is repeated for decimal values, which have not passed the check above.
        // An object that is no widget has no palette to change.
        if (!widget || !value || *value > 0xFFFFFF) return false;
        const QColor colour = ToQColor(*value);
        QPalette palette = widget->palette();
        if (palette.color(widget->foregroundRole()) == colour) return false;
        // Labels, edits and buttons draw their text with different roles, so all three are set.
        // This overload of setColor covers every colour group, so disabled text takes the colour
        // too.
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, colour);
        widget->setPalette(palette);
        // The colour lives in the palette, not in the font, so this branch leaves before the font
        // is written back.
        return true;
    } else {
        return false;
    }
    property.write(object, font);
    return true;
}

// One part of a property path between dots, with the kind of bracket it carries and the index
// inside.
struct Element {
    QString name;
    enum Form { Alone, Angle, Round } form = Alone;
    std::optional<int> k;  // nothing when the index is not a whole number
};

// "Panels<2>" gives the name "Panels", form Angle and k 2; "Caption" gives form Alone.
// "Panels<x>", "Panels<-1>" and an unclosed "Panels<2" keep their form but have no k. An angle
// bracket anywhere takes precedence over a round one, and text after the closing bracket is
// ignored.
Element ParseElement(const QString& text) {
    Element e;
    const qsizetype angle = text.indexOf(QLatin1Char('<'));
    const qsizetype round = text.indexOf(QLatin1Char('('));
    qsizetype open = -1;
    QChar close;
    if (angle >= 0) {
        e.form = Element::Angle;
        open = angle;
        close = QLatin1Char('>');
    } else if (round >= 0) {
        e.form = Element::Round;
        open = round;
        close = QLatin1Char(')');
    }
    if (open < 0) {
        e.name = text;
        return e;
    }
    e.name = text.left(open);
    const qsizetype end = text.indexOf(close, open + 1);
    if (end >= 0) e.k = WholeNumber(text.mid(open + 1, end - open - 1));
    return e;
}

}  // namespace

// For "Panels<1>.Text" on a status bar, the first pass makes the second panel the current object
// and the next pass sets that label's text. False means that nothing changed, which includes an
// unknown control, a path that does not fit and a text that is already there.
bool TranslateProp(QWidget& window, const TProp& prop) {
    QObject* current = FindControl(window, prop.sCompName);
    if (!current) return false;
    const QStringList elements = prop.sPropName.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const Element e = ParseElement(elements[i]);
        const bool last = i + 1 == elements.size();
        if (e.form == Element::Alone) {
            // A plain name ends the walk unless it is "Font" with exactly one part after it. This
            // also works below a collection, as in "Panels<0>.Font.Size".
            if (!last) {
                // The one object-valued property with parts a pack may name.
                if (!Is(e.name, "Font") || i + 2 != elements.size()) return false;
                const Element part = ParseElement(elements[i + 1]);
                return part.form == Element::Alone && TranslateFont(current, part.name, prop.wTranslation);
            }
            const auto p = FindString(current, e.name);
            if (!p || !p->set || p->get() == prop.wTranslation) return false;
            p->set(prop.wTranslation);
            return true;
        }
        if (last || !e.k) return false;  // a list or collection itself is no text
        if (e.form == Element::Round) {
            const auto lines = Lines(current, e.name);
            if (!lines || *e.k >= lines->count() || lines->line(*e.k) == prop.wTranslation) return false;
            lines->setLine(*e.k, prop.wTranslation);
            return true;
        }
        const auto items = Collection(current, e.name);
        if (!items || *e.k >= items->size()) return false;
        // The chosen item takes the place of the control, and the remaining parts of the path are
        // resolved against it.
        current = items->at(*e.k);
    }
    return false;
}

// The result tells whether the window's own class has a table, not whether a text changed. All
// records are gathered before the first is applied, so without that table the window stays
// untouched, even if other classes in the chain have records.
bool TranslateComponent(QWidget& window, quint32 lcid) {
    const auto pack = ActivePack();
    if (!pack) return false;
    const LangIndex index = pack->GetLangIndex(lcid);
    if (!index.found) return false;
    const QStringList chain = ClassChain(window);
    QList<TProp> records;
    bool own = false;
    // Records are applied in chain order, so where two classes set the same property, the later
    // class in the chain has the last word.
    for (const QString& cls : chain) {
        const auto table = pack->ClassRecords(cls, index.propColumn);
        if (!table) continue;
        // The window's own class is the last in the chain, so only a table found in the final pass
        // leaves this true.
        own = cls == chain.last();
        // Each table is taken from its end. If two of its records set the same property, the one
        // nearer the start is applied later and stays.
        for (auto it = table->crbegin(); it != table->crend(); ++it) records.push_back(*it);
    }
    if (!own) return false;
    for (const TProp& prop : records)
        if (prop.isTranslated) TranslateProp(window, prop);
    return true;
}

void TranslateForm(QWidget& window) {
    if (const auto pack = ActivePack()) TranslateComponent(window, pack->iLCID());
}

}  // namespace korvel
