#pragma once
class QApplication;

namespace korvel {
// The program's one dark look, applied to every window.
void ApplyDarkLook(QApplication& app);
}
