#include "lvlots.h"

#include "shared/Pelmor_conversions.h"
#include "auction/net/lotrecords.h"

#include <QHeaderView>

namespace {
const int RecIdRole = Qt::UserRole + 1;

QString screenNumber(double value) { return FormatNumber(2, value); }

QString finalPriceText(const TLotInfo &lot) { return lot.Sold ? screenNumber(lot.PriceEnd) : QString(); }
}

LotListView::LotListView(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("lvLots"));
    setColumnCount(5);
    setHeaderLabels({QStringLiteral("Fiskur"), QStringLiteral("Byrjunar prísur"), QStringLiteral("Intervall"),
                     QStringLiteral("Endaligur prísur"), QStringLiteral("Keypari")});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Text, Qt::white);
    setPalette(pal);
}

QString LotListView::IntervallText(const TLotInfo &lot)
{
    return screenNumber(lot.IntervallDown) + QStringLiteral(" / ") + screenNumber(lot.IntervallUp);
}

void LotListView::AddLotRow(const TLotInfo &lot)
{
    auto *row = new QTreeWidgetItem;
    row->setText(ColFish, lot.LotText);
    row->setText(ColPriceBegin, screenNumber(lot.PriceBegin));
    row->setText(ColIntervall, IntervallText(lot));
    row->setText(ColPriceEnd, finalPriceText(lot));
    row->setText(ColWinner, lot.Winner);
    row->setData(ColFish, RecIdRole, lot.RecId);
    insertTopLevelItem(0, row);
}

void LotListView::FillLotList(const TLotInfoList *lots)
{
    setUpdatesEnabled(false);
    clear();
    if (lots)
        for (int i = 0; i < lots->Count(); ++i)
            AddLotRow(lots->Items(i));
    setUpdatesEnabled(true);
}

void LotListView::UpdateLotRow(const TLotInfo *lot)
{
    if (!lot)
        return;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = topLevelItem(i);
        const QVariant id = row->data(ColFish, RecIdRole);
        if (!id.isValid() || id.toInt() != lot->RecId)
            continue;
        row->setText(ColPriceEnd, finalPriceText(*lot));
        row->setText(ColWinner, lot->Winner);
        return;
    }
}

int LotListView::RecIdOfRow(const QTreeWidgetItem *row)
{
    if (!row)
        return -1;
    const QVariant id = row->data(ColFish, RecIdRole);
    return id.isValid() ? id.toInt() : -1;
}

TLotInfo *LotListView::LotOfRow(const QTreeWidgetItem *row, const TLotInfoList *lots)
{
    if (!lots || !row || !row->data(ColFish, RecIdRole).isValid())
        return nullptr;
    return lots->FindById(RecIdOfRow(row));
}
