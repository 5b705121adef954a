// Protected notes in the main window: unlocking, the two password dialogs,
// protecting and unprotecting from the menus, and the relock.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <functional>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include "app/main_window.h"
#include "workspace/note_session.h"
#include "workspace/workspace.h"
#include "app/recording_dialogs.h"
#include "base/message_ids.h"
#include "base/messages.h"
#include "catalogue/catalogue_store.h"
#include "notes/note_files.h"
#include "platform/line_file.h"
#include "protection/note_cipher.h"
#include "protection/note_seal.h"
#include "protection/strong_seal.h"
#include "notes/note_protection.h"
#include "protection/ui/password_dialogs.h"
#include "search/note_search.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/cache_bytes.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

const QString kA = QString(32, 'a'), kB = QString(32, 'b'), kC = QString(32, 'c');
const QString kPasswordB = QString::fromUtf8("секрет-б"), kPasswordC = QStringLiteral("pass-c");

void Fire(QTimer& timer) { QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection); }

class NoteLockingTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("test.tre", "A\r\nB\r\nC\r\n");
        dir.write("test.ids", (kA + "\r\n" + kB + "\r\n" + kC + "\r\n").toLatin1());
        dir.write("test.ims", "0\r\n0\r\n0\r\n");
        for (const QString& id : {kA, kB, kC}) {
            dir.write("base/" + id + "/start.kvl", "text of " + id.left(1).toLatin1() + "\r\n");
            dir.write("base/" + id + "/setup.kvl",
                      "unlock\r\n" + id.toLatin1() + "\r\n8\r\n0\r\n0\r\n1\r\n0\r\n0\r\n.png\r\n.jpg\r\n.jpg\r\n");
            dir.write("base/" + id + "/pic1.png", "picture of " + id.left(1).toLatin1());
        }
        Protect(kB, kPasswordB);
        Protect(kC, kPasswordC);
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        store->WriteBool(settings::kSection, "FRTF", false);  // plain text: the files read back as typed
        AppServices services;
        services.settings = store.get();
        services.trayAvailable = [] { return true; };
        window = std::make_unique<MainWindow>(services);
        window->show();
        // The password dialog answers with the next typed password; an empty
        // list is "Отмена".
        dialogs.onDialog = [this](QDialog& d) {
            d.setResult(0);  // as exec() starts every showing
            if (d.objectName() == "Form3" && !typed.empty()) {
                auto& dialog = static_cast<PasswordDialog&>(d);
                while (!typed.empty() && dialog.result() != PasswordDialog::kVerified) {
                    dialog.field().setText(typed.front());
                    typed.pop_front();
                    dialog.Confirm();
                }
                return dialog.result() == PasswordDialog::kVerified ? PasswordDialog::kVerified : int(QDialog::Rejected);
            }
            if (d.objectName() == "Form4" && !newPassword.isEmpty()) {
                auto& dialog = static_cast<SetPasswordDialog&>(d);
                dialog.first().setText(newPassword);
                dialog.second().setText(newPassword);
                dialog.Confirm();
                return dialog.result();
            }
            return int(QDialog::Rejected);
        };
    }
    void Protect(const QString& id, const QString& password) {
        NoteSettingsFile settings{ReadLineFile(dir.file("base/" + id + "/setup.kvl")).lines, TextEncoding::Ansi};
        ProtectNoteFolder(id, settings, password, cipher);
    }
    void Open(int index) {
        window->workspace().SelectByIndex(index);
        QCoreApplication::processEvents();
    }
    QStringList Setup(const QString& id) { return ReadLineFile(dir.file("base/" + id + "/setup.kvl")).lines; }
    QString Text() { return window->editor().toPlainText(); }
    QAction& N5() { return *window->menuBar()->findChild<QAction*>("N5"); }

    test::TempProgramDir dir;
    test::RecordingDialogs dialogs;
    NoteCipher cipher;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> window;
    std::deque<QString> typed;
    QString newPassword;
};

