// The update check against a small HTTP server on 127.0.0.1: what goes over
// the wire, when the hidden menu item appears, and that every failure leaves
// it hidden and the program working.
#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>

#include "app/main_window.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "support/temp_program_dir.h"
#include "update/http_answer.h"
#include "update/update_client.h"
#include "update/update_query.h"
#include "update/ui/update_controller.h"
#include "update/ui/update_notice.h"
#include "app/recording_dialogs.h"

namespace korvel {
namespace {

// Serves fixed answers by request target and records every request head.
class LoopbackServer {
public:
    // Filled as an aggregate, so the order of the members matters: {head, body, silent}. The
    // length field is left out of the head because the server adds it from the body's size.
    struct Answer {
        QByteArray head;  // status line and fields, without the empty line
        QByteArray body;
        bool silent = false;  // accepts and never answers
    };
    // The server lives in the test's own thread, so it accepts and answers only while the test
    // runs the event loop, as in QSignalSpy::wait or QTest::qWait. Listening without a port number
    // lets the system pick a free one.
    LoopbackServer() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                // Each connection has its own buffer, held by the lambda, because a head may
                // arrive in several reads.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    int end;
                    // A single read may also hold more than one head on a kept-alive connection;
                    // the loop takes them in turn and leaves an unfinished one in the buffer. Only
                    // requests without a body fit this, since the next head is looked for right
                    // after the empty line.
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        const QByteArray head = buffer->left(end);
                        buffer->remove(0, end + 4);
                        // Qt sends a GET again, unchanged, when the kept-alive
                        // connection it went out on drops under it; that repeat is
                        // the transport's, not a second question from the client.
                        if (requests.isEmpty() || requests.last() != head) requests.append(head);
                        // In "GET /a HTTP/1.1" the target is the second word. value() gives an
                        // empty array where there is none, and that ends in the 404 below.
                        const QByteArray target = head.split(' ').value(1);
                        const auto found = answers.find(target);
                        // The zero length tells the client that the 404 is complete, so the
                        // connection stays usable for further requests.
                        if (found == answers.end()) {
                            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                            continue;
                        }
                        // The request has been recorded by now and the socket stays open, so the
                        // client sees a connection that was accepted and then says nothing.
                        if (found->second.silent) continue;
                        socket->write(found->second.head + "\r\nContent-Length: " +
                                      QByteArray::number(found->second.body.size()) + "\r\n\r\n" + found->second.body);
                        // disconnectFromHost sends what is still queued before it closes, so the
                        // answer above is not lost.
                        if (found->second.head.contains("Connection: close")) socket->disconnectFromHost();
                    }
                });
            }
        });
    }
    // The port is known only after listen(), so tests take the address from here, both to point
    // the client at the server and to check the Host field.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    // `extra` is appended straight to the last field's value, so it must begin with "\r\n" and
    // must not end with it.
    void Ok(const QByteArray& target, const QByteArray& body, const QByteArray& extra = {}) {
        answers[target] = {"HTTP/1.1 200 OK\r\nContent-Type: text/plain" + extra, body};
    }
    // Targets stand in order of arrival, so comparing the list checks the sequence of the queries
    // as well as their number.
    QList<QByteArray> Targets() const {
        QList<QByteArray> targets;
        for (const QByteArray& head : requests) targets.append(head.split(' ').value(1));
        return targets;
    }
    std::map<QByteArray, Answer> answers;
    // Each head is kept without its closing empty line, so its last field has no line end of its
    // own.
    QList<QByteArray> requests;

private:
    QTcpServer server_;
};

const QByteArray kVersion = "/updates/korvel.php?vers=117";
const QByteArray kInfo1 = "/updates/korvel.php?inf01=1";
const QByteArray kInfo2 = "/updates/korvel.php?inf01=2";

