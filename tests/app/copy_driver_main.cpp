// A copy of the window program that works by itself for a while: the real
// program's run (RunKorvel), with random changes made through its window —
// new categories and subcategories, renames, moves, deletions, typing into
// notes — then the end "Выход" makes. Everything it did goes to a journal,
// one line per change, which two_copies_test checks the data folder against.
//
//   korvel_copy_driver COPY SEED SECONDS JOURNAL [edit-others | idle]
//
// Typed texts are markers "<COPY>-<NoteId>-<n>". A marker is journaled as
// saved when the note's save wrote a document holding it. The copy deletes
// only nodes it made itself, and types only into the notes the catalogue
// held at the start (the other copy types there too) and into its own;
// with edit-others also into the nodes the other copy made, and it deletes
// mostly its own nodes the other copy typed into (a deletion on one side of
// a note edited on the other). idle makes no change: the program runs for
// SECONDS, its timers and watch ticking, and exits.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "app/main_window.h"
#include "app/program_main.h"
#include "base/messages.h"
#include "catalogue/catalogue_model.h"
#include "catalogue/note_id.h"
#include "catalogue/ui/catalogue_actions.h"
#include "catalogue/ui/catalogue_view.h"
#include "platform/app_dir.h"
#include "platform/dialogs.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"

namespace korvel {
namespace {

// Appended line by line and flushed at once: what was done before a crash
// stays readable.
class Journal {
public:
    explicit Journal(const QString& path) : file_(path) { ok_ = file_.open(QIODevice::WriteOnly | QIODevice::Append); }
    bool ok() const { return ok_; }
    void Line(const QStringList& fields) {
        QStringList clean;
        for (QString field : fields) clean << field.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1String(" | "));
        file_.write(QByteArray::number(clock_.isValid() ? clock_.elapsed() : 0) + '\t' + clean.join(QLatin1Char('\t')).toUtf8() + '\n');
        file_.flush();
    }
    void StartClock() { clock_.start(); }

private:
    QFile file_;
    bool ok_ = false;
    QElapsedTimer clock_;
};

// The user in front of this copy: says yes to deleting a note (and no to
// the backup asked with it), no or cancel to anything else, and journals
// every box.
class DriverDialogs : public Dialogs {
public:
    explicit DriverDialogs(Journal& journal) : journal_(journal) {}
    void Error(const QString& text) override { journal_.Line({"dialog", "error", text}); }
    bool Confirm(const QString& text) override {
        const bool yes = text == ResString(msg::kDeleteNote);
        journal_.Line({"dialog", yes ? "confirm-yes" : "confirm-no", text});
        return yes;
    }
    void Information(const QString& text) override { journal_.Line({"dialog", "information", text}); }
    void Plain(const QString& text) override { journal_.Line({"dialog", "plain", text}); }
    Answer YesNoCancel(const QString& text) override {
        journal_.Line({"dialog", "cancel", text});
        return Answer::Cancel;
    }
    int ExecModal(QDialog& dialog) override {
        journal_.Line({"dialog", "rejected", dialog.windowTitle()});
        return QDialog::Rejected;
    }

private:
    Journal& journal_;
};

class Driver : public QObject {
public:
    enum class Mode { Changes, EditOthers, Idle };

    Driver(MainWindow& window, Workspace& workspace, Journal& journal, const QString& copy, quint32 seed, int seconds,
           Mode mode)
        : QObject(&window), window_(window), workspace_(workspace), journal_(journal), copy_(copy), random_(seed),
          seconds_(seconds), mode_(mode) {
        workspace_.tree().forEach([this](const CatalogueNode& node) { startNotes_ << node.noteId; });
        journal_.Line({"start", copy_, QString::number(seed), QString::number(seconds_), QStringList(startNotes_.values()).join(',')});
        connect(&workspace_.session(), &NoteSession::saved, this, [this](const QString& noteId) { onSaved(noteId); });
        // The program's own catalogue steps, for reading a failure: the
        // deferred save and the watch (after they ran), a merge of another
        // copy's catalogue and what the status bar said of it.
        const QString tree = AppDir() + QStringLiteral("test.tre");
        connect(&workspace_.timers().saveTree, &QTimer::timeout, this, [this, tree] {
            journal_.Line({"savetree", QFileInfo(tree).lastModified().toString(Qt::ISODateWithMs)});
        });
        connect(&workspace_.timers().changeWatch, &QTimer::timeout, this, [this] { journal_.Line({"watch"}); });
        connect(&workspace_, &Workspace::catalogueReloaded, this, [this] { journal_.Line({"merged"}); });
        connect(&workspace_, &Workspace::catalogueNotice, this, [this](const QString& text) { journal_.Line({"notice", text}); });
        clock_.start();
        next(0);
    }
    ~Driver() override {
        // Typed and never written: the exit should have written them.
        for (auto it = pending_.cbegin(); it != pending_.cend(); ++it)
            for (const QString& marker : it.value()) journal_.Line({"unsaved", it.key(), marker});
    }

private:
    // ---- chance
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    template <typename T>
    T pickFrom(const std::vector<T>& items) { return items[size_t(below(int(items.size())))]; }

