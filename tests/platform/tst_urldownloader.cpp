// The URL downloader against a server that announces a length and then sends one byte at a time,
// each within the stall time: the overall deadline, set from the announced size, ends it, and so
// does a cancel.
#include "platform/urldownloader.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Serves each connection one HTTP reply whose header promises m_announced bytes. The body then
// comes one byte per tick of a timer, so the client never waits longer than the interval between
// bytes, yet the whole body takes about announced × interval milliseconds.
class DripServer : public QTcpServer
{
public:
    DripServer(qint64 announced, int intervalMs) : m_announced(announced), m_intervalMs(intervalMs)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection in a loop, since one newConnection signal can stand
            // for several clients.
            while (QTcpSocket *socket = nextPendingConnection())
                drip(socket);
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/new").arg(serverPort())); }

private:
    void drip(QTcpSocket *socket)
    {
        // Parenting the socket to the server ties its life to the server, which lives on the
        // test's stack.
        socket->setParent(this);
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(m_announced) +
                      "\r\nConnection: close\r\n\r\n");
        auto *timer = new QTimer(socket);
        // Values captured by copy are const inside a non-mutable lambda, so the count of bytes
        // sent sits behind a shared pointer that the lambda can change.
        auto sent = std::make_shared<qint64>(0);
        // The socket is the context object, so the connection ends if the socket is destroyed.
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, this] {
            // Stops and closes once the peer has gone, or once all announced bytes are out.
            if (socket->state() != QAbstractSocket::ConnectedState || *sent >= m_announced) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write("x");
            ++*sent;
        });
        // The first byte goes out one interval after the header, not at once.
        timer->start(m_intervalMs);
    }
    qint64 m_announced;
    int m_intervalMs;
};

} // namespace

class TestUrlDownloader : public QObject
{
    Q_OBJECT
private slots:
    void deadlineFromTheSize_data();
    void deadlineFromTheSize();
    void dripAgainstTheDeadline_data();
    void dripAgainstTheDeadline();
    void cancelEndsTheDownload();
};

// Each expected deadline is the one-minute grace plus the size at 16384 bytes a second, in
// milliseconds.
void TestUrlDownloader::deadlineFromTheSize_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("deadlineMs");
    // At the default 16 KB a second after a grace of a minute.
    QTest::newRow("nothing") << qint64(0) << qint64(60000);
    QTest::newRow("16 KB") << qint64(16 * 1024) << qint64(61000);
    // 24 × 1024 = 24576 bytes is 1.5 s at 16384 bytes a second, so 60000 + 1500 = 61500.
    QTest::newRow("24 KB") << qint64(24 * 1024) << qint64(61500);
    // The expected value takes the cap as 200 × 1024 × 1024 bytes, which is 12800 seconds at 16384
    // bytes a second.
    QTest::newRow("the cap of 200 MB") << UrlDownloader::DefaultMaxBytes << qint64(60000 + 12800 * 1000);
}

void TestUrlDownloader::deadlineFromTheSize()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, deadlineMs);
    UrlDownloader downloader;
    QCOMPARE(downloader.deadlineMsFor(bytes), deadlineMs);
}

void TestUrlDownloader::dripAgainstTheDeadline_data()
{
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<bool>("whole");
    // Each byte comes well inside the stall time of 5 s.
    QTest::newRow("drips past the deadline its size sets") << qint64(1000) << 40 << qint64(5000) << false;
    // 10 bytes at 2 bytes a second is 5000 ms, so the deadline is 5300 ms with the grace. Ten
    // ticks of 40 ms take about 400 ms.
    QTest::newRow("slow, but within the deadline its size sets") << qint64(10) << 40 << qint64(2) << true;
}

void TestUrlDownloader::dripAgainstTheDeadline()
{
    QFETCH(qint64, announced);
    QFETCH(int, intervalMs);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(bool, whole);
    DripServer server(announced, intervalMs);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    UrlDownloader downloader;
    // 5000 ms is far above the 40 ms between bytes, so the stall timer cannot fire in either row.
    downloader.setStallMs(5000);
    downloader.setDeadlineGraceMs(300);
    downloader.setMinBytesPerSecond(bytesPerSecond);
    const UrlDownloader::Outcome outcome = downloader.run(server.url(), dir.filePath(QStringLiteral("new")));
    // The announced length is reported even when the download ends early.
    QCOMPARE(outcome.contentLength, announced);
    QCOMPARE(outcome.timedOut, !whole);
    QVERIFY(!outcome.stalled);
    if (whole) {
        QCOMPARE(outcome.bytesWritten, announced);
        QVERIFY2(outcome.errorText.isEmpty(), qPrintable(outcome.errorText));
    } else {
        QVERIFY(outcome.bytesWritten < announced);
        // The deadline itself, not the seconds gone by when it struck.
        QCOMPARE(downloader.deadlineMsFor(announced), qint64(500));
        // The 500 ms deadline appears in the text as 0.5 seconds.
        QCOMPARE(outcome.errorText, QString::fromUtf8("niðurtøkan var ikki liðug innan 0.5 sekund"));
    }
}

void TestUrlDownloader::cancelEndsTheDownload()
{
    // With the default rate and grace, 1000 bytes give a deadline of 60000 + 61 = 60061 ms, so
    // within 200 ms only the cancel can end the run.
    DripServer server(1000, 40);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTemporaryDir dir;
    UrlDownloader downloader;
    downloader.setStallMs(5000);
    // The cancel comes from a timer while run() blocks, so run() must keep servicing events. By
    // 200 ms only about five bytes have arrived.
    QTimer::singleShot(200, &downloader, [&downloader] { downloader.cancel(); });
    const UrlDownloader::Outcome outcome = downloader.run(server.url(), dir.filePath(QStringLiteral("new")));
    QVERIFY(outcome.cancelled);
    QVERIFY(!outcome.timedOut && !outcome.stalled);
    QVERIFY(outcome.bytesWritten < 1000);
    // Nothing is left running once run() has returned.
    QVERIFY(!downloader.isRunning());
}

QTEST_MAIN(TestUrlDownloader)
#include "tst_urldownloader.moc"
