#pragma once
// What the note features ask of the window around the editor: which panel
// is on view, the path in the status bar, the reminder button's image.
#include <QString>

namespace korvel {

class NotePanels {
public:
    virtual void ShowHomePanel() = 0;
    virtual void ShowEditorPanel() = 0;
    // True while the home panel is on view instead of a note.
    virtual bool homeShown() const = 0;
    virtual void SetStatusPath(const QString& path) = 0;
    virtual QString statusPath() const = 0;
    // The reminder button's image: 3 with a reminder, 2 without.
    virtual void SetReminderImage(bool set) = 0;

protected:
    ~NotePanels() = default;
};

}  // namespace korvel
