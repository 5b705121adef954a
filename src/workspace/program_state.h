#pragma once
// The program-wide record of the open note, the editor mode, file times,
// start-up and exit flags, the node chosen for moving, the protection
// fields and the reminder fields. One instance, owned by the main window.
#include <QPoint>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/date_time.h"

namespace korvel {

struct CatalogueNode;

struct ProgramState {
    QString NoteId;
    QString EditorMode = QStringLiteral("START");  // "EDIT", "SAVING", "" or "START"
    QString NoteTextPath;
    QString NoteSettingsPath;
    QStringList NoteSettingsLines;
    bool NoteOpened = false;
    std::optional<DateTime> NoteFileTime;
    std::optional<DateTime> TreeFileTime;
    bool FirstShow = true;
    CatalogueNode* MoveSource = nullptr;
    bool ExitRequested = false;
    QStringList UpcomingIds;
    int AlertGate = 0;  // 0..36
    QString ActivePassword;
    QString RememberedPassword;
    bool Unlocked = false;
    int SearchStart = 0;
    QPoint MousePos;
    int PictureSlot = 0;
    QString PictureExt;

    bool isEditing() const { return EditorMode == QLatin1String("EDIT"); }
};

}  // namespace korvel
