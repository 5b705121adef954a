#include "reminders/ui/coming_events.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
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
    connect(toNote, &QAction::triggered, this, [this] {
        if (list_->currentRow() >= 0 && list_->currentItem()->isSelected())
            RunCommand([this] { GoToEntry(list_->currentRow()); });
    });
    connect(postpone, &QAction::triggered, this, [this] { RunCommand([this] { PostponeSelected(); }); });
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
    // The list follows the service's NoteIds row for row.
    list_->clear();
    for (const ScanEntry& entry : result.entries) {
        auto* item = new QListWidgetItem(entry.text);
        item->setData(kColourRole, DueColour(entry.state));
        list_->addItem(item);
    }
    ui_.notesCount->setText(QString::number(result.noteCount));
    ui_.remindersCount->setText(QString::number(result.reminderCount));
    emit passApplied();
}

void ComingEvents::Alert(const QString& title) {
    if (showBalloon) showBalloon(ResString(msg::kReminderBalloon), title);
    service_.PlayAlertSound();
}

// ---------------------------------------------------------------- list handlers

void ComingEvents::GoToEntry(int row) {
    const QListWidgetItem* item = list_->item(row);
    if (!item || item->text().isEmpty()) return;
    const QStringList& ids = service_.upcomingIds();
    if (row >= ids.size()) return;
    CatalogueNode* before = workspace_.selectedNode();
    navigator_.SelectByNoteId(ids.at(row));
    // A changed selection has opened the note already; otherwise the
    // selected node's note is opened now (from the home panel).
    if (workspace_.selectedNode() == before && before) workspace_.OpenNote(before);
}

void ComingEvents::PostponeSelected() {
    const int row = list_->currentRow();
    const QListWidgetItem* item = list_->item(row);
    if (!item || !item->isSelected() || item->text().isEmpty()) return;
    const QStringList& ids = service_.upcomingIds();
    if (row >= ids.size()) return;
    editor_->OpenForListEntry(ids.at(row));
}

void ComingEvents::showMenuAt(const QPoint& viewportPos) { menu_->popup(list_->viewport()->mapToGlobal(viewportPos)); }

bool ComingEvents::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QPoint pos = press->position().toPoint();
        if (press->button() == Qt::RightButton || press->button() == Qt::LeftButton) {
            // The entry under the pointer, none below the last one.
            QListWidgetItem* item = list_->itemAt(pos);
            if (item) {
                list_->setCurrentItem(item);
            } else {
                list_->clearSelection();
                list_->setCurrentRow(-1);
            }
        }
        if (press->button() == Qt::RightButton) {
            showMenuAt(pos);
            return true;
        }
        if (press->button() == Qt::LeftButton) {
            // A left press opens the context menu as a right click would; the
            // click itself (itemClicked, Enter) still goes to the note.
            QTimer::singleShot(0, this, [this, pos] { showMenuAt(pos); });
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace korvel
