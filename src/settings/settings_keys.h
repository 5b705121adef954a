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

// Typed keys of the program section: each key with its type and the default
// its readers use. A reader whose default differs says so by name (Or).
struct BoolKey {
    const char* name;
    bool fallback;
    constexpr BoolKey Or(bool other) const { return {name, other}; }
};
struct IntKey {
    const char* name;
    int fallback;
    constexpr IntKey Or(int other) const { return {name, other}; }
};
struct TextKey {
    const char* name;
    const char* fallback;  // UTF-8
};

inline constexpr BoolKey kRichText{"FRTF", true};
inline constexpr BoolKey kChangeWatch{"ChangeUP", true};
inline constexpr BoolKey kQuickPanel{"FastPA", true};
inline constexpr BoolKey kReopenLastNote{"LlastZ", false};
inline constexpr BoolKey kAutorun{"Arun", true};
inline constexpr BoolKey kFontsRegistered{"FontsReg", false};
inline constexpr IntKey kLastNodeIndex{"Aindex", 0};
inline constexpr IntKey kLanguage{"Lang", kLangDefault};
inline constexpr IntKey kTreeFontSize{"TreeFSize", 8};
inline constexpr IntKey kNoteFontSize{"NoteFSize", 8};
inline constexpr IntKey kTreeTextColour{"TreeColorF", kTreeColorFDefault};
inline constexpr IntKey kTreeBackColour{"TreeColor", kTreeColorDefault};
inline constexpr IntKey kNoteTextColour{"NoteColorF", kNoteColorFDefault};
inline constexpr IntKey kNoteBackColour{"NoteColor", kNoteColorDefault};
inline constexpr TextKey kTreeFont{"Tree_font", "DejaVu Sans Mono"};
inline constexpr TextKey kNoteFont{"Note_font", "DejaVu Sans Mono"};
inline constexpr TextKey kUpdateHost{"UpdateHost", ""};
// The NoteIds of the tree's open branches at the last exit, comma-separated.
inline constexpr TextKey kExpandedNodes{"Expanded", ""};
inline constexpr TextKey kCodecPassword{"CodecPassword", "Q7r4Kx2Vn9Lp3"};
// The maker's web site behind the link labels: a setting, so a build for
// another site needs no code change.
inline constexpr TextKey kMakerSite{"MakerSite", "https://korvel.example.org/"};
// "Не показывать больше" ticked in the box "Error init audio!".
inline constexpr BoolKey kHideAudioError{"AudioErrHide", false};
// The relock forgets the remembered password, so the note asks for it again.
inline constexpr BoolKey kAskPasswordAfterRelock{"RelockAsk", false};
// New protections take the strong sealed form, which copies of the program
// that know only the compatible one cannot open.
inline constexpr BoolKey kStrongProtection{"StrongProtect", false};
// The colours the options dialog and new typing show when none is stored:
// the first run's, not the first showing's.
inline constexpr IntKey kTreeTextColourShown = kTreeTextColour.Or(kFirstRunFontColour);
inline constexpr IntKey kTreeBackColourShown = kTreeBackColour.Or(kFirstRunBackColour);
inline constexpr IntKey kNoteTextColourShown = kNoteTextColour.Or(kFirstRunFontColour);
inline constexpr IntKey kNoteBackColourShown = kNoteBackColour.Or(kFirstRunBackColour);

bool Read(SettingsStore& store, const BoolKey& key);
int Read(SettingsStore& store, const IntKey& key);
QString Read(SettingsStore& store, const TextKey& key);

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
