#pragma once
// Window texts from the active language pack. A record's key names a
// control of the window and a property path in the pack's terms; the paths
// map onto Qt as follows:
//   Caption          window title; text of a label, button, action or menu
//                    item; title of a menu or group box; text of a tab
//   Hint             tool tip
//   Text             text of an edit (its placeholder while it shows one),
//                    label, button, action or editable combo box
//   Items(k)         line k of a list or combo box; node k of a tree,
//                    counted top to bottom, branches folded or not
//   Lines(k)         line k of a text editor
//   Panels<k>.Text   section k of a status bar
//   Font.Name        the control's font family; Font.Size its size in
//                    points and Font.Color its text colour (a colour value,
//                    decimal or "$" and hex), numbers given as text
// and any other name reaches the control's Qt property of that name when it
// is a writable string. Names compare without regard to letter case.
#include <QString>

class QWidget;

namespace korvel {

struct TProp;

// Applies one record to a window (TProp.Translate): true when it changed a text.
bool TranslateProp(QWidget& window, const TProp& prop);

// TranslateComponent: the records of the window's class chain in the
// active pack's language lcid. False when lcid is not the pack's or the
// pack has no table for the window's own class.
bool TranslateComponent(QWidget& window, quint32 lcid);

// TranslateForm: TranslateComponent in the loaded language while a pack is
// active; nothing otherwise.
void TranslateForm(QWidget& window);

}  // namespace korvel
