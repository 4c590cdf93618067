#pragma once
// The main window's purchases list ("Skrásett keyp", lbBought): a view of the session's
// PurchaseListModel, newest line on top, each line drawn in its event's colour on white in a bold
// font, 16 pixels high. The rows are the model's copies of the texts, so nothing here points into
// the sale data. The session wraps new lines to the list's width, which the view reports when it
// changes.
#include "auction/session/purchaselist.h"

#include <QColor>
#include <QListView>
#include <QTimer>
#include <functional>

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

    // Called with the width the session wraps new lines to whenever the list's width changes.
    void setWidthListener(std::function<void(int)> listener);
    int WrapWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The price clock shares this thread: on a busy sale a new line would have the whole list
    // drawn anew (every line moves down) many times a second.
    void lineArrived();

    std::function<void(int)> m_widthListener;
    QTimer m_spacing;
    bool m_held = false;
};
