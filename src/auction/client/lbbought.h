#pragma once
// The main window's purchases list ("Skrásett keyp", lbBought): a view of the session's
// PurchaseListModel, newest line on top, each line drawn in its event's colour on white in a bold
// font, 16 pixels high. The rows are the model's copies of the texts, so nothing here points into
// the sale data. New lines are wrapped to the list's width, which the model asks of the view as
// they arrive: a line breaks at the first blank or comma after PurchaseWrapChars(width) characters,
// and the list's font is chosen so that that many characters, and the word's end, fit it.
#include "auction/session/purchaselist.h"

#include <QColor>
#include <QFont>
#include <QListView>
#include <QTimer>

// The colour a purchases line is drawn in.
QColor PurchaseColourValue(PurchaseColour colour);

// The purchases list's font for a list boxWidth pixels wide with textWidth pixels for the text:
// base at the largest pixel size, not above its own, at which PurchaseWrapChars(boxWidth) characters
// of the font's average width, and the run-on of the word they end in, fit textWidth (never
// under 8 pixels).
QFont PurchaseListFont(const QFont &base, int boxWidth, int textWidth);

class PurchaseListView : public QListView
{
    Q_OBJECT
public:
    static constexpr int ItemHeight = 16;
    // Lines arriving within this time of the last drawing are drawn together when it ends; a
    // line after a quiet spell is drawn at once.
    static constexpr int RepaintSpacingMs = 200;
    // The text starts this far from the left edge.
    static constexpr int TextIndent = 2;
    // A line runs on past its count of characters to the next blank or comma: the font leaves
    // room for this many more.
    static constexpr int RunOnChars = 6;

    explicit PurchaseListView(PurchaseListModel *model, QWidget *parent = nullptr);

    // The width the model wraps new lines to: the list's own, as it is now.
    int WrapWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The font that fits the list's present width (PurchaseListFont).
    void fitFont();

    // The price clock shares this thread: on a busy sale a new line would have the whole list
    // drawn anew (every line moves down) many times a second.
    void lineArrived();

    QTimer m_spacing;
    bool m_held = false;
    QFont m_baseFont;
};
