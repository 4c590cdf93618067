// The lot list view: named, read-only, whole rows, and showing the session's lot list model.
#include "auction/client/lvlots.h"

#include <QHeaderView>
#include <QtTest>

class LotListViewTest : public QObject
{
    Q_OBJECT
private slots:
    void viewIsNamedAndReadOnly()
    {
        LotListModel model;
        LotListView view(&model);
        QCOMPARE(view.objectName(), QStringLiteral("lvLots"));
        QCOMPARE(view.model(), &model);
        QCOMPARE(view.header()->count(), 5);
        QCOMPARE(view.model()->headerData(LotListModel::ColFish, Qt::Horizontal).toString(), QStringLiteral("Fiskur"));
        QCOMPARE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(view.selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(!view.rootIsDecorated());
    }

    void showsTheNewestLotOnTop()
    {
        LotListModel model;
        LotListView view(&model);
        view.resize(600, 200);
        view.show();
        TLotInfo lot;
        lot.RecId = 1;
        lot.LotText = QStringLiteral("Toskur");
        model.AddLotRow(lot);
        lot.RecId = 2;
        lot.LotText = QStringLiteral("Hýsa");
        model.AddLotRow(lot);
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex top = view.indexAt(view.visualRect(model.index(0, 0)).center());
        QCOMPARE(top.data().toString(), QStringLiteral("Hýsa"));
        QCOMPARE(top.data(LotListModel::RecIdRole).toInt(), 2);
        view.grab();
    }
};

QTEST_MAIN(LotListViewTest)
#include "tst_lvlots.moc"
