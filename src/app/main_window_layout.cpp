// The main window's widgets: tool bar, tree, editor, home panel, side bar,
// status bar, menus and tray, built once and recorded in MainWindowUi.
#include "app/main_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QScopedValueRollback>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOptionFrame>
#include <QSystemTrayIcon>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <tuple>

#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "app/about_box.h"
#include "app/features.h"
#include "app/app_info.h"
#include "app/options_dialog.h"
#include "app/program_fonts.h"
#include "catalogue/ui/catalogue_actions.h"
#include "catalogue/ui/catalogue_view.h"
#include "i18n/ui/language_menu.h"
#include "i18n/resource_strings.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/catalogue_store.h"
#include "notes/ui/editor_commands.h"
#include "notes/ui/note_editor.h"
#include "notes/note_recovery.h"
#include "notes/ui/picture_slots.h"
#include "platform/app_dir.h"
#include "base/messages.h"
#include "protection/ui/password_dialogs.h"
#include "reminders/ui/coming_events.h"
#include "update/ui/update_controller.h"
#include "search/ui/search_window.h"
#include "quickpanel/ui/quick_panel.h"
#include "platform/atomic_file.h"
#include "platform/audio_output.h"
#include "platform/ui/colour_button.h"
#include "platform/qt_colour.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"


namespace korvel {

namespace {

// Puts the main window together in steps that lean on one another. buildToolBar makes the bar but
// only leaves it in toolBar_; buildCentre stacks it above the tree, editor, home panel and side
// bar; buildMenus then hangs the Delete action on that tree, so the three have to run in this
// order. fitToolBarTexts needs the search field, buildTray the window's icon. Some controls get
// their handler on the spot, the others are just stored in ui_ to be wired elsewhere. Handlers
// read members such as treeView_ and treeMenu_ when they fire, so they may be connected before
// those exist.
const QString kHome = QStringLiteral("На главную");


// The icon argument is a bare file name in the resources: "expand" becomes
// :/icons/tools/expand.png. With an empty hint the button has no tool tip and its text falls back
// to the object name. The text is not drawn in the icon-only style, so a picture is what the user
// sees.
QToolButton* MakeButton(QWidget* parent, const QString& name, const QString& hint, const char* icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setText(hint.isEmpty() ? name : hint);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(QIcon(QStringLiteral(":/icons/tools/%1.png").arg(QLatin1String(icon))));
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    return button;
}

// The menu owns the action it returns. The object name is the only lasting way to find an item
// whose pointer the caller does not keep.
QAction* AddItem(QMenu* menu, const QString& name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

// Menu-bar items with a picture show it beside their caption (Qt shows the
// picture alone): the new-version item carries both.
class PictureAndCaptionStyle : public QProxyStyle {
public:
    // Over the program's own look (dark_look.cpp), whatever the desktop's.
    PictureAndCaptionStyle() : QProxyStyle(QStringLiteral("Fusion")) {}
    // Pixels between picture and caption. Measuring and drawing both use it; if they differed, the
    // caption would no longer fit the place reserved for it.
    static constexpr int kGap = 4;
    // Reserves room for picture, gap and caption side by side, then lets the base style add its
    // own margins. With a 16 pixel icon and a caption of 100 by 15, the contents passed on are 16
    // + 4 + 100 = 120 wide and 16 high, the larger of the two heights.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size, const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // The same test stands in drawControl. The two must agree, or an item would be measured
        // one way and painted the other. Items with just a picture or just a caption go to the
        // base style.
        if (type != CT_MenuBarItem || !item || item->icon.isNull() || item->text.isEmpty())
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const int extent = pixelMetric(PM_SmallIconSize, option, widget);
        const QSize text = item->fontMetrics.size(Qt::TextShowMnemonic, item->text);
        return QProxyStyle::sizeFromContents(type, option, QSize(extent + kGap + text.width(), qMax(extent, text.height())), widget);
    }
    // Paints in two passes: the base style draws an empty item for the background and highlight,
    // then picture and caption are laid over it as one centred block.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (element != CE_MenuBarItem || !item || item->icon.isNull() || item->text.isEmpty())
            return QProxyStyle::drawControl(element, option, painter, widget);
        QStyleOptionMenuItem frame(*item);  // the item's background and highlight
        // With picture and caption taken out of the copy, the base style has nothing but the frame
        // to paint. Left in, its own picture would show beneath the one drawn below.
        frame.icon = QIcon();
        frame.text.clear();
        QProxyStyle::drawControl(element, &frame, painter, widget);
        // One flag greys both halves: it chooses the icon's disabled variant and the palette group
        // of the caption.
        const bool enabled = item->state & State_Enabled;
        const int extent = pixelMetric(PM_SmallIconSize, option, widget);
        const int textWidth = item->fontMetrics.size(Qt::TextShowMnemonic, item->text).width();
        QRect place = item->rect;
        // Centres the block. For an item from x = 0 that is 136 wide, the centre is 67; a block of
        // 16 + 4 + 100 = 120 starts at 67 - 60 = 7, and the caption follows at 7 + 16 + 4 = 27.
        // setLeft moves only the left edge, so the rectangle still ends where the item ends.
        place.setLeft(item->rect.center().x() - (extent + kGap + textWidth) / 2);
        // Asking for the pixmap at the device's pixel ratio keeps the picture sharp on a scaled
        // screen.
        const QPixmap picture = item->icon.pixmap(QSize(extent, extent), painter->device()->devicePixelRatio(),
                                                  enabled ? QIcon::Normal : QIcon::Disabled);
        drawItemPixmap(painter, QRect(place.left(), place.top(), extent, place.height()), Qt::AlignCenter, picture);
        place.setLeft(place.left() + extent + kGap);
        // The mnemonic flag matches the one used for measuring: an ampersand in the caption marks
        // the underlined letter and takes no width of its own.
        drawItemText(painter, place, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
                     item->palette, enabled, item->text, QPalette::ButtonText);
    }
};

// The width at which a line edit shows the whole of a text, worked out as
// the edit's own size hint is.
int WidthShowing(const QLineEdit& edit, const QString& text) {
    // initFrom copies the edit's state, font metrics and palette into the option, so the style
    // measures this very edit and not a generic one.
    QStyleOptionFrame option;
    option.initFrom(&edit);
    // A frameless edit must report a line width of 0, or the style would add room for a border
    // that is not drawn.
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    option.state |= QStyle::State_Sunken;
    const QMargins margins = edit.textMargins() + edit.contentsMargins();
    // A text 100 pixels wide in an edit without margins gives 100 + 4 + 0 + 0 + 1 = 105; the style
    // then adds the frame around it.
    const int inner = edit.fontMetrics().horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right() + 1;
    // Only the width of the answer is used, so the height is simply the edit's own hint.
    return edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, edit.sizeHint().height()), &edit).width();
}

}  // namespace

