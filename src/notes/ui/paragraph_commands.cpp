/*
 * Adds a submenu of list and alignment actions to a context menu and applies them to the selected
 * paragraphs. A triggered action first passes formatting(), then reaches ToggleList or Align,
 * which edit the document through a cursor. Before the menu opens, syncMenu carries state the
 * other way, from the caret's paragraph to the check marks; the marks are never read back as
 * input. ToggleList and Align do not test the mode themselves, so a direct caller must. The editor
 * and the menu must exist when the object is built, while the bold button may be null.
 */
#include "notes/ui/paragraph_commands.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>

#include <algorithm>

namespace korvel {

namespace {

QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    return action;
}

// Any style not named here, an undefined one included, falls on the bullet side.
bool Numbered(QTextListFormat::Style style) {
    return style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha ||
           style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman ||
           style == QTextListFormat::ListUpperRoman;
}

// Bullets of any shape count as bullets, numbers of any kind as numbers.
bool SameKind(QTextListFormat::Style a, QTextListFormat::Style b) { return Numbered(a) == Numbered(b); }

// Calls f for every paragraph the cursor's selection touches, the caret's
// alone without a selection.
template <typename F>
void ForEachBlock(const QTextCursor& cursor, F f) {
    // A selection ending at the very start of a paragraph still includes it: with "ab" and "cd" as
    // two paragraphs, positions 0 to 3 cover both. The last block is looked up once, before the
    // loop, so f may change formats but must not insert or remove paragraphs.
    const QTextDocument* doc = cursor.document();
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
        f(b);
        if (b == last) break;
    }
}

}  // namespace

ParagraphCommands::ParagraphCommands(const Controls& controls, QObject* parent) : QObject(parent), ui_(controls) {
    ui_.menu->addSeparator()->setObjectName(QStringLiteral("ParagraphSeparator"));
    QMenu* paragraph = ui_.menu->addMenu(QStringLiteral("Абзац"));
    paragraph->menuAction()->setObjectName(QStringLiteral("ParagraphMenu"));
    bullets_ = AddItem(paragraph, "BulletListItem", QStringLiteral("Маркированный список"));
    numbers_ = AddItem(paragraph, "NumberedListItem", QStringLiteral("Нумерованный список"));
    paragraph->addSeparator();
    left_ = AddItem(paragraph, "AlignLeftItem", QStringLiteral("По левому краю"));
    centre_ = AddItem(paragraph, "AlignCenterItem", QStringLiteral("По центру"));
    right_ = AddItem(paragraph, "AlignRightItem", QStringLiteral("По правому краю"));
    justify_ = AddItem(paragraph, "AlignJustifyItem", QStringLiteral("По ширине"));
    // The group is exclusive by default, so checking one alignment clears the others. The two list
    // items stay outside it because both may be off.
    auto* alignments = new QActionGroup(paragraph);
    for (QAction* a : {left_, centre_, right_, justify_}) alignments->addAction(a);

    // The enabled state dates from the last syncMenu, so the mode is tested again at the moment an
    // action fires.
    auto command = [this](QAction* item, auto f) {
        connect(item, &QAction::triggered, this, [this, f] {
            if (formatting()) f();
        });
    };
    command(bullets_, [this] { ToggleList(QTextListFormat::ListDisc); });
    command(numbers_, [this] { ToggleList(QTextListFormat::ListDecimal); });
    command(left_, [this] { Align(Qt::AlignLeft); });
    command(centre_, [this] { Align(Qt::AlignHCenter); });
    command(right_, [this] { Align(Qt::AlignRight); });
    command(justify_, [this] { Align(Qt::AlignJustify); });
    connect(ui_.menu, &QMenu::aboutToShow, this, [this] { syncMenu(); });
    syncMenu();
}

// A missing button counts as plain mode. isEnabled() is also false while a parent of the button is
// disabled, which switches these commands off too.
bool ParagraphCommands::formatting() const { return ui_.bold && ui_.bold->isEnabled(); }

void ParagraphCommands::ToggleList(QTextListFormat::Style style) {
    QTextCursor cursor = ui_.editor->textCursor();
    // Stays true only if every paragraph is in a list of the wanted kind; they may belong to
    // different lists.
    bool all = true;
    ForEachBlock(cursor, [&](const QTextBlock& b) {
        const QTextList* list = b.textList();
        if (!list || !SameKind(list->format().style(), style)) all = false;
    });
    // Decides between joining and creating. For a bullet command, a selection of bullet, plain,
    // number joins the first bullet's list, while plain, bullet, number gets a new list.
    QTextList* first = cursor.document()->findBlock(cursor.selectionStart()).textList();
    // Groups the changes of all paragraphs into a single undo step.
    cursor.beginEditBlock();
    if (all) {
        // Plain paragraphs where the list had them, without the indent
        // QTextList::remove would leave behind.
        ForEachBlock(cursor, [&](const QTextBlock& b) {
            // Set, not merged, because a merge cannot drop a property. ObjectIndex is the
            // paragraph's link to its list; alignment and the rest survive in the copied format.
            QTextCursor at(b);
            QTextBlockFormat format = b.blockFormat();
            format.clearProperty(QTextFormat::ObjectIndex);
            format.clearProperty(QTextFormat::BlockIndent);
            at.setBlockFormat(format);
        });
    } else if (first && SameKind(first->format().style(), style)) {
        // The list the selection starts in takes the rest, numbered on.
        ForEachBlock(cursor, [&](const QTextBlock& b) {
            // A paragraph links to one list at a time, so adding it here also takes it out of any
            // other list.
            if (b.textList() != first) first->add(b);
        });
    } else {
        // One new list for all of them, at the level of the first one's list.
        QTextListFormat format;
        format.setStyle(style);
        // A numbered list at indent 2 turned into bullets stays at 2; a plain first paragraph
        // gives 1, which is also the lowest level allowed.
        format.setIndent(first ? std::max(first->format().indent(), 1) : 1);
        cursor.createList(format);
    }
    cursor.endEditBlock();
}

void ParagraphCommands::Align(Qt::Alignment alignment) {
    // Merged, not set: a list item stays in its list.
    QTextBlockFormat format;
    format.setAlignment(alignment);
    // The cursor is a copy but edits the same document, so it need not be set back on the editor.
    // Without a selection the caret's paragraph alone changes.
    QTextCursor cursor = ui_.editor->textCursor();
    cursor.mergeBlockFormat(format);
}

void ParagraphCommands::syncMenu() {
    const bool rich = formatting();
    for (QAction* a : {bullets_, numbers_, left_, centre_, right_, justify_}) a->setEnabled(rich);
    // With a selection this is the paragraph at its moving end, so the marks can differ from what
    // ToggleList finds over the whole range.
    const QTextBlock block = ui_.editor->textCursor().block();
    const QTextList* list = block.textList();
    bullets_->setChecked(list && !Numbered(list->format().style()));
    numbers_->setChecked(list && Numbered(list->format().style()));
    // The mask drops vertical flags, and left is the fallback when no other flag matches.
    // setChecked does not emit triggered, so syncing never runs a command.
    const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    (a & Qt::AlignJustify   ? justify_
     : a & Qt::AlignHCenter ? centre_
     : a & Qt::AlignRight   ? right_
                            : left_)
        ->setChecked(true);
}

}  // namespace korvel
