#pragma once
// The yellow hint window: a borderless window on top that shows the details of a line without
// ever taking the focus or the mouse, so the view beneath keeps both (and the lot label its
// mouse-leave). One hint at a time per owner: showing a hint closes the owner's earlier one, and
// a hint is destroyed whenever it closes: when its owner closes it, when the application loses
// the focus, or when any action of the owner's window runs.
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;

class TdfrmCustomHint : public QWidget
{
    Q_OBJECT
public:
    // Pixels per line of a hint, and its width, for HintRect.
    static constexpr double LineHeight = 13.6;
    static constexpr int Width = 400;

    explicit TdfrmCustomHint(QWidget *owner);

    // Places the window on the rectangle (screen coordinates), fills it with the text and shows
    // it without activating it.
    void ShowHintText(const QString &text, const QRect &rect);
    QString Text() const;

    // Closes the owner's hint, if one is open, and shows a new one with the text on the rectangle.
    static TdfrmCustomHint *ShowHint(QWidget *owner, const QString &text, const QRect &rect);
    // Closes (and so destroys) the owner's hint; nothing when none is open.
    static void CloseHint(QWidget *owner);
    // The owner's open hint, nullptr when none is.
    static TdfrmCustomHint *OpenHint(QWidget *owner);

    // A hint of lineCount lines for a node whose text lies on nodeRect (screen coordinates):
    // 16 pixels right of and below its corner, Width wide and LineHeight per line, rounded.
    static QRect HintRect(const QRect &nodeRect, int lineCount);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_label;
    bool m_closing = false; // closed, waiting to be deleted
};
