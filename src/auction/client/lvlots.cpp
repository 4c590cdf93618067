/*
 * Sets up the lot list as a flat, read-only tree view over the given model, with whole rows
 * selected one at a time and white text on black.
 */
#include "lvlots.h"

LotListView::LotListView(LotListModel *model, QWidget *parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("lvLots"));
    setModel(model);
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
