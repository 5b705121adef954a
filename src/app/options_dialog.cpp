/*
 * Shows the program's options for editing and carries them between the controls and the settings
 * store. Open fills the controls from the store and runs the dialog; OK, once confirmed, writes
 * them back and calls the apply callback, while Reset writes default values straight to the store.
 * The autorun box is different: it takes effect as soon as it is toggled, so Cancel does not undo
 * it. Writes go through AllSteps, which tries them all before it reports a failure. ApplyOptions,
 * at the end, brings an open main window in line with the stored values.
 */
#include "app/options_dialog.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "app/main_window.h"
#include "app/program_fonts.h"
#include "catalogue/catalogue_model.h"
#include "notes/ui/note_editor.h"
#include "platform/app_dir.h"
#include "platform/autostart.h"
#include "platform/ui/colour_button.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/qt_colour.h"
#include "quickpanel/ui/quick_panel.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "base/messages.h"

namespace korvel {

namespace {

// The font keys are shared by Fill, Save and Reset, so that reading and writing cannot drift apart
// in spelling.
const QString kTreeFontKey = QStringLiteral("Tree_font");
const QString kNoteFontKey = QStringLiteral("Note_font");

// Runs every step even when one fails, then reports the first failure: a
// save or a reset never stops half-way. (A failing store keeps the values in
// memory all the same.)
class AllSteps {
public:
    // Catches only the program's own Error. Any other exception goes straight through and ends the
    // sequence.
    template <typename Step>
    void Run(Step step) {
        try {
            step();
        } catch (const Error& e) {
            // If the second and the fourth step fail, the second is kept and the fourth is
            // dropped.
            if (!failure_) failure_ = e;
        }
    }
    // Has to be the last call of a sequence: without it the collected failure would vanish
    // unnoticed.
    void ThrowFirstFailure() const {
        if (failure_) throw *failure_;
    }

private:
    // Empty as long as no step has failed.
    std::optional<Error> failure_;
};

// Selects the installed font of that name; none when it is not installed.
// The name stays on view, greyed, so the user sees which font is kept.
void SelectFont(QFontComboBox& box, const QString& name) {
    // The match ignores case, so "tahoma" finds "Tahoma". For an unknown name findText gives -1,
    // which deselects; the placeholder is drawn only in that state.
    box.setCurrentIndex(box.findText(name, Qt::MatchFixedString));
    box.setPlaceholderText(name);
}

// With nothing selected it returns the stored name, so pressing OK on a computer that lacks the
// font does not overwrite the user's choice.
QString FontName(const QFontComboBox& box, const QString& stored) {
    return box.currentIndex() < 0 ? stored : box.currentText();
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a spin box
    // would then press one of them.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Builds the controls without values; those arrive in Open. The signals are connected last,
// because updatePreview reads the preview and the tree tab's controls without checking that they
// exist.
OptionsDialog::OptionsDialog(SettingsStore& store, QString autostartDir, std::function<void()> apply, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      store_(store), autostartDir_(std::move(autostartDir)), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(QStringLiteral("Настройки Korvel"));
    setModal(true);
    setFixedSize(578, 485);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("sPageControl1"));
    pages_->addTab(buildGeneralTab(), QStringLiteral("Общие"));
    // Index 0 is the tree and 1 the note, here and in the member arrays. Only the tree tab gets
    // the preview.
    pages_->addTab(buildLookTab(0, true), QStringLiteral("Дерево категорий"));
    pages_->addTab(buildLookTab(1, false), QStringLiteral("Заметка"));

    QPushButton* ok = Button(this, "sBitBtn1", QStringLiteral("ОК"));
    QPushButton* cancel = Button(this, "sBitBtn2", QStringLiteral("Отмена"));
    for (QPushButton* b : {ok, cancel}) b->setMinimumWidth(90);
    connect(ok, &QPushButton::clicked, this, &OptionsDialog::onOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* column = new QVBoxLayout(this);
    column->addWidget(pages_, 1);
    column->addLayout(buttons);

    // The note tab is connected too, though the preview reads index 0 alone; a change there just
    // paints the same look again.
    for (int tab = 0; tab < 2; ++tab) {
        connect(fontColour_[tab], &ColourButton::colourChanged, this, &OptionsDialog::updatePreview);
        connect(background_[tab], &ColourButton::colourChanged, this, &OptionsDialog::updatePreview);
        connect(size_[tab], &QSpinBox::valueChanged, this, &OptionsDialog::updatePreview);
        connect(font_[tab], &QComboBox::currentIndexChanged, this, &OptionsDialog::updatePreview);
    }
    // Connected to toggled, so it fires for the user's click and also when Fill changes the box.
    // Fill has to allow for that.
    connect(autorun_, &QCheckBox::toggled, this, &OptionsDialog::onAutorunChanged);
}

// The page has no parent of its own; addTab gives it to the tab widget.
QWidget* OptionsDialog::buildGeneralTab() {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("sTabSheet1"));
    rtf_ = CheckBox(page, "sCheckBox1", QStringLiteral("Использовать формат RTF "));
    lastNote_ = CheckBox(page, "sCheckBox3", QStringLiteral("Открывать последнюю открытую заметку при запуске"));
    watch_ = CheckBox(page, "sCheckBox4", QStringLiteral("Обновлять дерево и заметки измененные по сети"));
    panel_ = CheckBox(page, "sCheckBox5", QStringLiteral("Показывать панель быстрого доступа"));
    autorun_ = CheckBox(page, "sCheckBox2", QStringLiteral("Автозапуск с Windows"));
    QPushButton* fonts = Button(page, "sBitBtn4", QStringLiteral("Повторная регистрация шрифтов в сиситеме"));
    QPushButton* reset = Button(page, "sBitBtn3", QStringLiteral("Сброс"));
    connect(fonts, &QPushButton::clicked, this, [this] { RegisterFonts(); });
    connect(reset, &QPushButton::clicked, this, [this] { onReset(); });

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setVerticalSpacing(10);
    int row = 0;
    // The five boxes take rows 0 to 4. The counter then makes row 5 a gap of 12 pixels, puts the
    // font button in row 6 and leaves row 7 to take the spare height.
    for (QCheckBox* box : {rtf_, lastNote_, watch_, panel_, autorun_}) grid->addWidget(box, row++, 0);
    grid->addWidget(reset, 0, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setRowMinimumHeight(row++, 12);
    grid->addWidget(fonts, row++, 0, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(0, 1);
    return page;
}

// One builder for two tabs: the index picks the object names and the places in the member arrays.
// It must be called exactly once for each index, and once with the preview, since the other
// methods use these members unchecked.
QWidget* OptionsDialog::buildLookTab(int tab, bool withPreview) {
    // The tree tab's controls, then the note tab's, by their design names.
    static const char* const kFontColour[] = {"sColorSelect2", "sColorSelect4"};
    static const char* const kBackground[] = {"sColorSelect1", "sColorSelect3"};
    static const char* const kSize[] = {"sSpinEdit1", "sSpinEdit2"};
    static const char* const kFont[] = {"sFontComboBox1", "sFontComboBox2"};
    auto* page = new QWidget();
    // The general page is sTabSheet1, so the tree page becomes sTabSheet2 and the note page
    // sTabSheet3.
    page->setObjectName(QStringLiteral("sTabSheet%1").arg(tab + 2));

    // Groups and labels are named too, so a language pack can reach them.
    const QString n = QString::number(tab + 1);
    // Adds the tab's number to the name to keep it unique in the dialog: SizeLabel1 is on the tree
    // tab, SizeLabel2 on the note tab.
    auto label = [&](QWidget* group, const QString& name, const QString& text) {
        auto* l = new QLabel(text, group);
        l->setObjectName(name + n);
        return l;
    };
    auto* colours = new QGroupBox(QStringLiteral("Цвета:"), page);
    colours->setObjectName(QStringLiteral("ColoursGroup") + n);
    auto* colourForm = new QFormLayout(colours);
    auto colourButton = [&](const char* name) {
        auto* button = new ColourButton(colours);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoRaise(false);
        button->setIconSize(QSize(56, 18));
        return button;
    };
    fontColour_[tab] = colourButton(kFontColour[tab]);
    background_[tab] = colourButton(kBackground[tab]);
    colourForm->addRow(label(colours, QStringLiteral("FontColourLabel"), QStringLiteral("Цвет шрифта:")), fontColour_[tab]);
    colourForm->addRow(label(colours, QStringLiteral("BackgroundLabel"), QStringLiteral("Фоновый цвет:")), background_[tab]);

    auto* fonts = new QGroupBox(QStringLiteral("Шрифт:"), page);
    fonts->setObjectName(QStringLiteral("FontGroup") + n);
    auto* fontForm = new QFormLayout(fonts);
    size_[tab] = new QSpinBox(fonts);
    size_[tab]->setObjectName(QString::fromLatin1(kSize[tab]));
    // The spin box clamps what it is given: a stored 0 is shown as 1, and OK then writes 1. This
    // also keeps the preview's point size above zero, which QFont requires.
    size_[tab]->setRange(1, 100);
    font_[tab] = new QFontComboBox(fonts);
    font_[tab]->setObjectName(QString::fromLatin1(kFont[tab]));
    // Only an installed font can be chosen: its name is what is stored.
    font_[tab]->setEditable(false);
    font_[tab]->setMinimumWidth(200);
    fontForm->addRow(label(fonts, QStringLiteral("SizeLabel"), QStringLiteral("Размер шрифта:")), size_[tab]);
    fontForm->addRow(label(fonts, QStringLiteral("FontLabel"), QStringLiteral("Шрифт:")), font_[tab]);

    auto* groups = new QVBoxLayout();
    groups->addWidget(colours);
    groups->addWidget(fonts);
    // These two boxes belong to the note tab alone, yet Fill and Save use them every time and so
    // depend on that tab being built.
    if (tab == 1) {
        relockAsks_ = CheckBox(page, "sCheckBox6", QStringLiteral("Спрашивать пароль после блокировки"));
        groups->addWidget(relockAsks_);
        strongProtection_ = CheckBox(page, "sCheckBox7", QStringLiteral("Строгая защита для новых паролей"));
        groups->addWidget(strongProtection_);
    }
    groups->addStretch(1);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(12, 12, 12, 12);
    row->addLayout(groups, 1);
    if (withPreview) {
        preview_ = new QTreeWidget(page);
        preview_->setObjectName(QStringLiteral("sTreeView1"));
        preview_->setHeaderHidden(true);
        preview_->setFixedWidth(200);
        // A neutral look for the time before Fill; updatePreview later replaces the family, the
        // size and both colours.
        QFont design(QStringLiteral("Tahoma"));
        design.setPointSize(8);
        preview_->setFont(design);
        QPalette look = preview_->palette();
        look.setColor(QPalette::Base, Qt::white);
        look.setColor(QPalette::Text, Qt::black);
        preview_->setPalette(look);
        const auto& icons = CatalogueIcons();
        auto* category = new QTreeWidgetItem(preview_, {QStringLiteral("Категория")});
        // Uses the second and third catalogue icons, so the list must hold at least three.
        category->setIcon(0, icons[1]);
        auto* sub = new QTreeWidgetItem(category, {QStringLiteral("Подкатегория")});
        sub->setIcon(0, icons[2]);
        category->setExpanded(true);
        // Choosing the category opens it. The item is null when the tree loses its current item,
        // hence the check.
        connect(preview_, &QTreeWidget::currentItemChanged, this, [](QTreeWidgetItem* item) {
            if (item) item->setExpanded(true);
        });
        row->addWidget(preview_);
    }
    return page;
}

// Reads the store afresh at every opening, so edits dropped by an earlier Cancel do not linger in
// the controls.
int OptionsDialog::Open() {
    pages_->setCurrentIndex(0);
    Fill();
    return UserDialogs().ExecModal(*this);
}

void OptionsDialog::Fill() {
    SettingsStore& store = store_;
    const QString& s = settings::kSection;
    // The autorun box starts as the entry is: filling it from Arun then acts
    // only where the two differ, and brings the entry in line.
    {
        // Without the blocker, merely showing the present state would count as a toggle, and
        // onAutorunChanged would write to the store and to the entry. The block ends with this
        // scope, so the later setChecked does fire.
        const QSignalBlocker quiet(autorun_);
        autorun_->setChecked(Autostart(autostartDir_).isSet());
    }
    // Read before anything touches the preview: updatePreview falls back to these names when no
    // font is selected.
    storedFont_[0] = store.ReadString(s, kTreeFontKey, settings::kDefaultFont);
    storedFont_[1] = store.ReadString(s, kNoteFontKey, settings::kDefaultFont);

    fontColour_[0]->setColour(ToQColor(settings::Read(store, settings::kTreeTextColourShown)));
    updatePreview();
    background_[0]->setColour(ToQColor(settings::Read(store, settings::kTreeBackColourShown)));
    updatePreview();
    size_[0]->setValue(settings::Read(store, settings::kTreeFontSize));
    rtf_->setChecked(settings::Read(store, settings::kRichText));
    SelectFont(*font_[0], storedFont_[0]);
    SelectFont(*font_[1], storedFont_[1]);
    // Called outright because a font box whose index did not change sends no signal, even though
    // the stored name behind it may be new.
    updatePreview();
    // With an entry present but Arun false, the box goes from on to off and onAutorunChanged
    // clears the entry. When the two agree, nothing is toggled and nothing is written.
    autorun_->setChecked(settings::Read(store, settings::kAutorun));
    lastNote_->setChecked(settings::Read(store, settings::kReopenLastNote));
    watch_->setChecked(settings::Read(store, settings::kChangeWatch));
    panel_->setChecked(settings::Read(store, settings::kQuickPanel));
    fontColour_[1]->setColour(ToQColor(settings::Read(store, settings::kNoteTextColourShown)));
    background_[1]->setColour(ToQColor(settings::Read(store, settings::kNoteBackColourShown)));
    size_[1]->setValue(settings::Read(store, settings::kNoteFontSize));
    relockAsks_->setChecked(settings::Read(store, settings::kAskPasswordAfterRelock));
    strongProtection_->setChecked(settings::Read(store, settings::kStrongProtection));
}

void OptionsDialog::updatePreview() {
    // Starting from the present palette changes just text and base and keeps the remaining roles.
    QPalette look = preview_->palette();
    look.setColor(QPalette::Text, fontColour_[0]->colour());
    look.setColor(QPalette::Base, background_[0]->colour());
    preview_->setPalette(look);
    // Under a style sheet the viewport keeps the palette it was polished
    // with; the background is its to paint.
    preview_->viewport()->setPalette(look);
    QFont font = preview_->font();
    // A font that is not installed is still asked for by its stored name; Qt then draws with a
    // substitute.
    font.setFamilies({FontName(*font_[0], storedFont_[0])});
    font.setPointSize(size_[0]->value());
    preview_->setFont(font);
}

// Declining the question closes the dialog like Cancel, with nothing saved. After a yes it closes
// as accepted whatever RunCommand returns.
void OptionsDialog::onOk() {
    if (!UserDialogs().Confirm(ResString(msg::kSaveOptions))) {
        reject();
        return;
    }
    RunCommand([this] { Save(); });
    accept();
}

// Writes all the options on the three tabs except autorun, which onAutorunChanged has already
// stored.
void OptionsDialog::Save() {
    SettingsStore& store = store_;
    const QString& s = settings::kSection;
    AllSteps steps;
    // Each write is a step of its own, so one that fails does not keep the following ones from
    // being tried.
    auto integer = [&](const char* key, int value) { steps.Run([&] { store.WriteInteger(s, QString::fromLatin1(key), value); }); };
    auto boolean = [&](const char* key, bool value) { steps.Run([&] { store.WriteBool(s, QString::fromLatin1(key), value); }); };
    auto text = [&](const QString& key, const QString& value) { steps.Run([&] { store.WriteString(s, key, value); }); };
    integer("TreeColorF", ToColourValue(fontColour_[0]->colour()));
    integer("TreeColor", ToColourValue(background_[0]->colour()));
    integer("TreeFSize", size_[0]->value());
    boolean("FRTF", rtf_->isChecked());
    // FontName passes the stored name through when the box has no selection.
    text(kTreeFontKey, FontName(*font_[0], storedFont_[0]));
    boolean("LlastZ", lastNote_->isChecked());
    boolean("ChangeUP", watch_->isChecked());
    boolean("FastPA", panel_->isChecked());
    text(kNoteFontKey, FontName(*font_[1], storedFont_[1]));
    integer("NoteColorF", ToColourValue(fontColour_[1]->colour()));
    integer("NoteColor", ToColourValue(background_[1]->colour()));
    integer("NoteFSize", size_[1]->value());
    // Takes the key from the setting itself, the same object Fill reads with, so the two cannot
    // differ.
    boolean(settings::kAskPasswordAfterRelock.name, relockAsks_->isChecked());
    boolean(settings::kStrongProtection.name, strongProtection_->isChecked());
    // The store holds every value even when its file could not take them.
    if (apply_) apply_();
    // Stands after apply_ because the throw ends the method; the program follows the new values
    // before the failure is reported.
    steps.ThrowFirstFailure();
}

// Writes to the store and leaves the controls as they are. That is enough because onReset closes
// the dialog afterwards, and the next Open fills it again.
void OptionsDialog::Reset() {
    SettingsStore& store = store_;
    const QString& s = settings::kSection;
    AllSteps steps;
    // Takes a QString, unlike its counterpart in Save, because the slot keys below are put
    // together at run time.
    auto integer = [&](const QString& key, int value) { steps.Run([&] { store.WriteInteger(s, key, value); }); };
    auto boolean = [&](const char* key, bool value) { steps.Run([&] { store.WriteBool(s, QString::fromLatin1(key), value); }); };
    auto text = [&](const QString& key, const QString& value) { steps.Run([&] { store.WriteString(s, key, value); }); };
    integer(QStringLiteral("TreeColorF"), settings::kFirstRunFontColour);
    integer(QStringLiteral("TreeColor"), settings::kFirstRunBackColour);
    integer(QStringLiteral("TreeFSize"), 8);
    integer(QStringLiteral("NoteColorF"), settings::kFirstRunFontColour);
    integer(QStringLiteral("NoteColor"), settings::kFirstRunBackColour);
    integer(QStringLiteral("NoteFSize"), 8);
    boolean("FRTF", true);
    // The reset reaches further than the dialog shows: this value, the language, the four quick
    // slots and the audio error setting have no control on the tabs.
    integer(QStringLiteral("Aindex"), 0);
    integer(QStringLiteral("Lang"), settings::kLangDefault);
    text(kTreeFontKey, settings::kDefaultFont);
    text(kNoteFontKey, settings::kDefaultFont);
    boolean("Arun", true);
    boolean("LlastZ", false);
    boolean("ChangeUP", true);
    boolean("FastPA", true);
    integer(QStringLiteral("Lang"), settings::kLangDefault);
    // Slot 2 gets its default caption with the number 2 under FastKey2, and 0 under FastK2.
    for (int slot = 1; slot <= 4; ++slot) {
        text(QStringLiteral("FastKey%1").arg(slot), QStringLiteral("Быстрый доступ%1").arg(slot));
        integer(QStringLiteral("FastK%1").arg(slot), 0);
    }
    // Name and default both come from the setting's own definition, so a changed default is
    // followed here without an edit.
    boolean(settings::kAskPasswordAfterRelock.name, settings::kAskPasswordAfterRelock.fallback);
    boolean(settings::kStrongProtection.name, settings::kStrongProtection.fallback);
    boolean(settings::kHideAudioError.name, settings::kHideAudioError.fallback);
    // Arun true means an autorun entry: the reset sets it, as the box would.
    steps.Run([&] { Autostart(autostartDir_).Set(ProgramFilePath()); });
    // FontsReg stays: it tells about this system's fonts, not a preference.
    steps.ThrowFirstFailure();
}

// Unlike in onOk, declining leaves the dialog open with the edits untouched.
void OptionsDialog::onReset() {
    // Nothing is written unless the user agrees; what was reset is said.
    if (!UserDialogs().Confirm(ResString(msg::kResetOptionsAsk))) return;
    // The message appears only when RunCommand returns true; after a failed reset the dialog
    // closes without it.
    if (RunCommand([this] { Reset(); })) UserDialogs().Information(ResString(msg::kOptionsResetDone));
    accept();
}

// Keeps the stored flag and the system's autorun entry in step. They are separate steps, so if the
// store cannot be written the entry is still set or cleared, and the store's failure is reported
// afterwards.
void OptionsDialog::onAutorunChanged(bool on) {
    RunCommand([this, on] {
        AllSteps steps;
        steps.Run([&] { store_.WriteBool(settings::kSection, QStringLiteral("Arun"), on); });
        steps.Run([&] {
            const Autostart entry(autostartDir_);
            if (on)
                entry.Set(ProgramFilePath());
            else
                entry.Clear();
        });
        steps.ThrowFirstFailure();
    });
}

void OptionsDialog::RegisterFonts() {
    // Start-up loads the faces at every run and sets FontsReg, so the button
    // does not ask it (it would never act): what it can still add is a face
    // put back into fonts/ since the start. The font boxes list it at once.
    try {
        RegisterProgramFonts();
        // Reached only when registering did not throw, so a failed attempt leaves the flag as it
        // was.
        store_.WriteBool(settings::kSection, QStringLiteral("FontsReg"), true);
    } catch (...) {
        // Fonts are a nicety; the system's serve as well.
    }
}

// Works from the store and not from the dialog, so the values must be written before it is called.
void ApplyOptions(MainWindow& window) {
    SettingsStore& store = window.settings();
    window.ApplyLook();
    // Governs what can be pasted or dropped into the editor from now on; text already there keeps
    // its formatting.
    window.editor().setAcceptRichText(settings::Read(store, settings::kRichText));
    // The timer is started only when it is idle, because start on a running timer would begin its
    // interval anew and put off the next check.
    QTimer& watch = window.timers().changeWatch;
    if (!settings::Read(store, settings::kChangeWatch))
        watch.stop();
    else if (!watch.isActive())
        watch.start();
    window.quickPanel().setVisible(settings::Read(store, settings::kQuickPanel));
    // The open note follows a change of the text mode (saved as it was read).
    RunCommand([&window] { window.notes().FollowTextMode(); });
}

}  // namespace korvel
