/*
 * Builds and runs the modal window in which a note's reminder is set, moved on, marked done or
 * switched off. Opening stamps the reminder file, fills the controls from it or with defaults,
 * then fixes the target note and shows the window. The buttons work from those controls and that
 * target, so filling must come before showing. Save compares the stamp before it writes or removes
 * the file, and has a reminder changed meanwhile kept first. The missing-date flag ties loading,
 * calendar and saving together: a day shown for lack of a stored one is refused until the user
 * picks a day.
 */
#include "reminders/ui/reminder_editor.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "catalogue/catalogue_navigator.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "catalogue/catalogue_tree.h"
#include "base/messages.h"
#include "notes/note_files.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "reminders/reminder_file.h"

namespace korvel {

namespace {

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Buttons in a dialog are auto-default otherwise, and Enter in the title line would press one
    // of them.
    button->setAutoDefault(false);
    return button;
}

// The first non-empty caption among the nodes with this NoteId; the walk does not stop early, so
// the emptiness test keeps later matches out. Empty when no node matches.
QString CaptionOf(const CatalogueTree& tree, const QString& noteId) {
    QString caption;
    tree.forEach([&](const CatalogueNode& node) {
        if (caption.isEmpty() && node.noteId == noteId) caption = node.caption;
    });
    return caption;
}

}  // namespace