// ---------------------------------------------------------------- layout

void MainWindow::buildToolBar() {
    // The window is the parent just for now: when buildCentre adds the bar to its column, the
    // layout hands it to the central widget.
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("sPanel2"));
    bar->setFixedHeight(73);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(1);

    QToolButton* expand = MakeButton(bar, QStringLiteral("sSpeedButton14"), QStringLiteral("Развернуть все"), "expand");
    QToolButton* collapse = MakeButton(bar, QStringLiteral("sSpeedButton13"), QStringLiteral("Свернуть дерево"), "collapse");
    QToolButton* home = MakeButton(bar, QStringLiteral("sBitBtn2"), kHome, "home");
    // The tree does not exist yet at this point. The lambda captures the window and looks
    // treeView_ up at the click, by which time buildCentre has set it; capturing the pointer's
    // present value would not work.
    connect(expand, &QToolButton::clicked, this, [this] { treeView_->expandAll(); });
    connect(collapse, &QToolButton::clicked, this, [this] { treeView_->collapseAll(); });
    connect(home, &QToolButton::clicked, this, [this] { Guarded([this] { Home(); }); });

    auto* site = new QLabel(bar);
    site->setObjectName(QStringLiteral("sLabel3"));
    // The host alone keeps the tool bar narrow; the link opens the whole address.
    const QUrl siteUrl(MakerSiteAddress(*services_.settings));
    // An address without a scheme is parsed as a plain path and has no host, so the whole text is
    // shown instead. It is escaped because the label reads it as HTML. The href is a mere token:
    // the handler below ignores it and calls openMakerSite.
    site->setText(QStringLiteral("<a href=\"site\">%1</a>").arg((siteUrl.host().isEmpty() ? siteUrl.toString() : siteUrl.host()).toHtmlEscaped()));
    site->setToolTip(siteUrl.toString());
    // Makes the link clickable but leaves the text unselectable. The label does not open links by
    // itself, so the click arrives as linkActivated.
    site->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(site, &QLabel::linkActivated, this, [this] { openMakerSite(); });

    // From here to the end of the method no control is connected to anything: what the later
    // buttons do is decided by whoever uses their ui_ handles.
    QToolButton* newCategory = ui_.newCategory = MakeButton(bar, QStringLiteral("sSpeedButton1"), QStringLiteral("Новая категория"), "new");
    QToolButton* newSub = ui_.newSubcategory = MakeButton(bar, QStringLiteral("sSpeedButton2"), QStringLiteral("Новая подкатегория"), "newsub");
    auto* search = new QLineEdit(bar);
    search->setObjectName(QStringLiteral("sEdit1"));
    search->setPlaceholderText(QStringLiteral("Поиск по дереву"));
    search->setToolTip(QStringLiteral("Поиск по дереву (Ctrl+Shift+F)"));
    // Two handles to one field: fitToolBarTexts and the Ctrl+Shift+F action use the member, other
    // code the one in ui_.
    treeSearch_ = ui_.treeSearch = search;
    QToolButton* find = ui_.treeFind = MakeButton(bar, QStringLiteral("sSpeedButton3"), QStringLiteral("Поиск"), "find");

    // The place in the bar follows the order of the addWidget calls, not the order of creation.
    for (QWidget* w : std::initializer_list<QWidget*>{expand, collapse, home}) row->addWidget(w);
    row->addSpacing(4);
    for (QWidget* w : std::initializer_list<QWidget*>{newCategory, newSub, search, find}) row->addWidget(w);
    row->addSpacing(4);

    // Note commands: settings, bold, underline, font, colour, line, print,
    // table, and the search in the note.
    QToolButton* noteSettings = ui_.noteSettings = MakeButton(bar, QStringLiteral("sSpeedButton4"), QStringLiteral("Настройки заметки"), "settings");
    // Starts greyed out, and nothing in this method enables it again; that is left to the holder
    // of ui_.noteSettings.
    noteSettings->setEnabled(false);
    row->addWidget(noteSettings);
    // The hints are Cyrillic and need fromUtf8, while the object names are plain ASCII. The name
    // also decides which handle receives the button, so a renamed entry has to be changed in the
    // comparison below as well.
    for (auto [name, hint, icon] : {std::tuple{"sSpeedButton8", "Жирный", "bold"}, std::tuple{"sSpeedButton11", "Подчёркнутый", "underline"}}) {
        QToolButton* b = MakeButton(bar, QString::fromLatin1(name), QString::fromUtf8(hint), icon);
        // Being checkable, the button can stay pressed and so show whether the format is on.
        b->setCheckable(true);
        row->addWidget(b);
        (b->objectName() == QLatin1String("sSpeedButton8") ? ui_.bold : ui_.underline) = b;
    }
    row->addWidget(ui_.font = MakeButton(bar, QStringLiteral("sSpeedButton9"), QStringLiteral("Шрифт"), "font"));
    auto* fontColour = ui_.fontColour = new ColourButton(bar);
    fontColour->setObjectName(QStringLiteral("sColorSelect1"));
    fontColour->setToolTip(QStringLiteral("Цвет шрифта"));
    row->addWidget(fontColour);
    row->addWidget(ui_.insertLine = MakeButton(bar, QStringLiteral("sSpeedButton10"), QStringLiteral("Вставить линию"), "line"));
    row->addWidget(ui_.print = MakeButton(bar, QStringLiteral("sSpeedButton12"), QStringLiteral("Печать заметки"), "print"));
    row->addWidget(ui_.insertTable = MakeButton(bar, QStringLiteral("sSpeedButton15"), QStringLiteral("Вставить таблицу"), "table"));
    auto* noteSearch = ui_.noteSearch = new QLineEdit(bar);
    noteSearch->setObjectName(QStringLiteral("sEdit2"));
    noteSearch->setToolTip(QStringLiteral("Поиск по заметке"));
    // The field may shrink to 70 pixels in a narrow window and stops growing at 120, so spare room
    // goes to the stretch after it.
    noteSearch->setMinimumWidth(70);
    noteSearch->setMaximumWidth(120);
    row->addWidget(noteSearch);
    QToolButton* noteFind = ui_.noteFind = MakeButton(bar, QStringLiteral("sSpeedButton16"), QStringLiteral("Найти"), "find");
    // Replaces the text MakeButton took from the hint; the tool tip keeps the hint.
    noteFind->setText(QStringLiteral("Поиск"));
    row->addWidget(noteFind);
    // Takes up the slack of a wide window and so holds the link and the word panel at the right
    // edge.
    row->addStretch(1);

    // The site link sits above the word panel: side by side they would take
    // the room the search field needs at the default window width.
    auto* wordPanel = new QFrame(bar);
    wordPanel->setObjectName(QStringLiteral("sPanel6"));
    auto* wordRow = new QHBoxLayout(wordPanel);
    wordRow->setContentsMargins(0, 0, 0, 0);
    wordLabel_ = new QLabel(wordPanel);
    wordLabel_->setObjectName(QStringLiteral("sLabel1"));
    // A fixed width keeps the bar from shifting when a longer or shorter word is shown.
    wordLabel_->setFixedWidth(121);
    QToolButton* copyWord = ui_.copyWord = MakeButton(wordPanel, QStringLiteral("sBitBtn1"), QStringLiteral("Копировать слово"), "copy");
    wordRow->addWidget(wordLabel_);
    wordRow->addWidget(copyWord);
    // Created without a parent; addLayout below makes it part of the row, which then owns it.
    auto* right = new QVBoxLayout();
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    // With an equal stretch above and below, the two lines stay in the vertical middle of the bar.
    right->addStretch(1);
    right->addWidget(site, 0, Qt::AlignRight);
    right->addWidget(wordPanel, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);

    // buildCentre picks the bar up from here, so this has to be set before it runs.
    toolBar_ = bar;
}
// Expects toolBar_, model_ and the workspace to be ready. The column holds the tool bar above a
// body row of tree, editor or home panel, and side bar; the status bar is set on the window
// itself. It leaves treeView_, editor_, homePanel_ and the status labels behind for the other
// methods.
void MainWindow::buildCentre() {
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolBar_);

    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(2);
    // The stretch of 1 gives the body all height that the fixed tool bar leaves.
    column->addLayout(body, 1);

    auto* view = ui_.catalogueView = new CatalogueView(central);
    // Acts only while the home panel is up: it asks the workspace to open the selected node and
    // answers true. Otherwise it does nothing and answers false. How the opening went is not part
    // of the answer.
    view->opensInstead = [this] {
        if (!homeShown()) return false;
        Guarded([this] { workspace_.OpenSelected(); });
        return true;
    };
    // Moves the keyboard focus from the tree into the note. It answers false when the home panel
    // is shown or the editor is hidden, since a hidden widget cannot take the focus.
    view->entersNote = [this] {
        if (homeShown() || !editor_->isVisible()) return false;
        editor_->setFocus(Qt::TabFocusReason);
        return true;
    };
    treeView_ = view;
    treeView_->setObjectName(QStringLiteral("sTreeView1"));
    // The model must be set before the selection model further down. setModel gives the view a
    // fresh selection model of its own, which would push out the workspace's one, and Qt refuses a
    // selection model that works on a different model than the view.
    treeView_->setModel(model_);
    treeView_->setHeaderHidden(true);
    treeView_->setFixedWidth(321);
    treeView_->setIndentation(19);
    treeView_->setMouseTracking(true);  // hot tracking
    treeView_->setAllColumnsShowFocus(true);
    treeView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    treeView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view measures one row and takes that height for the rest, so this holds only while the
    // rows are equally high. A delegate with taller rows would be cut off.
    treeView_->setUniformRowHeights(true);  // keeps 100,000 nodes fast
    // Makes the view emit customContextMenuRequested, which is connected below to open treeMenu_.
    treeView_->setContextMenuPolicy(Qt::CustomContextMenu);
    body->addWidget(treeView_);
    // The workspace owns the selection; the view shows it and keeps the
    // current node in sight.
    treeView_->setSelectionModel(&workspace_.selection());
    // When the selection model loses its current node, the index passed is invalid and scrollTo
    // does nothing with it.
    connect(&workspace_.selection(), &QItemSelectionModel::currentChanged, treeView_,
            [this](const QModelIndex& current) { treeView_->scrollTo(current); });
    // Another copy's catalogue comes with the branches open as they were.
    connect(&workspace_, &Workspace::catalogueAboutToReload, this, [this] {
        // Remembers the open branches by note id, because an index is good only for the model as
        // it was before the reload. Nodes without children have nothing to open, and nodes without
        // an id could not be found again, so both are left out.
        expandedIds_.clear();
        tree_.forEach([&](const CatalogueNode& node) {
            if (!node.children.empty() && !node.noteId.isEmpty() && treeView_->isExpanded(model_->indexFor(&node)))
                expandedIds_.insert(node.noteId);
        });
    });
    // The second half of the pair: opens the nodes whose id was remembered. A node deleted
    // meanwhile is not met, and a new one is not in the set and is left alone.
    connect(&workspace_, &Workspace::catalogueReloaded, this, [this] {
        tree_.forEach([&](CatalogueNode& node) {
            if (expandedIds_.contains(node.noteId)) treeView_->setExpanded(model_->indexFor(&node), true);
        });
    });
    // The notice stays for 15 seconds and covers the path label meanwhile; the autosave label is a
    // permanent widget and remains in view.
    connect(&workspace_, &Workspace::catalogueNotice, this, [this](const QString& text) { statusBar()->showMessage(text, 15000); });
    // Clears what still speaks of the forgotten note: the home panel takes the editor's place, the
    // reminder image is switched off and the path is emptied.
    connect(&workspace_, &Workspace::noteForgotten, this, [this] {
        ShowHomePanel();
        SetReminderImage(false);
        SetStatusPath(QString());
    });
    // The position comes in the viewport's coordinates, hence the mapping from the viewport and
    // not from the tree. treeMenu_ is made later, in buildMenus, and read only when the menu is
    // asked for.
    connect(treeView_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { treeMenu_->popup(treeView_->viewport()->mapToGlobal(pos)); });

    editor_ = new QTextEdit(central);
    editor_->setObjectName(QStringLiteral("sRichEdit1"));
    workspace_.AttachDocument(*editor_->document());
    QFont base(QStringLiteral("Tahoma"));  // the base font of notes, 11 pixels high
    base.setPixelSize(11);
    editor_->setFont(base);
    // Delivers mouse moves with no button held. It is set on the viewport because that is the
    // widget that receives them.
    editor_->viewport()->setMouseTracking(true);
    // Editor and home panel sit in the same row with the same stretch and both start hidden.
    // Whichever is shown later fills the space between tree and side bar.
    editor_->hide();
    body->addWidget(editor_, 1);

    homePanel_ = new QFrame(central);
    homePanel_->setObjectName(QStringLiteral("sPanel3"));
    auto* home = new QVBoxLayout(homePanel_);
    auto* counts = new QHBoxLayout();
    auto* notesLabel = new QLabel(QStringLiteral("Заметок:"), homePanel_);
    notesLabel->setObjectName(QStringLiteral("sLabel2"));
    // The dots stand in both counters until real numbers are written.
    notesCount_ = new QLabel(QStringLiteral("..."), homePanel_);
    notesCount_->setObjectName(QStringLiteral("sLabel5"));
    ui_.notesCount = notesCount_;
    auto* remindLabel = new QLabel(QStringLiteral("С напоминаниями:"), homePanel_);
    remindLabel->setObjectName(QStringLiteral("sLabel4"));
    remindersCount_ = new QLabel(QStringLiteral("..."), homePanel_);
    remindersCount_->setObjectName(QStringLiteral("sLabel6"));
    ui_.remindersCount = remindersCount_;
    counts->addWidget(notesLabel);
    counts->addWidget(notesCount_);
    counts->addSpacing(24);
    counts->addWidget(remindLabel);
    counts->addWidget(remindersCount_);
    counts->addStretch(1);
    home->addLayout(counts);
    auto* upcomingLabel = new QLabel(QStringLiteral("Ближайшие события: "), homePanel_);
    upcomingLabel->setObjectName(QStringLiteral("sLabel7"));
    home->addWidget(upcomingLabel);
    upcoming_ = ui_.upcoming = new QListWidget(homePanel_);
    upcoming_->setObjectName(QStringLiteral("sListBox1"));
    home->addWidget(upcoming_, 1);
    auto* banner = new QLabel(QStringLiteral("Выберите или создайте заметку"), homePanel_);
    banner->setObjectName(QStringLiteral("sPanel4"));
    banner->setAlignment(Qt::AlignCenter);
    banner->setMinimumHeight(48);
    home->addWidget(banner);
    homePanel_->hide();
    body->addWidget(homePanel_, 1);

    auto* side = new QFrame(central);
    side->setObjectName(QStringLiteral("sPanel5"));
    auto* sideColumn = new QVBoxLayout(side);
    sideColumn->setContentsMargins(2, 4, 2, 4);
    // Names run from 5 to 7 and array places from 0 to 2: sSpeedButton6 goes to pictureSlots[1].
    // The empty hint leaves the slots without a tool tip.
    for (int i = 5; i <= 7; ++i) {
        QToolButton* slot = ui_.pictureSlots[size_t(i - 5)] = MakeButton(side, QStringLiteral("sSpeedButton%1").arg(i), QString(), "picture");
        sideColumn->addWidget(slot);
    }
    auto* background = ui_.background = new ColourButton(side);
    background->setObjectName(QStringLiteral("sColorSelect2"));
    background->setToolTip(QStringLiteral("Фон заметки"));
    sideColumn->addWidget(background);
    reminderButton_ = ui_.reminder = MakeButton(side, QStringLiteral("sSpeedButton17"), QStringLiteral("Добавить напоминание"), "reminder");
    sideColumn->addWidget(reminderButton_);
    sideColumn->addStretch(1);
    body->addWidget(side);

    setCentralWidget(central);

    statusBar_ = new QStatusBar(this);
    statusBar_->setObjectName(QStringLiteral("sStatusBar1"));
    statusPath_ = new QLabel(statusBar_);
    // A long path is cut at the right; it never pushes the autosave
    // indicator out of the window.
    statusPath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar_->addWidget(statusPath_, 1);
    autosavePanel_ = new QLabel(QStringLiteral("Автосохранение"), statusBar_);
    autosavePanel_->setObjectName(QStringLiteral("sPanel1"));
    autosavePanel_->hide();
    // Permanent widgets sit at the right and are not covered by temporary messages, unlike the
    // path label added with addWidget.
    statusBar_->addPermanentWidget(autosavePanel_);
    setStatusBar(statusBar_);

    // The box is in no layout and stays hidden; it exists as an object with a name and is not part
    // of what the user sees.
    languages_ = new QComboBox(central);
    languages_->setObjectName(QStringLiteral("sComboBox1"));
    languages_->hide();
}

