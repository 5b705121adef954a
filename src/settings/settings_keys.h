#pragma once
// The program's settings: section names, keys and the defaults of reads.
#include <QString>

namespace korvel {

class SettingsStore;

namespace settings {

inline const QString kSection = QStringLiteral("KORVEL");
inline const QString kWindowState = QStringLiteral("Form2FormState");

// Colours of the first showing (the options dialog has its own defaults).
constexpr int kTreeColorFDefault = 2280959;   // 0x22CDFF
constexpr int kTreeColorDefault = 2762786;    // 0x2A2822
constexpr int kNoteColorFDefault = 2280959;
constexpr int kNoteColorDefault = 2762786;
// Colours written by the first run and shown by the options dialog.
constexpr int kFirstRunFontColour = 13027525;  // 0xC6C8C5
constexpr int kFirstRunBackColour = 2170653;   // 0x211F1D
inline const QString kDefaultFont = QStringLiteral("DejaVu Sans Mono");
inline const QString kCodecPasswordDefault = QStringLiteral("Q7r4Kx2Vn9Lp3");
constexpr int kLangDefault = 1033;

// Writes the first-run values when the program section does not exist yet,
// then sets the autorun entry (a failure of that last step is ignored).
// Returns true when it wrote them. When the store cannot save them it still
// takes them all in memory, then throws the store's Error once.
bool WriteFirstRunDefaults(SettingsStore& store, const QString& programFilePath, const QString& autostartDir);

// Start-up's use of the store: the first-run values, then the one text to
// show about the settings file (empty when all is well). Never throws for a
// settings file that cannot be read or written.
QString PrepareAtStart(SettingsStore& store, const QString& programFilePath, const QString& autostartDir);

}  // namespace settings
}  // namespace korvel