    // ---- the tree as it is now (a merge replaces every node, so no node
    // is held from one step to the next)
    std::vector<CatalogueNode*> nodes() {
        std::vector<CatalogueNode*> all;
        workspace_.tree().forEach([&](CatalogueNode& node) { all.push_back(&node); });
        return all;
    }
    CatalogueNode* find(const QString& noteId) {
        CatalogueNode* found = nullptr;
        workspace_.tree().forEach([&](CatalogueNode& node) {
            if (!found && node.noteId == noteId) found = &node;
        });
        return found;
    }
    QSet<QString> ids() {
        QSet<QString> all;
        workspace_.tree().forEach([&](const CatalogueNode& node) { all << node.noteId; });
        return all;
    }
    static QString parentId(const CatalogueNode* node) {
        return node->parent && node->parent->parent ? node->parent->noteId : QStringLiteral("-");
    }
    // A click on the node in the tree: it becomes current and its note opens.
    void select(CatalogueNode* node) {
        window_.ui().catalogueView->setCurrentIndex(workspace_.model().indexFor(node));
    }
    CatalogueActions& catalogue() { return *window_.features().catalogue; }

    // ---- the steps
    void next(int afterMs) {
        QTimer::singleShot(afterMs, this, [this] {
            if (clock_.elapsed() >= qint64(seconds_) * 1000) return finish();
            if (mode_ != Mode::Idle) RunCommand([this] { step(); });
            // Mostly quick steps, now and then a pause past the autosave's
            // 10 seconds or the change watch's 20.
            const qint64 left = qint64(seconds_) * 1000 - clock_.elapsed();
            next(int(std::clamp<qint64>(chance(0.1) ? 8000 + below(17000) : 200 + below(2300), 0, std::max<qint64>(0, left))));
        });
    }

    void step() {
        const int roll = below(100);
        if (roll < 13) return create(false);
        if (roll < 26) return create(true);
        if (roll < 38) return rename();
        if (roll < 48) return move();
        if (roll < 56) return remove();
        return edit();
    }

    void create(bool subcategory) {
        const std::vector<CatalogueNode*> all = nodes();
        if (!all.empty() && (subcategory || chance(0.5))) select(pickFrom(all));
        const QSet<QString> before = ids();
        const MainWindowUi& ui = window_.ui();
        switch (below(3)) {
        case 0: (subcategory ? ui.newSubcategoryItem : ui.newCategoryItem)->trigger(); break;
        case 1: (subcategory ? ui.treeNewSubcategory : ui.treeNewCategory)->trigger(); break;
        default: (subcategory ? ui.newSubcategory : ui.newCategory)->click(); break;
        }
        bool made = false;
        workspace_.tree().forEach([&](const CatalogueNode& node) {
            if (before.contains(node.noteId)) return;
            journal_.Line({"created", node.noteId, parentId(&node), node.caption});
            own_ << node.noteId;
            made = true;
        });
        if (!made) journal_.Line({"create-failed", subcategory ? "subcategory" : "category"});
    }

    void rename() {
        // A conflict note keeps its caption: the test knows it by it.
        std::vector<CatalogueNode*> all = nodes();
        std::erase_if(all, [](const CatalogueNode* n) { return n->caption.contains(QStringLiteral("(конфликт")); });
        if (all.empty()) return;
        CatalogueNode* node = pickFrom(all);
        const QString noteId = node->noteId;
        const QString caption = QStringLiteral("%1 узел %2").arg(copy_).arg(++names_);
        // What the in-place editor does when the user confirms a caption.
        if (!workspace_.model().setData(workspace_.model().indexFor(node), caption)) {
            journal_.Line({"rename-failed", noteId});
            return;
        }
        journal_.Line({"renamed", noteId, caption});
    }

