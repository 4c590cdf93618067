#pragma once
// The main window's purchases list ("Skrásett keyp", lbBought): a view of the session's
// PurchaseListModel, newest line on top, each line drawn in its event's colour on white in a bold
// font, 16 pixels high. The rows are the model's copies of the texts, so nothing here points into
// the sale data. New lines are wrapped to the list's width, which the model asks of the view as
// they arrive.
#include "auction/session/purchaselist.h"

#include <QColor>
#include <QListView>
#include <QTimer>

// The colour a purchases line is drawn in.
QColor PurchaseColourValue(PurchaseColour colour);

class PurchaseListView : public QListView
{
    Q_OBJECT
public:
    static constexpr int ItemHeight = 16;
    // Lines arriving within this time of the last drawing are drawn together when it ends; a
    // line after a quiet spell is drawn at once.
    static constexpr int RepaintSpacingMs = 200;

    explicit PurchaseListView(PurchaseListModel *model, QWidget *parent = nullptr);

    // The width the model wraps new lines to, measured on the list as it is now.
    int WrapWidth() const;

private:
    // The price clock shares this thread: on a busy sale a new line would have the whole list
    // drawn anew (every line moves down) many times a second.
    void lineArrived();

    QTimer m_spacing;
    bool m_held = false;
};
