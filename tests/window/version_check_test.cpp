// The version check against a small HTTP server on 127.0.0.1.

#include "ui/window/info_commands.h"
#include "ui/window/main_frame.h"
#include "ui/window/version_check.h"
#include "window_testkit.h"

#include <QAction>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace
{

// Answers every request with `body` (or never, or closes at once).
class TinyServer final : public QObject
{
public:
    // What the server does once a complete request has arrived; with Silent the connection stays
    // open and the client has to give up by itself.
    enum class Mode
    {
        Answer,
        Silent,
        NotFound,
    };

    TinyServer(Mode mode, QByteArray body) : m_mode(mode), m_body(std::move(body))
    {
        // Being a QObject lets the server serve as context for the lambdas; they run in its
        // thread, which is the test's own, so nothing is answered until the test spins the event
        // loop. Port 0 lets the system pick a free port, which Host() reads back afterwards.
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { Accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    [[nodiscard]] QString Host() const
    {
        return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
    }
    [[nodiscard]] QByteArray Request() const { return m_request; }

private:
    void Accept()
    {
        // One newConnection signal can stand for several waiting sockets, so the queue is drained.
        while (QTcpSocket* socket = m_server.nextPendingConnection())
        {
            QObject::connect(socket, &QTcpSocket::readyRead, this,
                             [this, socket]
                             {
                                 // A request may arrive in pieces. They are collected until the
                                 // blank line that ends the headers, so the answer is not sent
                                 // after half a request.
                                 m_request += socket->readAll();
                                 if (!m_request.contains("\r\n\r\n") || m_mode == Mode::Silent)
                                     return;
                                 QByteArray head = m_mode == Mode::NotFound
                                                       ? "HTTP/1.0 404 Not Found\r\n"
                                                       : "HTTP/1.0 200 OK\r\n";
                                 head += "Content-Type: text/plain\r\nContent-Length: " +
                                         QByteArray::number(m_body.size()) + "\r\n\r\n";
                                 socket->write(head + m_body);
                                 socket->disconnectFromHost();
                             });
        }
    }

    QTcpServer m_server;
    Mode m_mode;
    QByteArray m_body;
    QByteArray m_request;
};

struct Result
{
    VersionCheck::Outcome outcome;
    QString announced;
};

// Runs one complete check against `host`, with v3.66 as the program's own version. The spy must
// exist before Start, so that a quick Finished is not missed.
Result Check(const QString& host, int timeout = 3000)
{
    VersionCheck check;
    QSignalSpy spy(&check, &VersionCheck::Finished);
    check.Start(host, QStringLiteral("KARVO v3.66"), timeout);
    // The extra five seconds let the check's own timeout fire first. If no signal comes at all,
    // the result pairs NewVersion with a text that no test expects, so neither a NoConnection test
    // nor a version row can pass by accident.
    if (!spy.wait(timeout + 5000))
        return {VersionCheck::Outcome::NewVersion, QStringLiteral("<no answer>")};
    return {spy.at(0).at(0).value<VersionCheck::Outcome>(), spy.at(0).at(1).toString()};
}

} // namespace

// Q_OBJECT in a .cpp file is what makes the .moc include at the end necessary.
class VersionCheckTest final : public QObject
{
    Q_OBJECT

private slots:
    void AnnouncedVersions_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("announced");
        // The column holds int, so the enum values are cast here and the result is cast the same
        // way before comparing.
        const int newer = static_cast<int>(VersionCheck::Outcome::NewVersion);
        const int same = static_cast<int>(VersionCheck::Outcome::NoNewVersion);
        QTest::newRow("newer") << QByteArray("KARVO v3.67") << newer << "KARVO v3.67";
        QTest::newRow("equal") << QByteArray("KARVO v3.66") << same << "KARVO v3.66";
        QTest::newRow("equal, line end") << QByteArray("KARVO v3.66\r\n") << same << "KARVO v3.66";
        // The rows expect versions to be ordered as text, not as numbers: against v3.66, "3.7" is
        // greater because '7' > '6', "3.100" is smaller because '1' < '6', and "3.661" is greater
        // because it continues an equal beginning.
        QTest::newRow("shorter, greater") << QByteArray("KARVO v3.7\n") << newer << "KARVO v3.7";
        QTest::newRow("longer, smaller") << QByteArray("KARVO v3.100") << same << "KARVO v3.100";
        QTest::newRow("longer, greater") << QByteArray("KARVO v3.661") << newer << "KARVO v3.661";
        // Of 100000 bytes only the first 512 may be announced; 'Z' sorts after 'K', so the outcome
        // is still a new version.
        QTest::newRow("long answer cut")
            << QByteArray(100000, 'Z') << newer << QString(512, QLatin1Char('Z'));
    }

    void AnnouncedVersions()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(QString, announced);
        TinyServer server(TinyServer::Mode::Answer, body);
        const Result result = Check(server.Host());
        QCOMPARE(static_cast<int>(result.outcome), outcome);
        QCOMPARE(result.announced, announced);
        QVERIFY(server.Request().startsWith("GET /files/karvo/version.txt HTTP/1.1\r\n"));
    }

    void ASilentServerTimesOut()
    {
        TinyServer server(TinyServer::Mode::Silent, {});
        QElapsedTimer timer;
        timer.start();
        // The 300 ms must reach the check: the bound below is far under the 5300 ms that the spy
        // would wait, so a missing signal fails here as well.
        const Result result = Check(server.Host(), 300);
        QCOMPARE(result.outcome, VersionCheck::Outcome::NoConnection);
        QVERIFY(timer.elapsed() < 4000);
    }

    void NoServerAndNoFileAreNoConnection()
    {
        quint16 port = 0;
        {
            // Borrows a free port and gives it back when the block ends, so the following
            // connection finds nobody listening.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        QCOMPARE(Check(QStringLiteral("127.0.0.1:%1").arg(port)).outcome,
                 VersionCheck::Outcome::NoConnection);
        // The body names a higher version on purpose; the 404 status has to count for more than
        // the text.
        TinyServer missing(TinyServer::Mode::NotFound, "KARVO v9.99");
        QCOMPARE(Check(missing.Host()).outcome, VersionCheck::Outcome::NoConnection);
    }

    // The Tools command: status pane 0 and the message boxes.
    void TheToolsCommandReportsInTheWindow()
    {
        TinyServer newer(TinyServer::Mode::Answer, "KARVO v3.67\n");
        TempHome home(RenamingIni("VersionHost=" + newer.Host().toStdString() + "\r\n"));
        // The frame gets the ownership, while the raw pointer stays behind for scripting and
        // reading the prompts; use it only while the frame lives.
        auto* prompts = new ScriptedPrompts;
        CMainFrame frame{std::unique_ptr<Prompts>(prompts)};
        frame.Start(false);
        QAction* check = frame.Action(CMainFrame::IdCheckVersion);
        // Triggering a disabled action does nothing, and the wait below would then fail without
        // telling why.
        QVERIFY(check != nullptr && check->isEnabled());
        QSignalSpy done(frame.Info().Versions(), &VersionCheck::Finished);
        prompts->informed.clear(); // the start's "database missing"
        check->trigger();
        // Holds because trigger() returns before the answer: the server shares this thread and
        // cannot accept until done.wait() runs the event loop.
        QCOMPARE(frame.PaneText(0), QStringLiteral("Connecting..."));
        QVERIFY(done.wait(5000));
        QCOMPARE(frame.PaneText(0), QStringLiteral("KARVO v3.67"));
        QCOMPARE(prompts->informed,
                 QStringList{QStringLiteral("New version available : KARVO v3.67")});

        TinyServer same(TinyServer::Mode::Answer, "KARVO v3.66\r\n");
        // Only the file on disk changes, and the test reloads nothing. The command must pick up
        // the host anew at the trigger, or the first server would answer v3.67 again.
        home.Write("Karvo.ini", RenamingIni("VersionHost=" + same.Host().toStdString() + "\r\n"));
        check->trigger();
        QVERIFY(done.wait(5000));
        QCOMPARE(frame.PaneText(0), QStringLiteral("No new version"));
        // Still the one message from the first run: finding nothing new is told in the pane only.
        QCOMPARE(prompts->informed.size(), 1);

        home.Write("Karvo.ini", RenamingIni("VersionHost=127.0.0.1:1\r\n"));
        check->trigger();
        QVERIFY(done.wait(8000));
        // A failed check leaves the pane as it was when connecting; the message box alone reports
        // the failure.
        QCOMPARE(frame.PaneText(0), QStringLiteral("Connecting..."));
        QCOMPARE(prompts->informed.last(),
                 QStringLiteral("Cannot connect to LORIC site, try again later!"));
    }

    void AHostThatIsNoHostIsRefused()
    {
        // Pasted into a URL as they are, '?' would turn the fixed file path into a query, and
        // "user@" would be read as a login in front of the host.
        QCOMPARE(Check(QStringLiteral("evil.example/other?")).outcome,
                 VersionCheck::Outcome::NoConnection);
        QCOMPARE(Check(QStringLiteral("user@127.0.0.1")).outcome,
                 VersionCheck::Outcome::NoConnection);
    }
};

QTEST_MAIN(VersionCheckTest)
#include "version_check_test.moc"
