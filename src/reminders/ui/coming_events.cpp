#include "reminders/ui/coming_events.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QStyledItemDelegate>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "workspace/note_panels.h"
#include "reminders/reminder_scan.h"
#include "reminders/reminder_service.h"
#include "workspace/workspace.h"
#include "catalogue/catalogue_navigator.h"
#include "base/messages.h"
#include "platform/dialogs.h"
#include "platform/qt_colour.h"
#include "reminders/ui/reminder_editor.h"

namespace korvel {

namespace {

constexpr int kColourRole = Qt::UserRole + 1;
// Each entry carries its note, so a pass that refills the list cannot turn
// a row into another note's.
constexpr int kNoteIdRole = Qt::UserRole + 2;

// Each entry on its own colour, its text at the top-left corner in the
// list's font; an empty entry is white.
class EntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant colour = index.data(kColourRole);
        const QColor fill = text.isEmpty() || !colour.isValid() ? QColor(Qt::white) : ToQColor(colour.toInt());
        painter->save();
        painter->fillRect(option.rect, fill);
        painter->setFont(option.font);
        // The list's silver reads on the dark reds only; the light colours of
        // the coming days and hours get black text.
        painter->setPen(fill.lightnessF() > 0.6 ? QColor(Qt::black) : option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
        if (option.state & QStyle::State_Selected) {
            painter->setPen(QPen(option.palette.color(QPalette::Text), 1, Qt::DotLine));
            painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), option.fontMetrics.height() + 2);
    }
};

}  // namespace

ComingEvents::ComingEvents(Workspace& workspace, CatalogueNavigator& navigator, NotePanels& panels,
                           const Controls& controls, QObject* parent)
    : QObject(parent), workspace_(workspace), service_(workspace.reminders()), navigator_(navigator), ui_(controls) {
    setObjectName(QStringLiteral("ComingEvents"));
    list_ = ui_.upcoming;
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    list_->setFont(font);
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, QColor(192, 192, 192));
    list_->setPalette(palette);
    list_->setStyleSheet(QStringLiteral("QListWidget#sListBox1 { background: black; color: silver; }"));
    list_->setItemDelegate(new EntryDelegate(list_));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->clear();
    list_->addItem(QString());  // the design entry until the first pass
    list_->viewport()->installEventFilter(this);

    menu_ = new QMenu(list_);
    menu_->setObjectName(QStringLiteral("PopupMenu4"));
    QAction* toNote = menu_->addAction(QStringLiteral("К заметке"));
    toNote->setObjectName(QStringLiteral("R3"));
    menu_->addSeparator();
    QAction* postpone = menu_->addAction(QStringLiteral("Отсрочить"));
    postpone->setObjectName(QStringLiteral("N32"));
    // The menu acts on the entry it was opened for, by its note.
    connect(menu_, &QMenu::aboutToShow, this, [this] { menuNoteId_ = selectedNoteId(); });
    connect(toNote, &QAction::triggered, this, [this] {
        const QString noteId = menuNoteId_;
        RunCommand([this, noteId] { GoToNote(noteId); });
    });
    connect(postpone, &QAction::triggered, this, [this] {
        const QString noteId = menuNoteId_;
        RunCommand([this, noteId] { Postpone(noteId); });
    });
    hold_ = new QTimer(this);
    hold_->setObjectName(QStringLiteral("ComingEventsHold"));
    hold_->setSingleShot(true);
    connect(hold_, &QTimer::timeout, this, [this] {
        held_ = true;
        showMenuAt(pressedAt_);
    });
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        RunCommand([this, item] { GoToEntry(list_->row(item)); });
    });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        RunCommand([this, item] { GoToEntry(list_->row(item)); });
    });

    editor_ = new ReminderEditor(workspace_, navigator_, *ui_.editor, *ui_.window);
    connect(editor_, &ReminderEditor::reminderSet, this, [&panels](bool set) { panels.SetReminderImage(set); });
    connect(ui_.reminder, &QToolButton::clicked, this, [this] { RunCommand([this] { editor_->OpenForNote(); }); });

    connect(&service_, &ReminderService::alertDue, this, &ComingEvents::Alert);
    connect(&service_, &ReminderService::passApplied, this, &ComingEvents::applyPass);
    showBalloon = [this](const QString& title, const QString& text) {
        ui_.tray->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    };
}

void ComingEvents::applyPass(const ScanResult& result) {
    // The list follows the service's NoteIds row for row; the selected entry
    // stays selected wherever its note now stands.
    const QString selected = selectedNoteId();
    list_->clear();
    QListWidgetItem* keep = nullptr;
    for (const ScanEntry& entry : result.entries) {
        auto* item = new QListWidgetItem(entry.text);
        item->setData(kColourRole, DueColour(entry.state));
        item->setData(kNoteIdRole, entry.noteId);
        list_->addItem(item);
        if (!keep && !selected.isEmpty() && entry.noteId == selected) keep = item;
    }
    if (keep) list_->setCurrentItem(keep);
    ui_.notesCount->setText(QString::number(result.noteCount));
    ui_.remindersCount->setText(QString::number(result.reminderCount));
    emit passApplied();
}

void ComingEvents::Alert(const QString& title) {
    if (showBalloon) showBalloon(ResString(msg::kReminderBalloon), title);
    service_.PlayAlertSound();
}

// ---------------------------------------------------------------- list handlers

QString ComingEvents::selectedNoteId() const {
    const QListWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected() || item->text().isEmpty()) return QString();
    return item->data(kNoteIdRole).toString();
}

void ComingEvents::GoToEntry(int row) {
    const QListWidgetItem* item = list_->item(row);
    if (!item || item->text().isEmpty()) return;
    GoToNote(item->data(kNoteIdRole).toString());
}

void ComingEvents::GoToNote(const QString& noteId) {
    if (noteId.isEmpty()) return;
    CatalogueNode* before = workspace_.selectedNode();
    navigator_.SelectByNoteId(noteId);
    // A changed selection has opened the note already; otherwise the
    // selected node's note is opened now (from the home panel).
    if (workspace_.selectedNode() == before && before) workspace_.OpenNote(before);
}

void ComingEvents::Postpone(const QString& noteId) {
    if (noteId.isEmpty()) return;
    editor_->OpenForListEntry(noteId);
}

void ComingEvents::selectAt(const QPoint& viewportPos) {
    // The entry under the pointer, none below the last one.
    if (QListWidgetItem* item = list_->itemAt(viewportPos)) {
        list_->setCurrentItem(item);
    } else {
        list_->clearSelection();
        list_->setCurrentRow(-1);
    }
}

void ComingEvents::showMenuAt(const QPoint& viewportPos) { menu_->popup(list_->viewport()->mapToGlobal(viewportPos)); }

bool ComingEvents::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {  // a second press soon after the first
        auto* press = static_cast<QMouseEvent*>(event);
        const QPoint pos = press->position().toPoint();
        hold_->stop();
        held_ = false;
        if (press->button() == Qt::RightButton) {
            selectAt(pos);
            showMenuAt(pos);
            return true;
        }
        if (press->button() == Qt::LeftButton) {
            // A click opens the note; a press held still opens the menu, as
            // a right click does.
            selectAt(pos);
            pressedAt_ = pos;
            hold_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        }
        break;
    }
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (hold_->isActive() && (pos - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) hold_->stop();
        break;
    }
    case QEvent::MouseButtonRelease:
        hold_->stop();
        if (held_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // The end of a hold that opened the menu: not a click.
            held_ = false;
            return true;
        }
        break;
    case QEvent::Hide:
        hold_->stop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvel
