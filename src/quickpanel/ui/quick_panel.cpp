#include "quickpanel/ui/quick_panel.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include "catalogue/catalogue_navigator.h"
#include "workspace/program_window.h"
#include "workspace/workspace.h"
#include "catalogue/catalogue_model.h"
#include "base/message_texts.h"
#include "base/messages.h"
#include "platform/dialogs.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

namespace korvel {

namespace {

constexpr int kSlotPicture = 23;  // of the catalogue's icons
const char* const kPinItems[QuickPanel::kSlots] = {"D1", "N38", "N39", "N40"};

QString CaptionKey(int slot) { return QStringLiteral("FastKey%1").arg(slot); }
QString IndexKey(int slot) { return QStringLiteral("FastK%1").arg(slot); }
// The caption a slot has until the user names it; kept in the settings in
// Russian, as the program has always written it.
QString UnsetCaption(int slot) { return BuiltInText(msg::kQuickAccessSlot).arg(slot); }

// The small pictures of the show and hide buttons: a window, and the bar a
// window shrinks to.
QIcon WindowPicture(bool shown) {
    QPixmap picture(22, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QColor ink(0xC5, 0xC8, 0xC6);
    if (shown) {
        painter.setPen(ink);
        painter.drawRect(5, 0, 11, 11);
        painter.fillRect(5, 0, 12, 3, ink);
    } else {
        painter.fillRect(5, 8, 12, 3, ink);
    }
    return QIcon(picture);
}

}  // namespace

QuickPanel::QuickPanel(Workspace& workspace, CatalogueNavigator& navigator, ProgramWindow& program,
                       const std::array<QAction*, 4>& pinItems)
    // No parent: the panel lives beside the main window, not inside it.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      workspace_(workspace),
      navigator_(navigator),
      program_(program) {
    setObjectName(QStringLiteral("Form11"));
    setFixedSize(186, 42);
    setWindowOpacity(200.0 / 255.0);
    // A click on a slot must leave the focus where the user was typing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // The panel is never the active window, yet its buttons tell what they do.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    show_ = addButton("sSpeedButton24", QRect(4, 2, 33, 16), WindowPicture(true));
    hide_ = addButton("sSpeedButton5", QRect(4, 19, 33, 16), WindowPicture(false));
    connect(show_, &QToolButton::clicked, this, [this] { program_.ShowProgram(); });
    connect(hide_, &QToolButton::clicked, this, [this] { program_.HideProgram(); });

    const QIcon slotPicture = CatalogueIcons()[kSlotPicture];
    const int lefts[kSlots] = {40, 76, 112, 147};
    for (int i = 0; i < kSlots; ++i) {
        const int slot = i + 1;
        slots_[i] = addButton(QStringLiteral("sSpeedButton%1").arg(slot).toLatin1().constData(), QRect(lefts[i], 5, 33, 30), slotPicture);
        slots_[i]->setProperty("slot", slot);
        connect(slots_[i], &QToolButton::clicked, this, [this, slot] { RunCommand([this, slot] { OpenSlot(slot); }); });
    }

    for (int i = 0; i < kSlots; ++i) {
        const int slot = i + 1;
        connect(pinItems[size_t(i)], &QAction::triggered, this, [this, slot] { RunCommand([this, slot] { Pin(slot); }); });
    }
}

QToolButton* QuickPanel::addButton(const char* name, QRect place, const QIcon& icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    button->setIcon(icon);
    button->setIconSize(QSize(qMin(place.width() - 6, 22), qMin(place.height() - 4, 22)));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // The panel's own size rules, not the program's minimum for tool buttons.
    button->setStyleSheet(QStringLiteral("QToolButton { min-width: 0px; min-height: 0px; padding: 0px; }"));
    button->installEventFilter(this);
    return button;
}

void QuickPanel::Pin(int slot) {
    const int index = navigator_.SelectedIndex();
    const CatalogueNode* node = workspace_.tree().nodeAt(index);
    if (!node || index <= 0) return;
    SettingsStore& store = workspace_.settings();
    // Both halves of the slot, also when the file refuses the first: the
    // store keeps them for this run, and the caption never names another node.
    try {
        store.WriteString(settings::kSection, CaptionKey(slot), node->caption);
    } catch (...) {
        store.WriteInteger(settings::kSection, IndexKey(slot), index);
        throw;
    }
    store.WriteInteger(settings::kSection, IndexKey(slot), index);
}

void QuickPanel::OpenSlot(int slot) {
    const int index = workspace_.settings().ReadInteger(settings::kSection, IndexKey(slot), 0);
    if (index <= 0 || !workspace_.tree().nodeAt(index)) return;
    program_.ShowProgram();
    // Selecting another node opens its note; the node already selected
    // leaves the view as it is.
    navigator_.SelectByIndex(index);
}

QString QuickPanel::SlotTitle(int slot) const {
    const QString title = workspace_.settings().ReadString(settings::kSection, CaptionKey(slot), UnsetCaption(slot));
    // A caption the user never changed is shown in the interface's language.
    return title == UnsetCaption(slot) ? ResString(msg::kQuickAccessSlot).arg(slot) : title;
}

QPoint QuickPanel::HomePosition() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QPoint(0, 0);
    const QRect area = screen->geometry();
    return QPoint(area.x() + area.width() - width(), area.y());
}

void QuickPanel::setVisible(bool visible) {
    // Every showing starts in the corner, wherever the panel was dragged.
    const bool showing = visible && !isVisible();
    if (showing) {
        move(HomePosition());
        movedByHand_ = false;
    }
    QWidget::setVisible(visible);
    // A window manager that frames the window as it maps may leave Qt with
    // the frame's first place; saying the corner once more puts both in
    // step (tool tips are placed from it).
    if (showing)
        QTimer::singleShot(200, this, [this] {
            if (isVisible() && !movedByHand_) move(HomePosition());
        });
}

QString QuickPanel::hoverText(const QObject* button) const {
    if (button == show_) return ResString(msg::kShowProgram);
    if (button == hide_) return ResString(msg::kHideProgram);
    const int slot = button->property("slot").toInt();
    return slot > 0 ? SlotTitle(slot) : QString();
}

bool QuickPanel::eventFilter(QObject* watched, QEvent* event) {
    // Without a title bar the window's title is not on view; the same text
    // is the button's tool tip.
    if (event->type() == QEvent::Enter) {
        const QString text = hoverText(watched);
        setWindowTitle(text);
        if (auto* button = qobject_cast<QToolButton*>(watched)) button->setToolTip(text);
    } else if (event->type() == QEvent::Leave) {
        setWindowTitle(QString());
    }
    return QWidget::eventFilter(watched, event);
}

bool QuickPanel::event(QEvent* event) {
    // Window systems that hand it the focus anyway: back on top when it goes.
    if (event->type() == QEvent::WindowDeactivate && isVisible()) raise();
    return QWidget::event(event);
}

void QuickPanel::mousePressEvent(QMouseEvent* event) {
    movedByHand_ = true;
    // As dragging a title bar would: the window system moves the window.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    dragging_ = true;
    dragOffset_ = event->globalPosition().toPoint() - pos();
}

void QuickPanel::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) move(event->globalPosition().toPoint() - dragOffset_);
}

void QuickPanel::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void QuickPanel::paintEvent(QPaintEvent*) {
    // A frame, so the panel stands out from whatever lies beneath it.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace korvel
