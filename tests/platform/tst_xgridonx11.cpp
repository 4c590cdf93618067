// The grid's hints on a real X server (a private Xvfb) with the pointer moved by XTest (xdotool):
// there a window shown under the pointer takes it, and the grid sees the mouse leave, which the
// offscreen platform never shows. Skipped, saying why, where no X server can start.
#include "xgridfixture.h"
#include "xserver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

namespace {

QString g_noServer;

// Moves the real pointer, as a user's mouse does, and waits until the server has moved it
// (xdotool's wait would last until its time-out for a pointer that is there already).
bool movePointer(const QPoint &global)
{
    if (QCursor::pos() == global)
        return true;
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                              QString::number(global.y())})
           == 0;
}

bool clickPointer()
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

// A top-level grid of one cut column (60 pixels for a much longer text and title) beside a wide one.
struct HintGrid
{
    TextTable t{{"Ein langur teigur til heitis", "B"}, {{"Ein sera long tekstur her", "stutt"}}};
    XDBGrid grid;

    HintGrid()
    {
        grid.hintPause = 300;
        grid.hintHidePause = 3000;
        grid.setModel(t.model.get());
        grid.BuildColumnMenu(2);
        grid.setColumnWidth(0, 60);
        grid.setColumnWidth(1, 200);
        grid.setGeometry(100, 100, 420, 200);
    }
};

} // namespace

class TestXGridOnX11 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void hintStaysWhileThePointerRests();
    void cornerCancelsAQueuedHint();
};

void TestXGridOnX11::init()
{
    if (!g_noServer.isEmpty())
        QSKIP(qPrintable(g_noServer));
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed: no real pointer to move (./run installs it)");
    QVERIFY(movePointer(QPoint(10, 10))); // away from every window of the test
}

void TestXGridOnX11::hintStaysWhileThePointerRests()
{
    HintGrid h;
    h.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.grid));
    const QRect cell = h.grid.visualRect(h.t.model->index(0, 0));
    const QPoint resting = h.grid.viewport()->mapToGlobal(cell.center());
    QVERIFY(movePointer(resting - QPoint(10, 0)));
    QVERIFY(movePointer(resting));

    QTRY_VERIFY_WITH_TIMEOUT(h.grid.hintWindow() && h.grid.hintWindow()->isVisible(), 3000);
    const QPointer<QLabel> hint = h.grid.hintWindow();
    QCOMPARE(h.grid.hintText(), QStringLiteral("Ein sera long tekstur her"));
    // Its place by the cell's corner would be under the resting pointer; it stands clear of it.
    QVERIFY(h.grid.placeHint(hint->size(), h.grid.viewport()->mapToGlobal(cell.topLeft()), QSize(1280, 1024))
                .contains(QCursor::pos()));
    QVERIFY(!hint->geometry().contains(QCursor::pos()));

    // It stays, the same window, shown on the screen, until the hide pause ends.
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 1000) {
        QTest::qWait(50);
        QVERIFY2(hint, "the hint window was freed while the pointer rested in the cell");
        QCOMPARE(h.grid.hintWindow(), hint.data());
        QVERIFY(hint->isVisible());
        QVERIFY(hint->windowHandle() && hint->windowHandle()->isExposed());
    }
    QVERIFY(h.grid.underMouse());
    QTRY_VERIFY_WITH_TIMEOUT(!hint->isVisible(), 5000);
    QVERIFY2(hint, "hidden after the hide pause, not freed: the pointer never left");

    // The pointer going away frees it.
    QVERIFY(movePointer(QPoint(10, 10)));
    QTRY_VERIFY(!h.grid.hintWindow());
}

void TestXGridOnX11::cornerCancelsAQueuedHint()
{
    HintGrid h;
    h.grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.grid));
    QHeaderView *titles = h.grid.horizontalHeader();
    const QPoint title = titles->mapToGlobal(QPoint(titles->sectionViewportPosition(0) + 30, titles->height() / 2));
    QVERIFY(movePointer(title - QPoint(0, 1)));
    QVERIFY(movePointer(title));
    QTRY_VERIFY(h.grid.hintPending());
    QCOMPARE(h.grid.hintText(), QStringLiteral("Ein langur teigur til heitis"));

    // Onto the corner before the pause ends, and open the column menu there.
    auto *corner = h.grid.findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(corner);
    QVERIFY(movePointer(corner->mapToGlobal(corner->rect().center())));
    QTRY_VERIFY(!h.grid.hintPending());
    QVERIFY(clickPointer());
    QTRY_VERIFY(h.grid.ColumnMenu()->isVisible());
    QTest::qWait(h.grid.hintPause * 3);
    QVERIFY(!h.grid.hintWindow() || !h.grid.hintWindow()->isVisible());
    h.grid.ColumnMenu()->close();
}

// Under the leak checker: on a real display Qt talks to the session bus, and the bus library keeps
// a buffer it never frees; that is not ours to mend.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

int main(int argc, char **argv)
{
    XServer server;
    if (!server.running()) {
        g_noServer = QStringLiteral("no X server for the real-pointer tests: ") + server.whyNot();
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    TestXGridOnX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_xgridonx11.moc"
