#pragma once
// What a window beside the main one (the quick access panel) may ask of it.
namespace korvel {

class ProgramWindow {
public:
    virtual ~ProgramWindow() = default;
    // "Показать программу": the main window at its stored placement.
    virtual void ShowProgram() = 0;
    // Away to the tray.
    virtual void HideProgram() = 0;
};

}  // namespace korvel