ReminderEditor::ReminderEditor(Workspace& workspace, CatalogueNavigator& navigator, QTextEdit& editor, QWidget& window)
    : QDialog(&window), workspace_(workspace), navigator_(navigator), noteEditor_(editor), window_(window) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Напоминание к записи"));
    // A tool window with only a close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // With this size showAs moves the window by 192 and 191 pixels from the main window's centre,
    // the halves being rounded down.
    setFixedSize(385, 382);

    enabled_ = new QCheckBox(QStringLiteral("Включить"), this);
    enabled_->setObjectName(QStringLiteral("sCheckBox1"));
    enabled_->setChecked(true);
    title_ = new QLineEdit(QStringLiteral("sEdit1"), this);
    title_->setObjectName(QStringLiteral("sEdit1"));
    auto* when = new QLabel(QStringLiteral("Когда:"), this);
    when->setObjectName(QStringLiteral("sLabel1"));
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QStringLiteral("sMonthCalendar1"));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    QTextCharFormat weekend = calendar_->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QColor(220, 60, 60));
    calendar_->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar_->setWeekdayTextFormat(Qt::Sunday, weekend);
    // Set before the signals below are connected, so it does not pass for a choice of the user.
    calendar_->setSelectedDate(ProgramClock().Now().date());
    // A day the user picks (by pointer or keyboard) is a date set again.
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { dateMissing_ = false; });
    // Clicking the day already selected changes no selection, so the connection above would miss a
    // user who confirms the day shown; this one catches it.
    connect(calendar_, &QCalendarWidget::clicked, this, [this] { dateMissing_ = false; });
    damage_ = new QLabel(this);
    damage_->setObjectName(QStringLiteral("ReminderDamage"));
    damage_->setWordWrap(true);
    damage_->setStyleSheet(QStringLiteral("color: #c03020;"));
    damage_->hide();

    auto* hourLabel = new QLabel(QStringLiteral("Час:"), this);
    hourLabel->setObjectName(QStringLiteral("sLabel3"));
    hour_ = new QSpinBox(this);
    hour_->setObjectName(QStringLiteral("sSpinEdit1"));
    hour_->setRange(1, 24);
    hour_->setValue(12);
    auto* minuteLabel = new QLabel(QStringLiteral("Мин:"), this);
    minuteLabel->setObjectName(QStringLiteral("sLabel4"));
    minute_ = new QSpinBox(this);
    minute_->setObjectName(QStringLiteral("sSpinEdit2"));
    minute_->setRange(0, 59);
    minute_->setValue(0);

    auto* repeats = new QGroupBox(QStringLiteral("Повторы события:"), this);
    repeats->setObjectName(QStringLiteral("sGroupBox1"));
    monthly_ = new QCheckBox(QStringLiteral("Каждый месяц"), repeats);
    monthly_->setObjectName(QStringLiteral("sCheckBox3"));
    auto* repeatsLayout = new QHBoxLayout(repeats);
    repeatsLayout->setContentsMargins(8, 4, 8, 4);
    repeatsLayout->addWidget(monthly_);

    QPushButton* done = MakeButton(this, "sBitBtn3", QStringLiteral("Сделано"));
    QPushButton* save = MakeButton(this, "sBitBtn1", QStringLiteral("Сохранить"));
    QPushButton* cancel = MakeButton(this, "sBitBtn2", QStringLiteral("Отмена"));
    // Never shown: the label only stores the kind, which showAs sets and kind() reads back.
    kind_ = new QLabel(QStringLiteral("TYPE"), this);
    kind_->setObjectName(QStringLiteral("sLabel2"));
    kind_->hide();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    column->addWidget(enabled_);
    column->addWidget(title_);
    column->addWidget(when);
    column->addWidget(damage_);
    column->addWidget(calendar_, 1);
    auto* time = new QHBoxLayout();
    time->addWidget(hourLabel);
    time->addWidget(hour_);
    time->addSpacing(16);
    time->addWidget(minuteLabel);
    time->addWidget(minute_);
    time->addStretch(1);
    column->addLayout(time);
    column->addWidget(repeats);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(done);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    // clicked comes from the user alone, unlike toggled, so the setChecked calls in showAs,
    // EnableClicked and MarkDone raise no question.
    connect(enabled_, &QCheckBox::clicked, this, [this](bool ticked) { EnableClicked(ticked); });
    connect(save, &QPushButton::clicked, this, [this] { RunCommand([this] { Save(); }); });
    connect(done, &QPushButton::clicked, this, [this] { RunCommand([this] { MarkDone(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString ReminderEditor::kind() const { return kind_->text(); }

// Worked out from target_ at each call, so it is meaningful only once showAs has set the target.
QString ReminderEditor::reminderPath() const { return NoteFiles::For(target_).reminder; }

// ---------------------------------------------------------------- opening

void ReminderEditor::setDay(const QDate& day) {
    // Without the blocker selectionChanged would clear dateMissing_, and a damaged reminder could
    // be saved with a day nobody chose.
    const QSignalBlocker quiet(calendar_);
    calendar_->setSelectedDate(day);
}

void ReminderEditor::loadReminder(const QString& path, const QString& noteId) {
    // A damaged file is mended here rather than refused: what reads is
    // shown, and nothing is written unless the user saves.
    QString problem;
    const ReminderRecord reminder = SalvageReminderFile(path, &problem);
    // The calendar cannot show "no date", so it shows today and the flag remembers that the day is
    // not a real one.
    dateMissing_ = !reminder.date.isValid();
    setDay(dateMissing_ ? ProgramClock().Now().date() : reminder.date);
    QString title = reminder.title;
    // The caption fills in only for a damaged file. A file that reads well but has no title leaves
    // the line empty, and Save then asks for one.
    if (title.isEmpty() && !problem.isEmpty()) title = CaptionOf(workspace_.tree(), noteId);
    title_->setText(title);
    // A missing hour or minute falls back to 12 and 0, the values a new reminder starts with.
    hour_->setValue(reminder.hour.isEmpty() ? 12 : reminder.hour.toInt());
    minute_->setValue(reminder.minute.isEmpty() ? 0 : reminder.minute.toInt());
    monthly_->setChecked(reminder.monthly);
    damage_->setText(problem.isEmpty() ? QString() : ResString(msg::kReminderDamaged).arg(problem));
    damage_->setVisible(!problem.isEmpty());
}

// Does nothing while the note editor is hidden or when the open note's id gives no valid files.
// Every control is set on both branches, because the window still holds the values of its last
// showing.
void ReminderEditor::OpenForNote() {
    if (!noteEditor_.isVisible()) return;
    const QString noteId = workspace_.state().NoteId;
    const NoteFiles files = NoteFiles::For(noteId);
    if (!files.isValid()) return;
    // Stamped before the file is looked for and read, so that a write landing in between can still
    // be noticed by keepOtherReminder.
    reminderStamp_ = StampFile(files.reminder);
    if (!QFileInfo::exists(files.reminder)) {
        // A new reminder: nothing of another note's reminder carries over.
        const CatalogueNode* node = workspace_.tree().nodeAt(navigator_.SelectedIndex());
        title_->setText(node ? node->caption : QString());
        setDay(ProgramClock().Now().date());
        // setDay keeps the calendar silent, so a flag left over from a damaged reminder has to be
        // cleared by hand. Today counts as a valid choice here.
        dateMissing_ = false;
        hour_->setValue(12);
        minute_->setValue(0);
        monthly_->setChecked(false);
        damage_->hide();
    } else {
        loadReminder(files.reminder, noteId);
    }
    showAs(QStringLiteral("NOTE"), noteId);
}

void ReminderEditor::OpenForListEntry(const QString& noteId) {
    const NoteFiles files = NoteFiles::For(noteId);
    // Unlike the reminder button, the list does not start a new reminder: the entry may be older
    // than the file's removal.
    if (!files.isValid() || !QFileInfo::exists(files.reminder)) return;
    reminderStamp_ = StampFile(files.reminder);
    loadReminder(files.reminder, noteId);
    showAs(QStringLiteral("MAIN"), noteId);
}

void ReminderEditor::showAs(const QString& kind, const QString& target) {
    // Every showing starts with the reminder on: a one-off "Сделано" on
    // another note must not switch off the next reminder made here.
    enabled_->setChecked(true);
    kind_->setText(kind);
    // The target must be set before the window runs, since Save and MarkDone find the file through
    // it. It stays the same even if another note is opened in the workspace.
    target_ = target;
    // Centred on the main window.
    move(window_.geometry().center() - QPoint(width() / 2, height() / 2));
    UserDialogs().ExecModal(*this);
}

// ---------------------------------------------------------------- buttons

void ReminderEditor::EnableClicked(bool ticked) {
    // Only ticking asks. A refusal takes the tick back, and that does not come round here again.
    if (!ticked) return;
    if (!UserDialogs().Confirm(ResString(msg::kDeleteReminders))) enabled_->setChecked(false);
}

// The switched-off case is settled first, so it needs neither date nor title. Otherwise all checks
// run before the file is touched, and a refused one leaves the window open with its contents for
// correction.
void ReminderEditor::Save() {
    if (!enabled_->isChecked()) {
        try {
            keepOtherReminder();
            RemoveReminderFile(reminderPath());
        } catch (const Error&) {
            // Switching off is never refused; a file that stays shows in the list.
        }
        UserDialogs().Plain(ResString(msg::kDisabled));
        emit reminderSet(false);
        return;
    }
    // Must come before the date is read: the calendar then shows today, which would pass the next
    // check.
    if (dateMissing_) {
        UserDialogs().Error(ResString(msg::kReminderChooseDate));
        return;
    }
    const QDate date = calendar_->selectedDate();
    // Only days are compared, so today is accepted whatever the hour.
    if (date < ProgramClock().Now().date()) {
        UserDialogs().Error(ResString(msg::kWrongDate));
        return;
    }
    if (title_->text().isEmpty()) {
        UserDialogs().Error(ResString(msg::kReminderNeedsTitle));
        return;
    }
    // A box whose text was wiped still returns a number from value(), so the text itself is
    // tested.
    if (hour_->cleanText().isEmpty()) hour_->setValue(12);
    if (minute_->cleanText().isEmpty()) minute_->setValue(0);
    // No leading zeros: 9 and 5 are stored as "9" and "5", and the summary shows 9:5.
    const QString hour = QString::number(hour_->value());
    const QString minute = QString::number(minute_->value());
    const NoteFiles files = NoteFiles::For(target_);
    if (!files.isValid()) throw Error(ResString(msg::kReminderNoNote));
    // Has to precede the write, which replaces the other copy's reminder.
    keepOtherReminder();
    WriteReminderFile(files.reminder, ReminderRecord{date, hour, minute, monthly_->isChecked(), title_->text()});

    if (noteEditor_.isVisible()) {
        appendSummaryToNote(ShortDate(date), hour, minute, monthly_->isChecked());
        workspace_.session().FlushIfEditing();
    }
    // Reached only when nothing above threw; after a failed write there is neither signal nor
    // closing.
    emit reminderSet(true);
    accept();
}

void ReminderEditor::keepOtherReminder() {
    // A reminder the other copy removed is not lost by writing ours.
    const QString path = reminderPath();
    // Nothing to keep when the file is gone or is still the one found at opening.
    if (!QFileInfo::exists(path) || !ChangedSince(path, reminderStamp_)) return;
    workspace_.KeepConflictCopy(target_);
    // Stamped anew, so a second Save after a failed write does not keep the same reminder twice.
    // If keeping it throws, the old stamp stays and the next attempt tries again.
    reminderStamp_ = StampFile(path);
}

void ReminderEditor::appendSummaryToNote(const QString& date, const QString& hour, const QString& minute, bool monthly) {
    const QStringList lines{
        ResString(msg::kReminderHeader),
        ResString(msg::kReminderDate) + date,
        ResString(msg::kReminderTime) + hour + QLatin1Char(':') + minute,
        monthly ? ResString(msg::kReminderMonthly) : ResString(msg::kReminderOnce),
        QString(32, QLatin1Char('-')),
    };
    QTextEdit& editor = noteEditor_;
    // A cursor of its own, so text selected in the editor is not replaced.
    QTextCursor cursor(editor.document());
    cursor.movePosition(QTextCursor::End);
    // One edit block makes the whole summary a single undo step.
    cursor.beginEditBlock();
    // Taken before the loop, whose first insertion would change the answer. An empty note takes
    // the first line in its existing block and ends with 5 blocks; a note of 3 blocks ends with 8.
    const bool empty = editor.document()->isEmpty();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 || !empty) cursor.insertBlock();
        cursor.insertText(lines[i]);
    }
    cursor.endEditBlock();
}

// A monthly reminder is not removed but moved on a month and handed to Save with its checks. A
// one-off has its file deleted, and the window closes only if that worked.
void ReminderEditor::MarkDone() {
    if (monthly_->isChecked()) {
        setDay(OneMonthOn(calendar_->selectedDate()));
        Save();
        return;
    }
    // Stays unticked if the removal fails, so pressing Save next tries the removal again.
    enabled_->setChecked(false);
    try {
        RemoveReminderFile(reminderPath());
    } catch (const Error&) {
        return;  // the window stays open
    }
    UserDialogs().Plain(ResString(msg::kDisabled));
    emit reminderSet(false);
    accept();
}

}  // namespace korvel