// Runs one check to its end (or 5 s).
void RunCheck(UpdateClient& client) {
    // The spy must exist before Start(), because a check that has nothing to ask may finish inside
    // that call. The count is looked at first for the same reason: wait() would sit out its five
    // seconds for a signal already sent.
    QSignalSpy finished(&client, &UpdateClient::finished);
    client.Start();
    // ASSERT leaves only this helper on failure; the calling test goes on to its own checks.
    ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
    EXPECT_EQ(finished.count(), 1);
}

TEST(UpdateQuery, TheVersionIsEncodedForTheQuery) {
    EXPECT_EQ(update::EncodeVersion("117"), "117");
    EXPECT_EQ(update::EncodeVersion("1.17 beta_*-x"), "1.17+beta_*-x");
    // The é goes out as the single byte E9, its Latin-1 code, where UTF-8 would give %C3%A9.
    // Above, the space turns into a plus while the dot, underscore, star and hyphen stay as they
    // are.
    EXPECT_EQ(update::EncodeVersion("a/b?c=é"), "a%2Fb%3Fc%3D%E9");
    EXPECT_EQ(update::VersionQueryPath(), QString::fromLatin1(kVersion));
}

TEST(UpdateQuery, OnlyAHostAndPortAreAnEndpoint) {
    // Spaces around the host are trimmed, but one inside refuses it, and a refused setting gives
    // the empty string. Ports must lie in 1 to 65535, so 0 and 70000 fail, as do a scheme, a path,
    // a line break and a leading hyphen.
    const std::pair<const char*, const char*> cases[] = {
        {"updates.example.org", "updates.example.org"}, {" 127.0.0.1:8080 ", "127.0.0.1:8080"},
        {"", ""}, {"http://x.org", ""}, {"x.org/path", ""}, {"x.org:0", ""}, {"x.org:70000", ""},
        {"x .org", ""}, {"x.org\r\nEvil: 1", ""}, {"-x.org", ""},
    };
    for (const auto& [setting, host] : cases) EXPECT_EQ(update::CheckedHost(setting), host) << setting;
}

TEST(UpdateClient, TheRequestCarriesEveryFieldOfTheEndpoint) {
    LoopbackServer server;
    server.Ok(kVersion, "no news");
    UpdateClient client(server.host());
    RunCheck(client);
    ASSERT_EQ(server.requests.size(), 1);
    const QList<QByteArray> lines = server.requests[0].split('\n');
    EXPECT_EQ(lines[0], "GET " + kVersion + " HTTP/1.1\r");
    // The line end cut off with the empty line is put back, so the last field can match a pattern
    // ending in "\r\n" too.
    const QByteArray head = server.requests[0] + "\r\n";
    // Names and values are matched byte for byte, spelling and letter case included, so tidying
    // one of them in the client fails here.
    for (const char* field : {
             "Pragma: no-cache\r\n",
             "User-Agent: User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR 1.1.4322)\r\n",
             "Accept: text/html,image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n",
             "Accept-Language: ru,en-us\r\n",
             "Cache-Control: no-cache\r\n",
             "Content-Type: text/plane\r\n",
             "Accept-Charset: windows-1251\r\n",
             "Keep-Alive: 300\r\n",
         })
        EXPECT_TRUE(head.contains(field)) << field << "\nin\n" << head.toStdString();
    EXPECT_TRUE(head.contains(("Host: " + server.host() + "\r\n").toLatin1())) << head.toStdString();
    // The newline in front counts only lines that start with Host:, and there must be exactly one.
    EXPECT_EQ(head.count("\nHost:"), 1);
    // Compared in lower case, because neither the field's name nor this value is case-sensitive in
    // HTTP.
    EXPECT_TRUE(head.toLower().contains("connection: keep-alive\r\n"));
    EXPECT_EQ(client.lastAnswer(), "no news");
}

