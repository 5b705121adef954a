// The exported site in a real browser: headless Chromium opens index.html
// and a note page from disk, as a user would, with everything that could
// reach the network switched off. Set KORVEL_SHOTS_DIR to keep the shots.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QUrl>

#include "support/cli_run.h"
#include "support/temp_program_dir.h"

namespace korvel {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
// The number in hexadecimal, padded with zeros to 32 digits: Id(2) is 31 zeros and a 2.
QString Id(int i) { return QString("%1").arg(i, 32, 16, QLatin1Char('0')); }

class SiteBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        chromium = QStandardPaths::findExecutable("chromium");
        // A skip in SetUp also keeps the test body from running, so nothing is written or exported
        // without the browser.
        if (chromium.isEmpty()) GTEST_SKIP() << "chromium is not installed";
        // Leading tabs give the depth: Отчёт за март, with two, lies under Проекты, which lies
        // under Работа. The notes below go by the same index, so both lists must keep the same
        // length and order.
        const QStringList tree = {U("Работа"), U("\tПроекты"), U("\t\tОтчёт за март"), U("\tВстречи"), U("Дом"), U("Рецепты & идеи")};
        const QByteArray notes[] = {
            "{\\rtf1\\ansi Work notes\\par}",
            "{\\rtf1\\ansi Projects overview\\par}",
            "{\\rtf1\\ansi {\\colortbl;\\red200\\green0\\blue0;}The \\b March report\\b0  is \\cf1 ready\\cf0 . "
            "A long line of words that a phone must wrap to fit its narrow screen without scrolling sideways.\\par"
            "\\trowd\\cellx2000\\cellx4000 Cell one\\cell Cell two\\cell\\row}",
            "{\\rtf1\\ansi Meetings\\par}",
            "{\\rtf1\\ansi Home\\par}",
            "{\\rtf1\\ansi Recipes\\par}",
        };
        QByteArray ids, ims;
        // Line i of the ids and ims files belongs to line i of the tree, so all of them are built
        // in one pass.
        for (int i = 0; i < tree.size(); ++i) {
            ids += Id(i).toLatin1() + "\r\n";
            ims += QByteArray::number(i) + "\r\n";
            dir.write("base/" + Id(i) + "/start.kvl", notes[i]);
            dir.write("base/" + Id(i) + "/setup.kvl", "unlock\r\n" + Id(i).toLatin1() +
                                                          "\r\n8\r\n0\r\n0\r\n" + (i == 2 ? "1" : "0") + "\r\n0\r\n0\r\n.png\r\n.jpg\r\n.jpg\r\n");
        }
        // A red picture in the report's first slot.
        QImage red(160, 90, QImage::Format_RGB32);
        red.fill(QColor(220, 0, 0));
        red.save(dir.file("base/" + Id(2) + "/pic1.png"), "PNG");
        // The file starts with the UTF-8 byte order mark, and every line, the last included, ends
        // in CRLF.
        dir.write("test.tre", tree.join("\r\n").toUtf8().prepend("\xEF\xBB\xBF") + "\r\n");
        dir.write("test.ids", ids);
        dir.write("test.ims", ims);
        // The site is made by the command-line program itself, from the catalogue written above.
        // If it fails, the ASSERT stops the test before any page is opened.
        const test::CliRun r = test::RunCli(KORVEL_CLI, {"--dir", dir.path(), "export", "--to", "site", dir.file("site")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    // Chromium's own profile, cache and crash folders stay in a temporary one.
    QByteArray Chromium(const QStringList& args, const QString& page) {
        // Declared before the process, so it is destroyed after it: the folder is removed only
        // once the browser object is gone.
        QTemporaryDir profile;
        QProcess process;
        process.start(chromium, QStringList{"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                            "--disable-background-networking", "--disable-component-update",
                                            "--disable-sync", "--disable-default-apps", "--disable-extensions",
                                            "--hide-scrollbars", "--user-data-dir=" + profile.path()} +
                                args + QStringList{QUrl::fromLocalFile(dir.file("site/" + page)).toString()});
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        return process.readAllStandardOutput();
    }
    QImage Shot(const QString& page, const QString& name) {
        // Without the variable the shots go to the test's temporary folder and vanish with it.
        const QString shots = qEnvironmentVariable("KORVEL_SHOTS_DIR", dir.path());
        const QString png = shots + "/" + name;
        // In a kept folder a shot from an earlier run may lie under this name. With it removed, a
        // browser that writes nothing leaves a null image, which the test catches.
        QFile::remove(png);
        Chromium({"--screenshot=" + png, "--window-size=390,844"}, page);
        return QImage(png);
    }
    static int Count(const QImage& image, const std::function<bool(QColor)>& test) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y));
        return n;
    }

    test::TempProgramDir dir;
    QString chromium;
};

TEST_F(SiteBrowserTest, TheContentsAndANotePageShowTheirTextAndPictures) {
    const QString index = QString::fromUtf8(Chromium({"--dump-dom"}, "index.html"));
    // The dumped DOM is HTML again, so the ampersand in the last caption appears as &amp;amp;.
    for (const char* caption : {"Работа", "Проекты", "Отчёт за март", "Встречи", "Дом", "Рецепты &amp; идеи"})
        EXPECT_TRUE(index.contains(U(caption))) << caption << index.toStdString();
    // One for each entry that has children: Работа and Проекты.
    EXPECT_EQ(index.count("<details"), 2) << index.toStdString();

    const QString report = U("Работа/Проекты/Отчёт за март.html");
    const QString page = QString::fromUtf8(Chromium({"--dump-dom"}, report));
    EXPECT_TRUE(page.contains("March report") && page.contains("Cell two")) << page.toStdString();
    // The trail above the note runs from the outermost ancestor inwards; the target of the second
    // link is left open.
    EXPECT_TRUE(page.contains(U(">Работа</a> › <a href=\"index.html\">Проекты</a>")) ||
                page.contains(QRegularExpression(U(">Работа</a> › <a href=\"[^\"]+\">Проекты</a>"))))
        << page.toStdString();

    // The picture is shown (red on the page) and the text is dark on white,
    // fitting a phone's width.
    const QImage shot = Shot(report, "site-note.png");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.width(), 390);
    // The picture has 160 × 90 = 14400 red pixels, and 9600 are enough, which leaves room for some
    // scaling. The coloured word has red 200 and the limit is above 200, so it cannot stand in for
    // the picture.
    EXPECT_GT(Count(shot, [](QColor c) { return c.red() > 200 && c.green() < 40 && c.blue() < 40; }), 160 * 60);
    // Lightness runs from 0 to 255, so a white page without text would give no such pixels.
    EXPECT_GT(Count(shot, [](QColor c) { return c.lightness() < 80; }), 500);
    const QImage contents = Shot("index.html", "site-index.png");
    ASSERT_FALSE(contents.isNull());
    EXPECT_GT(Count(contents, [](QColor c) { return c.lightness() < 120; }), 500);
}

}  // namespace
}  // namespace korvel
