#pragma once
// A text document that loads nothing from outside the program.
//
// Terms, report pages and purchase pages are written from what the auction server or the market's
// service sends, and a text document left to itself fetches whatever a page names: a local file
// (reading /dev/zero never ends, a named pipe never answers), a name taken relative to the current
// folder, a whole data: address decoded into a picture of any size. Anyone who controls the server,
// or the unencrypted line to it, could then hang the program or fill its memory before the window
// shows. This document loads only the program's own embedded resources (qrc:/ and :/); any other
// picture is one transparent pixel and any other resource (a style sheet) is empty, so the page's
// text shows and nothing outside is opened. The first refusal of a document is logged. An own
// picture is decoded once however often the page names it.
#include <QHash>
#include <QTextDocument>

class QTextEdit;

class SealedTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit SealedTextDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    bool m_refusalLogged = false;
    QHash<QString, QVariant> m_ownPictures;
};

// Gives the edit (a QTextBrowser, say) a sealed document in place of its own, owned by the edit, and
// returns it. Call it before the edit is filled: what the old document held goes with it.
SealedTextDocument *sealTextEdit(QTextEdit *edit);

// Puts a page from outside into the edit: read by our own page reader (pagereader.h) and laid out as
// the HTML it writes back; a page past the reader's bounds shows as its text without markup, with a
// log line that says why, and false is returned, so that the window can tell its user. Printing the
// edit's document then prints what it shows.
bool showPage(QTextEdit *edit, const QString &html);

// The line a window shows above a page shown as its text, in its user's words.
QString pageShownAsTextNote();

// Puts a page our code wrote into the edit as it stands: its structure is ours and what it holds
// came through the bounds on the data it shows (and was escaped), so it is not measured again.
void showOwnPage(QTextEdit *edit, const QString &html);