TEST_F(NoteLockingTest, AProtectedNoteOpensOnlyWithItsPassword) {
    // No remembered password: straight to the dialog; "Отмена" keeps it locked.
    Open(1);
    EXPECT_EQ(dialogs.shown, QStringList{QString::fromUtf8("dialog: Ввод пароля")});
    EXPECT_TRUE(window->homeShown());
    EXPECT_TRUE(N5().isChecked());
    EXPECT_TRUE(window->timers().relock.isActive());
    EXPECT_TRUE(Text().isEmpty());

    // A wrong password says "Ошибка!" and the dialog stays; the right one opens.
    dialogs.shown.clear();
    typed = {"wrong", kPasswordB};
    Open(0);
    Open(1);
    EXPECT_EQ(dialogs.shown.filter("plain"), QStringList{QString::fromUtf8("plain: Ошибка!")});
    EXPECT_FALSE(window->homeShown());
    EXPECT_EQ(Text(), "text of b\n");
    EXPECT_EQ(window->state().RememberedPassword, kPasswordB);
}

TEST_F(NoteLockingTest, TheRememberedPasswordIsTriedFirst) {
    typed = {kPasswordB};
    Open(1);
    // Another password: "Ошибка!" once, then the dialog.
    dialogs.shown.clear();
    typed = {kPasswordC};
    Open(2);
    EXPECT_EQ(dialogs.shown, (QStringList{QString::fromUtf8("plain: Ошибка!"), QString::fromUtf8("dialog: Ввод пароля")}));
    EXPECT_EQ(Text(), "text of c\n");
    // Back to the first: its password is no longer the remembered one.
    dialogs.shown.clear();
    typed = {kPasswordB};
    Open(1);
    EXPECT_EQ(dialogs.shown, (QStringList{QString::fromUtf8("plain: Ошибка!"), QString::fromUtf8("dialog: Ввод пароля")}));
    // Relock: the note goes out of sight; opened again, the remembered password fits.
    Fire(window->timers().relock);
    EXPECT_TRUE(window->homeShown());
    dialogs.shown.clear();
    Open(0);
    Open(1);
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(Text(), "text of b\n");
}

TEST_F(NoteLockingTest, ProtectingFromTheMenuSealsTextPicturesAndLaterSaves) {
    Open(0);
    ASSERT_FALSE(window->homeShown());
    newPassword = "neu";
    N5().trigger();
    EXPECT_TRUE(N5().isChecked());
    const QStringList setup = Setup(kA);
    EXPECT_EQ(setup[0], "lock");
    EXPECT_TRUE(CheckVerifier(setup[1], kA, "neu"));
    EXPECT_FALSE(QFile::exists(dir.file("base/" + kA + "/pic1.png")));
    EXPECT_EQ(cipher.OpenPicture(dir.read("base/" + kA + "/pic1.png.prt"), "neu"), "picture of a");
    // A second click offers to remove the protection: the note is never sealed twice.
    dialogs.answers = {false};
    N5().trigger();
    EXPECT_EQ(dialogs.shown.last(), QString::fromUtf8("confirm: Хотите снять защиту?"));
    EXPECT_EQ(Setup(kA), setup);

    // The next autosave seals the new text under the new password.
    window->editor().setPlainText("changed after protecting");
    Fire(window->timers().autosave);
    EXPECT_EQ(OpenSealedNoteText(kA, "neu", cipher), "changed after protecting");
}

// While the new password's dialog is open another copy removes the note and
// a clear note takes its place on view: the password is never used on it.
TEST_F(NoteLockingTest, ThePasswordIsForTheNoteTheDialogWasOpenedOn) {
    Open(0);
    ASSERT_FALSE(window->homeShown());
    const QString kD = QString(32, 'd');
    dir.write("base/" + kD + "/start.kvl", "text of d\r\n");
    dir.write("base/" + kD + "/setup.kvl", "unlock\r\n" + kD.toLatin1() + "\r\n8\r\n0\r\n0\r\n0\r\n0\r\n0\r\n.jpg\r\n.jpg\r\n.jpg\r\n");
    const auto answer = dialogs.onDialog;
    dialogs.onDialog = [&](QDialog& d) {
        if (d.objectName() == "Form4") {
            // Another copy deleted A and added D where A stood.
            QDir().mkpath(dir.file("deleted"));
            EXPECT_TRUE(QDir().rename(dir.file("base/" + kA), dir.file("deleted/" + kA + "_A")));
            const QByteArray tre = "D\r\nB\r\nC\r\n", ids = (kD + "\r\n" + kB + "\r\n" + kC + "\r\n").toLatin1(), ims = "0\r\n0\r\n0\r\n";
            dir.write("test.tre", tre);
            dir.write("test.ids", ids);
            dir.write("test.ims", ims);
            dir.write("test.sum", CatalogueSumText(tre, ids, ims, 3));
            window->workspace().CatalogueWatch();
            EXPECT_EQ(window->state().NoteId, kD);
        }
        return answer(d);
    };
    newPassword = "neu";
    N5().trigger();
    EXPECT_EQ(dialogs.shown.filter("error"),
              QStringList{"error: " + ResString(msg::kOpenNoteChangedMeanwhile).arg("A")});
    EXPECT_EQ(Setup(kD)[0], "unlock");
    EXPECT_EQ(dir.read("base/" + kD + "/start.kvl"), "text of d\r\n");
    EXPECT_EQ(ReadLineFile(dir.file("deleted/" + kA + "_A/setup.kvl")).lines[0], "unlock");
    EXPECT_FALSE(N5().isChecked());
}