TEST(UpdateClient, TheMarkerAsksForBothInformationQueriesAndCookiesComeBack) {
    LoopbackServer server;
    // The marker is found with other text around it; it need not be the whole answer.
    server.Ok(kVersion, "a ***NEW_V*** b", "\r\nSet-Cookie: visit=42; Path=/");
    server.Ok(kInfo1, "first\r\n");
    server.Ok(kInfo2, "\xcd\xee\xe2\xe0\xff \xe2\xe5\xf0\xf1\xe8\xff\r\n<b>1.18</b>\r\n");  // cp1251
    UpdateClient client(server.host());
    QSignalSpy shown(&client, &UpdateClient::newVersionAvailable);
    QSignalSpy hint(&client, &UpdateClient::hintArrived);
    RunCheck(client);
    EXPECT_EQ(server.Targets(), QList<QByteArray>({kVersion, kInfo1, kInfo2}));
    EXPECT_EQ(shown.count(), 1);
    ASSERT_EQ(hint.count(), 1);
    // The second query's answer becomes the hint: decoded from cp1251, "\r\n" turned into "\n",
    // the line end at the close removed and the tags left as plain characters. The first query's
    // "first" does not appear in it.
    EXPECT_EQ(hint[0][0].toString(), QString::fromUtf8("Новая версия\n<b>1.18</b>"));
    ASSERT_EQ(server.requests.size(), 3);
    // The cookie set by the version answer has to come back with the very next query.
    EXPECT_TRUE(server.requests[1].contains("Cookie: visit=42"));
    // Once per run.
    client.Start();
    // That nothing is sent can only be seen by giving a stray request time to arrive.
    QTest::qWait(200);
    EXPECT_EQ(server.requests.size(), 3);
}