    void move() {
        const std::vector<CatalogueNode*> all = nodes();
        if (all.empty()) return;
        CatalogueNode* node = pickFrom(all);
        std::vector<CatalogueNode*> targets;
        for (CatalogueNode* target : all)
            if (!CatalogueModel::isInSubtree(target, node) && target != node->parent) targets.push_back(target);
        CatalogueNode* target = targets.empty() || chance(0.2) ? nullptr : pickFrom(targets);
        if (!target && node->isTopLevel()) return;
        const QString noteId = node->noteId;
        const QString targetId = target ? target->noteId : QStringLiteral("-");
        const MainWindowUi& ui = window_.ui();
        if (chance(0.5)) {
            catalogue().MoveNode(node, target);
        } else if (!target) {
            select(node);
            if (CatalogueNode* again = find(noteId)) {
                if (workspace_.selectedNode() == again) ui.moveToTop->trigger();
            }
        } else {
            // "Выбрать для перемещения" on the node, "Переместить сюда" on the target.
            select(node);
            ui.chooseForMoving->trigger();
            if (CatalogueNode* there = find(targetId)) {
                select(there);
                if (workspace_.selectedNode() == find(targetId)) ui.moveHere->trigger();
            }
            ui.cancelMove->trigger();
        }
        CatalogueNode* moved = find(noteId);
        if (moved && parentId(moved) == targetId) journal_.Line({"moved", noteId, targetId});
    }

    void remove() {
        std::vector<CatalogueNode*> leaves;
        for (CatalogueNode* node : nodes())
            if (own_.contains(node->noteId) && node->children.empty()) leaves.push_back(node);
        if (leaves.empty()) return;
        // With edit-others, mostly one the other copy typed into.
        std::vector<CatalogueNode*> typedThere;
        if (mode_ == Mode::EditOthers)
            for (CatalogueNode* leaf : leaves)
                if (typedByOther(leaf->noteId)) typedThere.push_back(leaf);
        CatalogueNode* node = pickFrom(!typedThere.empty() && chance(0.7) ? typedThere : leaves);
        const QString noteId = node->noteId;
        select(node);
        node = find(noteId);
        if (!node || workspace_.selectedNode() != node || window_.homeShown()) {
            journal_.Line({"delete-skipped", noteId});
            return;
        }
        QStringList subtree{noteId};
        workspace_.tree().forEach([&](const CatalogueNode& n) {
            if (&n != node && CatalogueModel::isInSubtree(&n, node)) subtree << n.noteId;
        });
        (chance(0.5) ? window_.ui().deleteItem : window_.ui().treeDelete)->trigger();
        // Deleted: the note's folder went to the archive.
        if (QFileInfo::exists(NoteFolder(noteId))) {
            journal_.Line({"delete-refused", noteId});
            return;
        }
        journal_.Line(QStringList{"deleted"} + subtree);
        for (const QString& id : subtree) own_.remove(id);
        if (find(noteId)) journal_.Line({"delete-kept-node", noteId});
    }