// "Зашифровать" wipes the note's words from the search cache at once: a
// program that ends right after it leaves none there.
TEST_F(NoteLockingTest, ProtectingWipesTheNoteFromTheSearchCacheAtOnce) {
    dir.write("base/" + kA + "/start.kvl", "obstreperous hippopotamus\r\n");
    SearchRequest request;
    request.dataDir = dir.path();
    request.noteIds = {kA, kB, kC};
    request.query = "obstreperous";
    ASSERT_EQ(SearchNotes(request).results.size(), 1u);
    ASSERT_TRUE(test::CacheFolderBytes().contains("hippopotamus"));

    Open(0);
    ASSERT_EQ(Text(), "obstreperous hippopotamus\n");
    newPassword = "neu";
    N5().trigger();
    ASSERT_EQ(Setup(kA)[0], "lock");
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    const QByteArray cache = test::CacheFolderBytes();
    for (const char* word : {"obstreperous", "hippopotamus"}) EXPECT_FALSE(cache.contains(word)) << word;
    EXPECT_TRUE(SearchNotes(request).results.empty());
}

TEST_F(NoteLockingTest, RemovingTheProtectionWritesEverythingInTheClear) {
    typed = {kPasswordB};
    Open(1);
    window->editor().setPlainText("edited while protected");
    dialogs.answers = {true};
    N5().trigger();
    EXPECT_FALSE(N5().isChecked());
    EXPECT_EQ(Setup(kB).mid(0, 2), (QStringList{"unlock", kB}));
    EXPECT_EQ(dir.read("base/" + kB + "/start.kvl"), "edited while protected");
    EXPECT_EQ(dir.read("base/" + kB + "/pic1.png"), "picture of b");
    EXPECT_TRUE(QFile::exists(dir.file("base/" + kB + "/pic1.png.prt")));
    // An unprotected note is not hidden for being idle: the relock is off,
    // and activity in the editor does not start it again.
    EXPECT_FALSE(window->timers().relock.isActive());
    QTest::mouseClick(window->editor().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(&window->editor(), Qt::Key_Right);
    EXPECT_FALSE(window->timers().relock.isActive());
    EXPECT_FALSE(window->homeShown());
}

// A click, a key or a move of the pointer in a protected note's editor
// gives the relock its full interval again: in a note shown as its text and
// in an RTF note shown as its source (where typing is not yet an edit).
TEST_F(NoteLockingTest, ActivityInTheEditorRestartsTheRelock) {
    const QByteArray rtf = "{\\rtf1\\ansi rtf words\\par}\r\n";
    const struct {
        const char* name;
        std::function<void(QTextEdit&)> act;
    } acts[] = {
        {"click", [](QTextEdit& e) { QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, QPoint(10, 10)); }},
        {"key", [](QTextEdit& e) { QTest::keyClick(&e, Qt::Key_Right); }},
        {"pointer move",
         [](QTextEdit& e) {
             // Somewhere the pointer has not been yet, or no move is seen.
             static int step = 0;
             QTest::mouseMove(e.viewport(), QPoint(30 + ++step, 20));
         }},
    };
    for (bool rtfSource : {false, true}) {
        if (rtfSource) {
            // The same note, its text RTF: plain-text mode shows the source.
            dir.write("base/" + kA + "/start.kvl", rtf);
            Protect(kA, kPasswordB);
        }
        for (const auto& act : acts) {
            SCOPED_TRACE(std::string(act.name) + (rtfSource ? ", RTF source" : ""));
            // Away to C and back: each opening starts the relock afresh.
            typed = {kPasswordC, kPasswordB};
            Open(2);
            Open(rtfSource ? 0 : 1);
            ASSERT_FALSE(window->homeShown());
            ASSERT_EQ(Text().contains("rtf1"), rtfSource);
            QTimer& relock = window->timers().relock;
            ASSERT_TRUE(relock.isActive());
            // A coarse timer's remaining time may be rounded past its interval.
            relock.setTimerType(Qt::PreciseTimer);
            relock.start();
            QTest::qWait(300);
            const int before = relock.remainingTime();
            ASSERT_LT(before, 350000 - 250);
            act.act(window->editor());
            EXPECT_TRUE(relock.isActive());
            EXPECT_GT(relock.remainingTime(), before + 150);
            EXPECT_EQ(relock.interval(), 350000);
        }
    }
}