// Run after buildCentre, since the Delete action is added to treeView_. Only leaving the program,
// the about box and the jump to the tree search are connected here; the other items are reached
// through ui_ or by object name.
void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    QMenu* options = bar->addMenu(QStringLiteral("Настройки"));
    options->setObjectName(QStringLiteral("Settings1"));
    ui_.optionsItem = AddItem(options, QStringLiteral("Global1"), QStringLiteral("Глобальные"));
    options->addSeparator();
    connect(AddItem(options, QStringLiteral("Exit1"), QStringLiteral("Выход")), &QAction::triggered, this, [this] { Exit(); });

    QMenu* categories = bar->addMenu(QStringLiteral("Категории"));
    categories->setObjectName(QStringLiteral("Categories1"));
    ui_.newCategoryItem = AddItem(categories, QStringLiteral("NewCategory1"), QStringLiteral("Новая категория"));
    // A shortcut on a menu item works in the whole window by default, wherever the focus is.
    // Delete below is the exception.
    ui_.newCategoryItem->setShortcut(QKeySequence::New);
    ui_.newSubcategoryItem = AddItem(categories, QStringLiteral("NewSubcategory1"), QStringLiteral("Новая подкатегория"));
    categories->addSeparator();
    ui_.iconItem = AddItem(categories, QStringLiteral("Icon1"), QStringLiteral("Иконка"));
    categories->addSeparator();
    ui_.renameItem = AddItem(categories, QStringLiteral("Rename1"), QStringLiteral("Переименовать"));
    ui_.renameItem->setShortcut(QKeySequence(Qt::Key_F2));

    QMenu* note = bar->addMenu(QStringLiteral("Заметка"));
    note->setObjectName(QStringLiteral("Note1"));
    ui_.protectItem = AddItem(note, QStringLiteral("N5"), QStringLiteral("Зашифровать"));
    // Qt flips the check mark before it emits triggered, so a handler that does not go through
    // with the change has to set the mark back.
    ui_.protectItem->setCheckable(true);
    ui_.strengthenItem = AddItem(note, QStringLiteral("Strengthen1"), ResString(msg::kStrengthenProtection));
    ui_.searchNotesItem = AddItem(note, QStringLiteral("SearchNotes1"), QStringLiteral("Поиск по всем заметкам"));
    ui_.searchNotesItem->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    note->addSeparator();
    QAction* remove = ui_.deleteItem = AddItem(note, QStringLiteral("Delete1"), QStringLiteral("Удалить"));
    // Delete removes a note only from the tree: in a text field it deletes text.
    remove->setShortcut(QKeySequence::Delete);
    // A widget shortcut fires only while a widget that carries the action has the focus.
    remove->setShortcutContext(Qt::WidgetShortcut);
    // That widget is the tree. Without this line the menu alone would carry the action, and the
    // key would do nothing in the tree.
    treeView_->addAction(remove);
    ui_.trashItem = AddItem(note, QStringLiteral("Trash1"), QStringLiteral("Корзина"));
    ui_.historyItem = AddItem(note, QStringLiteral("History1"), QStringLiteral("История заметки"));
    note->addSeparator();
    ui_.exportItem = AddItem(note, QStringLiteral("Export1"), QStringLiteral("Экспорт…"));
    ui_.importItem = AddItem(note, QStringLiteral("Import1"), QStringLiteral("Импорт…"));

    auto* findInTree = new QAction(QStringLiteral("Поиск по дереву"), this);
    findInTree->setObjectName(QStringLiteral("FindInTree"));
    findInTree->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    // The action is in no menu, and a shortcut works only when its action belongs to a widget, so
    // the window itself takes it.
    addAction(findInTree);
    connect(findInTree, &QAction::triggered, this, [this] {
        treeSearch_->setFocus(Qt::ShortcutFocusReason);
        // With the old text selected, typing replaces it at once.
        treeSearch_->selectAll();
    });

    QMenu* tools = bar->addMenu(QStringLiteral("Инструменты"));
    tools->setObjectName(QStringLiteral("Tools1"));
    ui_.backupItem = AddItem(tools, QStringLiteral("Backup1"), QStringLiteral("Бэкап"));
    ui_.backupsItem = AddItem(tools, QStringLiteral("Backups1"), QStringLiteral("Резервные копии"));

    QMenu* info = bar->addMenu(QStringLiteral("Информация"));
    info->setObjectName(QStringLiteral("Information1"));
    connect(AddItem(info, QStringLiteral("About1"), QStringLiteral("О Программе")), &QAction::triggered, this, [this] {
        // The box lives on the stack for the length of the modal call and is rebuilt from the
        // settings each time.
        AboutBox about(*services_.settings, this);
        UserDialogs().ExecModal(about);
    });

    QMenu* language = bar->addMenu(QStringLiteral("Language"));
    language->setObjectName(QStringLiteral("Language1"));
    // Neither language item is kept or connected here, so their object names are what tells them
    // apart.
    AddItem(language, QStringLiteral("H1"), QStringLiteral("Русский"));
    AddItem(language, QStringLiteral("N26"), QStringLiteral("English"));

    updateAction_ = ui_.updateItem = bar->addAction(QStringLiteral("Доступна новая версия Korvel !"));
    updateAction_->setObjectName(QStringLiteral("Y2"));
    updateAction_->setIcon(QIcon(QStringLiteral(":/icons/tools/update.png")));
    auto* barStyle = new PictureAndCaptionStyle;
    // setStyle does not take ownership, so the menu bar is made the parent and deletes the style
    // with itself. The style applies to the bar alone, not to the menus opened from it.
    barStyle->setParent(bar);
    bar->setStyle(barStyle);
    // Hidden from the start; the item appears once something makes updateAction_ visible.
    updateAction_->setVisible(false);

    // These are actions of their own, not the ones from the menu bar: enabling, checking or
    // renaming one has no effect on its namesake there. Their object names differ in the final
    // digit.
    treeMenu_ = ui_.treeMenu = new QMenu(this);
    treeMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    ui_.treeNewCategory = AddItem(treeMenu_, QStringLiteral("NewCategory2"), QStringLiteral("Новая категория"));
    ui_.treeNewSubcategory = AddItem(treeMenu_, QStringLiteral("NewSubcategory2"), QStringLiteral("Новая подкатегория"));
    treeMenu_->addSeparator();
    ui_.treeIcon = AddItem(treeMenu_, QStringLiteral("Icon2"), QStringLiteral("Иконка"));
    treeMenu_->addSeparator();
    ui_.treeRename = AddItem(treeMenu_, QStringLiteral("Rename2"), QStringLiteral("Переименовать"));
    ui_.treeDelete = AddItem(treeMenu_, QStringLiteral("Delete2"), QStringLiteral("Удалить"));
    ui_.treeTrash = AddItem(treeMenu_, QStringLiteral("Trash2"), QStringLiteral("Корзина"));
    treeMenu_->addSeparator();
    ui_.chooseForMoving = AddItem(treeMenu_, QStringLiteral("SelectMove2"), QStringLiteral("Выбрать для перемещения"));
    ui_.moveHere = AddItem(treeMenu_, QStringLiteral("MoveHere2"), QStringLiteral("Переместить сюда"));
    ui_.moveToTop = AddItem(treeMenu_, QStringLiteral("MoveToTop2"), QStringLiteral("Переместить на верхний уровень"));
    treeMenu_->addSeparator();
    ui_.cancelMove = AddItem(treeMenu_, QStringLiteral("CancelMove2"), QStringLiteral("Отмена выбора"));
    treeMenu_->addSeparator();
    // Array, loop and pinItems all have to keep the same length of four. For i = 2 the item is
    // named N38, its caption ends in 2 and it goes to pinItems[1].
    const char* const quickNames[] = {"D1", "N38", "N39", "N40"};
    for (int i = 1; i <= 4; ++i)
        ui_.pinItems[size_t(i - 1)] = AddItem(treeMenu_, QString::fromLatin1(quickNames[i - 1]), QStringLiteral("В быстрое меню-%1").arg(i));
}

