// "Telefonlinjur": the not-bidding telephone-line users three to a row, each cell with its dot by
// role and "(line) name - number"; an inactive user leaves his cell empty; a refill while the
// window is open shows the new list with as many rows as it needs.
#include "auction/client/telephonelines.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// Registering TelephoneLineDot as a metatype is what lets it serve as a QTest data column and be
// fetched with QTEST.
Q_DECLARE_METATYPE(TelephoneLineDot)

namespace {

// Every user built here is set to NotBidding, so the cells below test only layout and role, never
// bid state; active defaults to true, and passing false gives an inactive line.
TOUser lineUser(qint32 lineNo, const QString &name, qint32 userNo, UserRole role, bool active = true)
{
    TOUser u;
    u.LineNo = lineNo;
    u.Name1 = name;
    u.UserNo = userNo;
    u.setRole(role);
    u.LineActive = active;
    u.setBidState(BidState::NotBidding);
    return u;
}

// User i gets line i+1 and number 100+i, all buyers, so the fourth user reads "(4) Keypari 4 -
// 103".
QList<TOUser> users(int count)
{
    QList<TOUser> out;
    for (int i = 0; i < count; ++i)
        out << lineUser(i + 1, QStringLiteral("Keypari %1").arg(i + 1), 100 + i, UserRole::Buyer);
    return out;
}

} // namespace

class TelephoneLines : public QObject
{
    Q_OBJECT
private slots:
    // A cell maps to list index row*3+column: (0,2) is index 2, the inactive user; (1,0) is index
    // 3, the accounting user; (1,1) is index 4, one past the four users.
    void cells_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("painted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<TelephoneLineDot>("dot");
        QTest::newRow("a buyer, black dot and his number") << 0 << 0 << true << "(4) Jóan á Kletti - 101" << TelephoneLineDot::Black;
        // A number of 0 drops the " - number" part, leaving only "(line) name".
        QTest::newRow("a guest without a number, grey dot") << 0 << 1 << true << "(7) Gestur" << TelephoneLineDot::Grey;
        QTest::newRow("an inactive line stays empty") << 0 << 2 << false << "" << TelephoneLineDot::None;
        QTest::newRow("another role, dot in the grid's colour, second row") << 1 << 0 << true << "(2) Bókhald - 9" << TelephoneLineDot::Background;
        QTest::newRow("past the end of the list") << 1 << 1 << false << "" << TelephoneLineDot::None;
    }

    void cells()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        const QList<TOUser> list{lineUser(4, QStringLiteral("Jóan á Kletti"), 101, UserRole::Buyer),
                                 lineUser(7, QStringLiteral("Gestur"), 0, UserRole::Guest),
                                 lineUser(5, QStringLiteral("Sloknaður"), 102, UserRole::Buyer, false),
                                 lineUser(2, QStringLiteral("Bókhald"), 9, UserRole::Accounting)};
        // The cell is worked out from the plain list alone, with no window, so these rows test
        // placement and text without any widget.
        const TelephoneLineCell cell = TelephoneLineCellFor(list, row, column);
        QTEST(cell.Painted, "painted");
        QTEST(cell.Text, "text");
        QTEST(cell.Dot, "dot");
    }

    void windowRefilledWhileOpen()
    {
        TformTelephoneLines window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Telefonlinjur"));
        QVERIFY(window.findChild<QLabel *>(QStringLiteral("lblTitle")));
        QCOMPARE(window.findChild<QPushButton *>(QStringLiteral("btnClose"))->text(), QStringLiteral("&Close"));
        auto *grid = window.findChild<QTableView *>(QStringLiteral("grdNotBidding"));
        QVERIFY(grid);
        // Empty at first: one empty row.
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(grid->model()->columnCount(), 3);
        // The width is only checked on the last of the three columns here.
        QCOMPARE(grid->columnWidth(2), TformTelephoneLines::ColumnWidth);

        // Four users need ceil(4/3) = 2 rows, and the fourth lands at index 3, row 1 column 0; the
        // list is set before show, and the refill after show is the case under test.
        window.SetUsers(users(4));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("(4) Keypari 4 - 103"));

        // More users come while it is open: every one of them has a cell.
        window.SetUsers(users(7));
        // Seven users need 3 rows: user 7 is index 6 at (2,0), and (2,1) is index 7, past the end,
        // so its PaintedRole is false.
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->index(2, 0).data().toString(), QStringLiteral("(7) Keypari 7 - 106"));
        QVERIFY(!grid->model()->index(2, 1).data(TelephoneLinesModel::PaintedRole).toBool());

        // The close button hides the window, which the next check reads through isVisible.
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }
};

// QTEST_MAIN is used, not the GUI-less form, because the last test builds and shows a widget
// window.
QTEST_MAIN(TelephoneLines)
#include "tst_telephonelines.moc"