// By default the relock keeps the remembered password: one click on the
// node shows the note again. With "Спрашивать пароль после блокировки" the
// relock forgets it (and the password in use, once nothing waits to be
// sealed with it), so the note asks again.
TEST_F(NoteLockingTest, TheRelockForgetsThePasswordOnlyWhenTheOptionSaysSo) {
    for (bool ask : {false, true}) {
        SCOPED_TRACE(ask ? "asks" : "default");
        store->WriteBool(settings::kSection, "RelockAsk", ask);
        typed = {kPasswordB};
        Open(0);
        Open(1);
        ASSERT_FALSE(window->homeShown());
        window->editor().setPlainText(ask ? "typed before the relock" : "typed, default");
        ASSERT_TRUE(window->state().isEditing());
        Fire(window->timers().relock);
        EXPECT_TRUE(window->homeShown());
        const ProgramState& state = window->state();
        EXPECT_EQ(state.RememberedPassword.isEmpty(), ask);
        EXPECT_EQ(state.ActivePassword.isEmpty(), ask);
        if (ask) {
            // Written, sealed, before its password went.
            EXPECT_FALSE(state.isEditing());
            EXPECT_EQ(OpenSealedNoteText(kB, kPasswordB, cipher), "typed before the relock");
        }
        dialogs.shown.clear();
        typed = {kPasswordB};
        Open(0);
        Open(1);
        EXPECT_EQ(dialogs.shown, ask ? QStringList{QString::fromUtf8("dialog: Ввод пароля")} : QStringList{})
            << dialogs.shown.join('\n').toStdString();
        EXPECT_FALSE(window->homeShown());
        EXPECT_EQ(Text(), ask ? "typed before the relock" : "typed, default");
    }
}

// The option on, and the pending edit cannot be written at the relock: the
// password in use stays so that nothing is lost, and the edit is written
// sealed once the file can be written again.
TEST_F(NoteLockingTest, AnEditTheRelockCannotWriteKeepsItsPassword) {
    store->WriteBool(settings::kSection, "RelockAsk", true);
    typed = {kPasswordB};
    Open(1);
    ASSERT_FALSE(window->homeShown());
    const QByteArray sealedBefore = dir.read("base/" + kB + "/start.kvl");
    window->editor().setPlainText("must not be lost");
    QFile::remove(dir.file("base/" + kB + "/start.kvl"));
    QDir().mkpath(dir.file("base/" + kB + "/start.kvl"));  // a folder in its place
    dialogs.shown.clear();
    Fire(window->timers().relock);
    EXPECT_EQ(dialogs.shown.filter("error").size(), 1) << dialogs.shown.join('\n').toStdString();
    EXPECT_TRUE(window->homeShown());
    EXPECT_TRUE(window->state().RememberedPassword.isEmpty());
    EXPECT_EQ(window->state().ActivePassword, kPasswordB);
    EXPECT_TRUE(window->state().isEditing());

    ASSERT_TRUE(QDir(dir.file("base/" + kB + "/start.kvl")).removeRecursively());
    ASSERT_TRUE(sealedBefore.size() > 0);
    Open(0);  // leaving the note writes it
    EXPECT_EQ(OpenSealedNoteText(kB, kPasswordB, cipher), "must not be lost");
}