// Every way the endpoint can fail: the item stays hidden, nothing else is asked.
TEST(UpdateClient, FailuresEndTheCheckSilently) {
    // `set` prepares the server before the client exists; expectedRequests counts the heads
    // recorded during the whole check.
    struct Case {
        const char* name;
        std::function<void(LoopbackServer&)> set;
        int expectedRequests;
    };
    // "NEW_V ***" holds pieces of the marker but not the marker itself. The error and redirect
    // answers do carry it in their bodies, so the item would appear if the client read the body of
    // an answer whose status is not a success.
    const Case cases[] = {
        {"no marker", [](LoopbackServer& s) { s.Ok(kVersion, "NEW_V ***"); }, 1},
        {"empty body", [](LoopbackServer& s) { s.Ok(kVersion, ""); }, 1},
        {"error status", [](LoopbackServer& s) { s.answers[kVersion] = {"HTTP/1.1 500 Oops", "***NEW_V***"}; }, 1},
        {"not found", [](LoopbackServer&) {}, 1},
        {"never answers", [](LoopbackServer& s) { s.answers[kVersion] = {{}, {}, true}; }, 1},
        {"redirect to another host",
         [](LoopbackServer& s) { s.answers[kVersion] = {"HTTP/1.1 302 Found\r\nLocation: http://localhost.invalid/x", "***NEW_V***"}; }, 1},
        {"redirect to https",
         [](LoopbackServer& s) { s.answers[kVersion] = {"HTTP/1.1 302 Found\r\nLocation: https://127.0.0.1:1/x", "***NEW_V***"}; }, 1},
        {"redirect loop",
         [](LoopbackServer& s) {
             // The six requests are the version query and then /a, /b, /a, /b, /a: five redirects
             // are followed and the sixth is not. Two targets take turns because LoopbackServer
             // records an unchanged head only once in a row, so a page that redirects to itself
             // could not be counted.
             s.answers[kVersion] = {"HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: /a", "***NEW_V***"};
             s.answers["/a"] = {"HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: /b", ""};
             s.answers["/b"] = {"HTTP/1.1 302 Found\r\nConnection: close\r\nLocation: /a", ""};
         },
         6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and client for each case, since a client makes its check only once and the
        // recorded requests must start from none.
        LoopbackServer server;
        c.set(server);
        UpdateClient client(server.host());
        QSignalSpy shown(&client, &UpdateClient::newVersionAvailable);
        QElapsedTimer took;
        took.start();
        RunCheck(client);
        EXPECT_EQ(shown.count(), 0);
        EXPECT_EQ(server.requests.size(), c.expectedRequests) << server.Targets().join(" ").toStdString();
        // Stays below the five seconds of RunCheck, so the silent server must have been given up
        // by the client's own time-out.
        EXPECT_LT(took.elapsed(), 4000);
    }
}

TEST(UpdateClient, AHttpRedirectIsFollowedAndAHugeAnswerIsCutOff) {
    LoopbackServer server;
    server.answers[kVersion] = {"HTTP/1.1 301 Moved\r\nLocation: /moved", ""};
    // 200 * 1024 gives 204800 filler bytes in front of the marker.
    server.Ok("/moved", QByteArray(200 * 1024, 'x') + "***NEW_V***");  // the marker lies past the cut
    UpdateClient client(server.host());
    QSignalSpy shown(&client, &UpdateClient::newVersionAvailable);
    RunCheck(client);
    EXPECT_EQ(server.Targets(), QList<QByteArray>({kVersion, "/moved"}));
    // A cut answer still counts as an answer: its first kMaxAnswerBytes are kept and searched, and
    // the check ends as usual.
    EXPECT_EQ(client.lastAnswer().size(), update::kMaxAnswerBytes);
    EXPECT_EQ(shown.count(), 0);
}

TEST(UpdateClient, WithoutAnEndpointNothingIsAsked) {
    // With an empty host there is nothing to connect to; with port 1 the connection is refused.
    // Both must still send finished, which RunCheck waits for.
    for (const char* host : {"", "127.0.0.1:1"}) {  // none set; nothing listening
        UpdateClient client(QString::fromLatin1(host));
        QSignalSpy shown(&client, &UpdateClient::newVersionAvailable);
        RunCheck(client);
        EXPECT_EQ(shown.count(), 0);
        EXPECT_TRUE(client.lastAnswer().isEmpty());
    }
}

// A server that answers each request by a script of its own, run once the
// request's head has arrived; it counts the connections the client dropped.
class ScriptedServer {
public:
    // The script gets the live socket and may go on writing after it returns, through timers or
    // signals tied to that socket. Like LoopbackServer, it runs only while the test's event loop
    // does.
    explicit ScriptedServer(std::function<void(QTcpSocket*)> script) : script_(std::move(script)) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                // Drip and Flood never close the socket themselves, so a disconnect seen here
                // during a test comes from the client.
                QObject::connect(socket, &QTcpSocket::disconnected, [this] { ++dropped; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
                    head->append(socket->readAll());
                    // Nothing runs until the empty line has come. Clearing the buffer then readies
                    // it for another request on the same connection.
                    if (head->isEmpty() || !head->contains("\r\n\r\n")) return;
                    head->clear();
                    ++requests;
                    script_(socket);
                });
            }
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server_.serverPort()); }
    int requests = 0;
    int dropped = 0;

private:
    QTcpServer server_;
    std::function<void(QTcpSocket*)> script_;
};

// Writes `then` and then one byte every half second: each byte comes well
// within the read time-out, so only the deadline can end the query.
std::function<void(QTcpSocket*)> Drip(const QByteArray& first) {
    // The timer is a child of the socket, so the drip ends when the socket is destroyed. The bytes
    // it sends hold no line end, so a field line begun in `first` never finishes.
    return [first](QTcpSocket* socket) {
        socket->write(first);
        auto* timer = new QTimer(socket);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] { socket->write("a"); });
        timer->start(500);
    };
}

