#pragma once
// "Boð frá uppboðssøluhaldara": messages from the auction holder and the server, newest on top.
// Modeless when a message arrives; kept for the run.
//
// A server text can be of any length, and laying out a line of a megabyte takes the text engine
// minutes, during which the whole program stands still. So the window shows a cut copy: each
// line at most MaxShownLineLength characters, each message at most MaxShownMessageLength, and
// the memo keeps the newest messages within MaxShownTotalLength. A message that had to be cut is
// written whole to the message log ("Messages.log"), and the window says so. Texts are always
// shown as plain text.
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QTextDocument;

class TformMsgFromSrv : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxShownLineLength = 1000;
    static constexpr int MaxShownMessageLength = 20000;
    static constexpr int MaxShownTotalLength = 200000;

    explicit TformMsgFromSrv(QWidget *parent = nullptr);
    void ShowServerMessage(const QString &text);

    // What the window shows of a message; *cut tells whether anything was left out.
    static QString ShownText(const QString &text, bool *cut = nullptr);

    // Cuts the oldest lines, at the bottom, so that the document keeps at most maxCharacters.
    static void KeepNewest(QTextDocument *doc, int maxCharacters = MaxShownTotalLength);

private:

    QPlainTextEdit *m_memo;
};
