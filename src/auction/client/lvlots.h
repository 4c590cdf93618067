#pragma once
// The lot list of the main window ("Boðrundir"), newest first: a view of the session's
// LotListModel, whose rows hold their lot's RecId and are looked up again by whoever needs the
// lot, so a row can never lead to a lot that a newer list has freed.
#include "auction/session/lotlistmodel.h"

#include <QTreeView>

class LotListView : public QTreeView
{
    Q_OBJECT
public:
    explicit LotListView(LotListModel *model, QWidget *parent = nullptr);
};