// Keeps the socket's send queue full of `block` until the client goes.
std::function<void(QTcpSocket*)> Flood(const QByteArray& first, const QByteArray& block) {
    // fill tops the queue up to about 256 KiB and stops; each bytesWritten signal calls it again
    // as the client reads. That keeps data coming without the test's own memory growing. The
    // direct call at the end starts the cycle.
    return [first, block](QTcpSocket* socket) {
        socket->write(first);
        auto fill = [socket, block] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 256 * 1024) socket->write(block);
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, fill);
        fill();
    };
}

TEST(UpdateClient, ASlowServerIsCutAtTheQueryDeadline) {
    // The second case sends the marker at once, but only 11 of the 1000 promised bytes. An answer
    // cut by the deadline must not count, even with the marker already received.
    const std::pair<const char*, QByteArray> cases[] = {
        {"dripping a field line", "HTTP/1.1 200 OK\r\nX-Slow: "},
        {"dripping the body", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n***NEW_V***"},
    };
    for (const auto& [name, first] : cases) {
        SCOPED_TRACE(name);
        ScriptedServer server(Drip(first));
        UpdateClient client(server.host());
        // Shortened to 1.5 seconds to keep the test quick, yet long enough for several drips at
        // 500 ms each.
        client.setQueryDeadline(1500);
        QSignalSpy shown(&client, &UpdateClient::newVersionAvailable);
        QElapsedTimer took;
        took.start();
        RunCheck(client);
        EXPECT_GE(took.elapsed(), 1400);  // the drip kept it alive past the read time-out
        EXPECT_LT(took.elapsed(), 4000);
        EXPECT_EQ(shown.count(), 0);
        EXPECT_TRUE(client.lastAnswer().isEmpty());
        EXPECT_EQ(server.requests, 1);
        // The client's close reaches the server through the event loop, possibly after finished,
        // so it is waited for rather than read at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.dropped == 1; }, 2000));
    }
}

// A head that never ends is dropped once it passes its bound, long before
// the deadline, and what the client holds of it never grows past that.
TEST(UpdateClient, AnEndlessHeadIsCutAtItsBound) {
    QByteArray lines;
    for (int i = 0; i < 1000; ++i) lines += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(40, 'f') + "\r\n";
    QByteArray manyFields = "HTTP/1.1 200 OK\r\n";
    // The <= makes one field more than kMaxHeadFields, before Content-Length is even added. The
    // rest of that answer is complete and carries the marker, so if the count were not enforced
    // the item would appear.
    for (int i = 0; i <= update::kMaxHeadFields; ++i) manyFields += "A: b\r\n";
    const std::pair<const char*, std::function<void(QTcpSocket*)>> cases[] = {
        {"endless field lines", Flood("HTTP/1.1 200 OK\r\n", lines)},
        {"one endless line", Flood("HTTP/1.1 200 OK\r\nX-Long: ", QByteArray(64 * 1024, 'a'))},
        {"more fields than allowed", [manyFields](QTcpSocket* s) { s->write(manyFields + "Content-Length: 11\r\n\r\n***NEW_V***"); }},
    };
    for (const auto& [name, script] : cases) {
        SCOPED_TRACE(name);
        ScriptedServer server(script);
        UpdateClient client(server.host());
        QSignalSpy shown(&client, &UpdateClient::newVersionAvailable);
        QElapsedTimer took;
        took.start();
        RunCheck(client);
        EXPECT_LT(took.elapsed(), 3000);  // the deadline is ten seconds
        EXPECT_EQ(shown.count(), 0);
        EXPECT_TRUE(client.lastAnswer().isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.dropped == 1; }, 2000));
    }
}