void MainWindow::buildTray() {
    // Takes the window's icon as it is at this moment, so the icon has to be set before the call;
    // a later change is not followed.
    tray_ = ui_.tray = new QSystemTrayIcon(windowIcon(), this);
    tray_->setObjectName(QStringLiteral("TrayIcon"));
    tray_->setToolTip(QStringLiteral("Korvel"));
    // The window owns the menu, because setContextMenu does not take it over.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("PopupMenu3"));
    connect(AddItem(menu, QStringLiteral("ShowProgram3"), QStringLiteral("Показать программу")), &QAction::triggered, this,
            [this] { ShowProgram(); });
    menu->addSeparator();
    connect(AddItem(menu, QStringLiteral("Exit3"), QStringLiteral("Выход")), &QAction::triggered, this, [this] { Exit(); });
    tray_->setContextMenu(menu);
    tray_->show();
}

// Gives the tree search field room for its whole placeholder. It has to run again whenever that
// text or the field's font changes, for instance after a change of language. A need of 110 gives a
// range of 110 to 130; a need of 160 fixes the field at 160, since the maximum is never below the
// minimum.
void MainWindow::fitToolBarTexts() {
    const int needed = WidthShowing(*treeSearch_, treeSearch_->placeholderText());
    treeSearch_->setMinimumWidth(needed);
    treeSearch_->setMaximumWidth(qMax(needed, 130));
}


}  // namespace korvel