TEST_F(NoteLockingTest, ATableGoesIntoAProtectedNoteSealed) {
    store->WriteBool(settings::kSection, "FRTF", true);
    typed = {kPasswordB};
    Open(1);
    ASSERT_FALSE(window->homeShown());
    auto answerGrid = dialogs.onDialog;
    dialogs.onDialog = [&](QDialog& d) {
        if (d.objectName() != "Form9") return answerGrid(d);
        d.accept();
        return int(QDialog::Accepted);
    };
    window->findChild<QToolButton*>("sSpeedButton15")->click();
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    EXPECT_EQ(ReadLineFile(dir.file("base/" + kB + "/start.kvl")).lines.size(), 1);
    EXPECT_TRUE(OpenSealedNoteText(kB, kPasswordB, cipher).contains("\\trowd"));
}

TEST_F(NoteLockingTest, PasswordDialogsGuardTheirFields) {
    PasswordDialog ask;
    ask.check = [](const QString& p) { return p == "ok"; };
    test::RecordingDialogs boxes;
    ask.show();
    ask.Confirm();
    EXPECT_EQ(boxes.shown, QStringList{QString::fromUtf8("error: Нет данных")});
    // Enter acts as OK and never reaches the field.
    ask.field().setText("no");
    QTest::keyClick(&ask.field(), Qt::Key_Return);
    EXPECT_EQ(ask.field().text(), "no");
    EXPECT_EQ(ask.field().selectedText(), "no");
    EXPECT_EQ(boxes.shown.last(), QString::fromUtf8("plain: Ошибка!"));
    ask.field().setText("ok");
    QTest::keyClick(&ask.field(), Qt::Key_Enter);
    EXPECT_EQ(ask.result(), PasswordDialog::kVerified);

    SetPasswordDialog set;
    set.show();
    const std::tuple<const char*, const char*, bool> fields[] = {
        {"", "", false}, {"a", "", false}, {"a", "b", false}, {"ab", "ab", true}, {"abc", "ab", false}};
    for (auto [first, second, enabled] : fields) {
        set.first().setText(first);
        set.second().setText(second);
        EXPECT_EQ(set.okButton().isEnabled(), enabled) << first << "/" << second;
    }
}

// With "Строгая защита для новых паролей" on, "Зашифровать" seals in the
// strong form; the note then saves, relocks, opens and comes off as any other.
TEST_F(NoteLockingTest, WithTheStrongOptionANewProtectionIsStrongAndRoundTrips) {
    store->WriteBool(settings::kSection, "StrongProtect", true);
    Open(0);
    newPassword = "neu";
    N5().trigger();
    ASSERT_TRUE(N5().isChecked());
    QStringList setup = Setup(kA);
    EXPECT_EQ(setup[0], "lock");
    EXPECT_EQ(SealFormOf(setup[1]), SealForm::Strong);
    EXPECT_TRUE(CheckVerifier(setup[1], kA, "neu"));
    EXPECT_FALSE(CheckVerifier(setup[1], kA, "new"));
    EXPECT_FALSE(QFile::exists(dir.file("base/" + kA + "/pic1.png")));
    EXPECT_TRUE(dir.read("base/" + kA + "/pic1.png.prt").startsWith("KVS2"));
    EXPECT_EQ(OpenNotePicture(setup[1], dir.read("base/" + kA + "/pic1.png.prt"), "neu", cipher), "picture of a");

    window->editor().setPlainText("typed under strong protection");
    Fire(window->timers().autosave);
    EXPECT_TRUE(dir.read("base/" + kA + "/start.kvl").startsWith("KVS2:"));
    EXPECT_EQ(OpenSealedNoteText(kA, "neu", cipher), "typed under strong protection");

    // A relock that forgets the password, away and back: the password is
    // asked again (the keys derived from it are gone too), a wrong one
    // opens nothing.
    store->WriteBool(settings::kSection, "RelockAsk", true);
    Fire(window->timers().relock);
    ASSERT_TRUE(window->homeShown());
    typed = {};
    Open(1);
    dialogs.shown.clear();
    typed = {"wrong", "neu"};
    Open(0);
    EXPECT_EQ(dialogs.shown.filter("plain"), QStringList{QString::fromUtf8("plain: Ошибка!")});
    EXPECT_EQ(Text(), "typed under strong protection");
    EXPECT_FALSE(window->homeShown());

    dialogs.answers = {true};
    N5().trigger();
    EXPECT_FALSE(N5().isChecked());
    EXPECT_EQ(Setup(kA).mid(0, 2), (QStringList{"unlock", kA}));
    EXPECT_EQ(dir.read("base/" + kA + "/start.kvl"), "typed under strong protection");
    EXPECT_EQ(dir.read("base/" + kA + "/pic1.png"), "picture of a");
}