// The reader itself: whatever arrives, the head's bound holds, and the
// framings of a body all read the same.
TEST(HttpAnswerReader, BodiesOfEveryFramingAndTheBoundsOfTheHead) {
    using State = update::HttpAnswerReader::State;
    // `close` says whether the connection ends after the bytes. In the two bound cases 17 is the
    // status line with its line end, 5 is "X: " plus its line end and 2 is the empty line, so the
    // first head is exactly kMaxHeadBytes long and the second one byte longer.
    const struct {
        const char* name;
        QByteArray bytes;
        bool close;
        State state;
        QByteArray body;
    } cases[] = {
        {"by length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, State::Done, "hello"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x\r\nhel\r\n2\r\nlo\r\n0\r\nT: 1\r\n\r\n", false, State::Done, "hello"},
        {"up to the close", "HTTP/1.0 200 OK\r\n\r\nhello", true, State::Done, "hello"},
        {"an interim head first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, State::Done, "ok"},
        {"cut at the cap", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789abcdef", false, State::Done, "0123456789"},
        {"closed too early", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, State::Failed, "hel"},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", false, State::Failed, ""},
        {"a chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false, State::Failed, "ab"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, State::Failed, ""},
        {"a folded field", "HTTP/1.1 200 OK\r\nA: b\r\n c\r\n\r\n", false, State::Failed, ""},
        {"a head of exactly the bound",
         "HTTP/1.1 200 OK\r\nX: " + QByteArray(update::kMaxHeadBytes - 17 - 5 - 2, 'x') + "\r\n\r\n", true, State::Done, ""},
        {"one byte over the bound",
         "HTTP/1.1 200 OK\r\nX: " + QByteArray(update::kMaxHeadBytes - 17 - 5 - 1, 'x') + "\r\n\r\n", true, State::Failed, ""},
    };
    // In the chunked case sizes 3 and 2 give "hel" and "lo", while the extension ";x" and the
    // trailer "T: 1" are skipped. Failed cases check the body too: bytes taken before the fault
    // remain in it, such as "hel" out of a promised 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With a cap of 10, the case announcing 100 bytes is Done after "0123456789", without
        // waiting for the rest.
        update::HttpAnswerReader reader(10);
        reader.Feed(c.bytes);
        // The close completes a body that has no stated length, but fails one that is still short
        // of it.
        if (c.close) reader.Closed();
        EXPECT_EQ(reader.state(), c.state) << reader.failure().toStdString();
        EXPECT_EQ(reader.body(), c.body);
    }
}

class UpdateWindowTest : public ::testing::Test {
protected:
    // The window gets an empty catalogue and first-run settings in a temporary folder. UpdateHost
    // is written before the window is built, so that its check goes to the local server.
    void SetUp() override {
        dir.write("test.tre", "");
        dir.write("test.ids", "");
        dir.write("test.ims", "");
        store = std::make_unique<SettingsStore>(dir.file("settings.json"));
        settings::WriteFirstRunDefaults(*store, "/opt/korvel/korvel", dir.file("autostart"));
        store->WriteString(settings::kSection, "UpdateHost", server.host());
        AppServices services;
        services.settings = store.get();
        services.trayAvailable = [] { return true; };
        window = std::make_unique<MainWindow>(services);
    }
    // Looked up by object name and dereferenced without a check, so the window must already have
    // made the item.
    QAction& Y2() { return *window->menuBar()->findChild<QAction*>("Y2"); }
    void Tick() {
        // Sends the timer's signal by hand instead of waiting out its interval. The direct
        // connection runs the handlers before the call returns, and the timer itself is not
        // stopped by this, so a stopped timer afterwards is the handler's work.
        QMetaObject::invokeMethod(&window->timers().updateCheck, "timeout", Qt::DirectConnection);
        QTest::qWait(300);
    }
    // Members are destroyed in reverse order: the window goes first, then the store it holds a
    // pointer to, then the folder and the server.
    LoopbackServer server;
    test::TempProgramDir dir;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<MainWindow> window;
};

TEST_F(UpdateWindowTest, ANewVersionShowsTheItemOnceARun) {
    server.Ok(kVersion, "***NEW_V***");
    server.Ok(kInfo1, "");
    server.Ok(kInfo2, "<img src=x>release notes");
    // The timer starts with the first show, not with the window's construction.
    EXPECT_FALSE(window->timers().updateCheck.isActive());
    window->show();
    EXPECT_TRUE(window->timers().updateCheck.isActive());
    EXPECT_EQ(window->timers().updateCheck.interval(), 35000);
    EXPECT_FALSE(Y2().isVisible());
    Tick();
    // The item appears on the marker, but its status tip needs the later hint query, so both are
    // waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Y2().isVisible() && !Y2().statusTip().isEmpty(); }, 5000));
    EXPECT_EQ(Y2().text(), QString::fromUtf8("Доступна новая версия Korvel !"));
    EXPECT_EQ(Y2().statusTip(), "<img src=x>release notes");
    EXPECT_FALSE(window->timers().updateCheck.isActive());
    // Showing the window again later starts no second check.
    window->hide();
    window->show();
    EXPECT_FALSE(window->timers().updateCheck.isActive());
    Tick();
    // One version query and two information queries. The second Tick fires the handler again
    // although the timer is off, and still nothing is sent.
    EXPECT_EQ(server.requests.size(), 3);
}

TEST_F(UpdateWindowTest, WithNoServerTheItemStaysHiddenAndTheWindowWorks) {
    server.answers[kVersion] = {{}, {}, true};
    window->show();
    Tick();
    QTest::qWait(1500);  // past the read time-out
    EXPECT_FALSE(Y2().isVisible());
    // The time-out leads to no second attempt.
    EXPECT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(window->isVisible());
}

// Takes the addresses the program asks the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // The handler is found by the slot's name "open", so renaming the slot breaks it without a
    // compile error. The destructor must unregister it, as QDesktopServices would otherwise keep
    // pointing at a destroyed object.
    explicit OpenedUrls(const QString& scheme) : scheme_(scheme) { QDesktopServices::setUrlHandler(scheme_, this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(scheme_); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }

private:
    QString scheme_;
};

// What the user sees on choosing Y2: the endpoint's hint, as plain text, and
// a link to the download that opens it in the browser; without a hint, the
// link alone.
TEST_F(UpdateWindowTest, ChoosingTheItemShowsTheHintAndTheDownloadLink) {
    // A scheme of its own lets OpenedUrls catch the address, so no browser starts. The & in it
    // shows whether the link's HTML is escaped while the opened address is not.
    const QString site = QStringLiteral("korvel-test://example.org/download?v=118&from=117");
    store->WriteString(settings::kSection, "MakerSite", site);
    OpenedUrls opened(QStringLiteral("korvel-test"));
    const struct {
        const char* name;
        QByteArray hintAnswer;  // empty: the second information query fails
        QString hintShown;
    } cases[] = {
        {"a hint", "\xcd\xee\xe2\xe0\xff \xe2\xe5\xf0\xf1\xe8\xff 1.18\r\n<b>faster</b> & <a href=x>smaller</a>\r\n",
         QString::fromUtf8("Новая версия 1.18\n<b>faster</b> & <a href=x>smaller</a>")},
        {"no hint", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share the fixture's server, so the first one's hint answer must not remain
        // for the second.
        server.requests.clear();
        server.answers.clear();
        server.Ok(kVersion, "***NEW_V***");
        server.Ok(kInfo1, "");
        if (!c.hintAnswer.isEmpty()) server.Ok(kInfo2, c.hintAnswer);
        opened.urls.clear();
        // Each case needs a new window, because a window that has made its check makes no other.
        window = std::make_unique<MainWindow>([&] {
            AppServices services;
            services.settings = store.get();
            services.trayAvailable = [] { return true; };
            return services;
        }());
        window->show();
        // Set before Tick(), since the check may well end within the 300 ms spent there.
        QSignalSpy finished(&window->features().update->client(), &UpdateClient::finished);
        Tick();
        ASSERT_TRUE(finished.count() == 1 || finished.wait(5000));
        ASSERT_TRUE(Y2().isVisible());

        struct Seen {
            QString title, hint, link;
            bool hintVisible = false, linkClickable = false;
            int result = -1;
        } seen;
        // The handler below does the user's part while the notice is open and hands back its
        // result. What it sees is copied into `seen` and checked after trigger() returns.
        test::RecordingDialogs dialogs;
        dialogs.onDialog = [&](QDialog& d) {
            auto* notice = qobject_cast<UpdateNotice*>(&d);
            if (!notice) return int(QDialog::Rejected);
            d.show();
            // The label needs its final place on the screen before a click can hit the link.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
            seen.title = d.windowTitle();
            seen.hint = notice->hintView().toPlainText();
            seen.hintVisible = notice->hintView().isVisible();
            QLabel& link = notice->link();
            seen.link = link.text();
            seen.linkClickable = link.textInteractionFlags() & Qt::LinksAccessibleByMouse;
            // A click on the link, where its text begins.
            const QRect text = link.contentsRect();
            // Three pixels in from the left edge falls on the start of the text; the middle of the
            // label might lie beyond a short link. The click is handled before the call returns,
            // so the result can be read on the next line.
            QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(text.left() + 3, text.center().y()));
            seen.result = d.result();
            d.hide();
            return d.result();
        };
        Y2().trigger();
        EXPECT_EQ(dialogs.shown, QStringList{QString::fromUtf8("dialog: Доступна новая версия Korvel !")});
        EXPECT_EQ(seen.title, QString::fromUtf8("Доступна новая версия Korvel !"));
        EXPECT_EQ(seen.hint, c.hintShown);
        EXPECT_EQ(seen.hintVisible, !c.hintShown.isEmpty());
        EXPECT_TRUE(seen.linkClickable);
        EXPECT_TRUE(seen.link.contains(site.toHtmlEscaped())) << seen.link.toStdString();
        // Exactly one address, with the plain & again, and the same click closes the notice as
        // accepted.
        EXPECT_EQ(opened.urls, QList<QUrl>{QUrl(site)});
        EXPECT_EQ(seen.result, int(QDialog::Accepted));
        window.reset();
    }
}

// "Выход" while the server is still dripping its answer: the program's
// loop returns at once and the connection is dropped with it.
TEST(UpdateExit, TheExitDropsAHangingCheckAtOnce) {
    // The head never ends, so the check is still waiting for it when the exit comes.
    ScriptedServer server(Drip("HTTP/1.1 200 OK\r\nX-Slow: "));
    test::TempProgramDir dir;
    for (const char* f : {"test.tre", "test.ids", "test.ims"}) dir.write(f, "");
    SettingsStore store(dir.file("settings.json"));
    settings::WriteFirstRunDefaults(store, "/opt/korvel/korvel", dir.file("autostart"));
    store.WriteString(settings::kSection, "UpdateHost", server.host());
    AppServices services;
    services.settings = &store;
    services.trayAvailable = [] { return true; };
    auto window = std::make_unique<MainWindow>(services);
    window->show();
    QMetaObject::invokeMethod(&window->timers().updateCheck, "timeout", Qt::DirectConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests == 1; }, 3000));
    QTest::qWait(1200);  // past the read time-out: only the drip keeps it open

    // Queued so that Exit() runs inside exec(); asking an event loop to quit before it has started
    // has no effect.
    QTimer::singleShot(0, window.get(), [&] { window->Exit(); });
    // Ends the loop with 99 if the exit hangs, so the test fails instead of blocking.
    QTimer::singleShot(5000, window.get(), [] { QCoreApplication::exit(99); });  // gone with the window
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.dropped == 1; }, 1000));
    took.restart();
    // Destroying the window is timed separately, because the wait for a hanging check could just
    // as well sit in a destructor.
    window.reset();
    EXPECT_LT(took.elapsed(), 1000);
}

}  // namespace
}  // namespace korvel

#include "update_check_test.moc"