    void edit() {
        // Half of the edits go to the notes both copies edit; with
        // edit-others, first two in five to the other copy's nodes.
        std::vector<CatalogueNode*> shared, mine, others;
        for (CatalogueNode* node : nodes()) {
            if (startNotes_.contains(node->noteId)) shared.push_back(node);
            if (own_.contains(node->noteId)) mine.push_back(node);
            if (mode_ == Mode::EditOthers && !startNotes_.contains(node->noteId) && !own_.contains(node->noteId))
                others.push_back(node);
        }
        const bool toOthers = !others.empty() && chance(0.4);
        const std::vector<CatalogueNode*>& from =
            toOthers ? others : (chance(0.5) && !shared.empty()) || mine.empty() ? shared : mine;
        if (from.empty()) return;
        CatalogueNode* node = pickFrom(from);
        const QString noteId = node->noteId;
        if (workspace_.selectedNode() != node)
            select(node);
        else if (window_.homeShown())
            workspace_.OpenSelected();  // a click on the selected node from the home panel
        QTextEdit& editor = window_.editor();
        if (workspace_.state().NoteId != noteId || window_.homeShown()) {
            journal_.Line({"edit-skipped", noteId});
            return;
        }
        const QString marker = QStringLiteral("%1-%2-%3").arg(copy_, noteId).arg(++markers_);
        if (chance(0.5)) {
            editor.moveCursor(QTextCursor::End);
            QTest::keyClicks(&editor, QLatin1Char(' ') + marker + QLatin1Char(' '));
        } else {
            QTextCursor cursor = editor.textCursor();
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QLatin1Char('\n') + marker + QLatin1Char(' '));
            editor.setTextCursor(cursor);
        }
        if (!holds(editor.toPlainText(), marker)) {
            journal_.Line({"type-failed", noteId, marker});
            return;
        }
        journal_.Line({"typed", noteId, marker});
        pending_[noteId] << marker;
        // Then: left to the autosave (or whatever comes next), another note
        // at once, or the home button, which writes it at once.
        const int then = below(10);
        if (then < 4) return;
        if (then < 7) {
            const std::vector<CatalogueNode*> all = nodes();
            CatalogueNode* other = pickFrom(all);
            if (other->noteId != noteId) select(other);
            return;
        }
        window_.Home();
    }

    // The note's text file holds another copy's marker.
    bool typedByOther(const QString& noteId) const {
        QFile file(NoteFolder(noteId) + QStringLiteral("start.kvl"));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QRegularExpression other(QStringLiteral("\\b(?!%1-)[A-Z]-%2-\\d").arg(copy_, noteId));
        return QString::fromLatin1(file.readAll()).contains(other);
    }

    static bool holds(const QString& text, const QString& marker) {
        return text.contains(QRegularExpression(QRegularExpression::escape(marker) + QStringLiteral("(?!\\d)")));
    }

    // The open note's files were written from the document as it is now.
    void onSaved(const QString& noteId) {
        const QStringList markers = pending_.take(noteId);
        if (markers.isEmpty()) return;
        const QString text = window_.editor().document()->toPlainText();
        for (const QString& marker : markers) journal_.Line({holds(text, marker) ? "saved" : "dropped", noteId, marker});
    }

    // "Выход"; a failed exit leaves the window up, and it is tried again.
    void finish() {
        journal_.Line({"exit-asked"});
        window_.Exit();
        if (!window_.isVisible()) return;
        journal_.Line({"exit-refused"});
        if (++exitTries_ < 5) {
            QTimer::singleShot(3000, this, [this] { finish(); });
            return;
        }
        QCoreApplication::exit(2);
    }

    MainWindow& window_;
    Workspace& workspace_;
    Journal& journal_;
    const QString copy_;
    std::mt19937 random_;
    const int seconds_;
    const Mode mode_;
    QElapsedTimer clock_;
    QSet<QString> startNotes_;
    QSet<QString> own_;  // made here and not deleted
    QHash<QString, QStringList> pending_;  // typed markers not yet written, by NoteId
    int names_ = 0;
    int markers_ = 0;
    int exitTries_ = 0;
};

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    using Mode = korvel::Driver::Mode;
    const QByteArray modeName = argc == 6 ? QByteArray(argv[5]) : QByteArray();
    const Mode mode = modeName == "edit-others" ? Mode::EditOthers : modeName == "idle" ? Mode::Idle : Mode::Changes;
    if ((argc != 5 && argc != 6) || (argc == 6 && mode == Mode::Changes)) {
        std::fprintf(stderr, "usage: korvel_copy_driver COPY SEED SECONDS JOURNAL [edit-others | idle]\n");
        return 64;
    }
    const QString copy = QString::fromLocal8Bit(argv[1]);
    const quint32 seed = quint32(QByteArray(argv[2]).toULong());
    const int seconds = QByteArray(argv[3]).toInt();
    korvel::Journal journal(QString::fromLocal8Bit(argv[4]));
    if (!journal.ok()) return 65;
    journal.StartClock();
    korvel::DriverDialogs dialogs(journal);
    korvel::SetUserDialogs(&dialogs);
    // The program takes no arguments.
    const int code = korvel::RunKorvel(1, argv, [&](korvel::MainWindow& window, korvel::Workspace& workspace) {
        new korvel::Driver(window, workspace, journal, copy, seed, seconds, mode);
    });
    journal.Line({"exit", QString::number(code)});
    korvel::SetUserDialogs(nullptr);
    return code;
}