// A strong note whose text was changed on disk says so and shows nothing;
// the files stay as they are for a copy or a backup to mend.
TEST_F(NoteLockingTest, ADamagedStrongNoteSaysSoAndShowsNothing) {
    NoteSettingsFile settings{ReadLineFile(dir.file("base/" + kA + "/setup.kvl")).lines, TextEncoding::Ansi};
    ProtectNoteFolder(kA, settings, "neu", cipher, SealForm::Strong);
    QByteArray text = dir.read("base/" + kA + "/start.kvl");
    text[10] = text[10] == 'A' ? 'B' : 'A';
    dir.write("base/" + kA + "/start.kvl", text);
    const QByteArray setup = dir.read("base/" + kA + "/setup.kvl");

    typed = {};
    Open(1);
    dialogs.shown.clear();
    typed = {"neu"};
    Open(0);
    EXPECT_EQ(dialogs.shown.filter("error"), QStringList{QString::fromUtf8("error: Неверный пароль или файл повреждён.")});
    EXPECT_TRUE(window->homeShown());
    EXPECT_FALSE(Text().contains("text of"));
    Fire(window->timers().autosave);
    window->workspace().session().FlushIfEditing();
    EXPECT_EQ(dir.read("base/" + kA + "/start.kvl"), text);
    EXPECT_EQ(dir.read("base/" + kA + "/setup.kvl"), setup);
}

// "Усилить защиту" re-seals the open compatible note strong, with what is on
// view; it asks first, and says so when the note is strong already.
TEST_F(NoteLockingTest, StrengtheningTheOpenNoteResealsItWithItsPassword) {
    QAction& strengthen = *window->menuBar()->findChild<QAction*>("Strengthen1");
    EXPECT_EQ(strengthen.text(), QString::fromUtf8("Усилить защиту"));
    typed = {kPasswordB};
    Open(1);
    ASSERT_FALSE(window->homeShown());
    window->editor().setPlainText("edited before strengthening");
    const QStringList before = Setup(kB);

    dialogs.answers = {false};
    strengthen.trigger();
    EXPECT_EQ(Setup(kB)[1], before[1]) << "declined: nothing changes";

    dialogs.shown.clear();
    dialogs.answers = {true};
    strengthen.trigger();
    EXPECT_TRUE(dialogs.shown.filter("error").isEmpty()) << dialogs.shown.join('\n').toStdString();
    const QStringList setup = Setup(kB);
    EXPECT_EQ(SealFormOf(setup[1]), SealForm::Strong);
    EXPECT_EQ(setup.mid(2), before.mid(2));
    EXPECT_EQ(OpenSealedNoteText(kB, kPasswordB, cipher), "edited before strengthening");
    EXPECT_EQ(OpenNotePicture(setup[1], dir.read("base/" + kB + "/pic1.png.prt"), kPasswordB, cipher), "picture of b");
    EXPECT_EQ(window->workspace().state().NoteSettingsLines, setup);

    // Later saves keep the strong form.
    window->editor().setPlainText("saved after strengthening");
    Fire(window->timers().autosave);
    EXPECT_EQ(OpenSealedNoteText(kB, kPasswordB, cipher), "saved after strengthening");
    EXPECT_EQ(Setup(kB)[1], setup[1]);

    dialogs.shown.clear();
    strengthen.trigger();
    EXPECT_EQ(dialogs.shown, QStringList{QString::fromUtf8("plain: Заметка уже под строгой защитой.")});

    // A clear note is left alone.
    Open(0);
    dialogs.shown.clear();
    strengthen.trigger();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_EQ(Setup(kA)[0], "unlock");
}

}  // namespace
}  // namespace korvel
