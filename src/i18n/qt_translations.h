#pragma once
// Qt's own dialogs (font, colour, print, the buttons of message boxes) speak
// the interface's language: Qt's Russian translation from Debian's
// qt6-translations-l10n while the interface is Russian, none otherwise.
namespace korvel {

// Installs or removes Qt's Russian translation. False when Russian is asked
// for and the translation files are not installed (Qt's English stays).
bool UseQtTranslations(bool russian);

}  // namespace korvel
