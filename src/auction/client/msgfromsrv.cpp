/*
 * Builds the server-message window and fills it. ShowServerMessage cuts the text with ShownText
 * and writes the whole text to the message log when anything was cut. It then puts the message,
 * under a time stamp, at the top of the memo, trims the oldest text with KeepNewest, and shows and
 * raises the window. ShownText and KeepNewest are static and hold no state, so they work on any
 * text or document.
 */
#include "msgfromsrv.h"

#include "auction/session/bidmoorlog.h"
#include "shared/clock.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Added after a shortened line. Its characters count toward the message's length like any other,
// so they shrink the room left for later lines.
const QString kLineCut = QStringLiteral(" [...]");
} // namespace

TformMsgFromSrv::TformMsgFromSrv(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formMsgFromSrv"));
    setWindowTitle(QStringLiteral("Boð frá uppboðssøluhaldara"));
    // A window of its own (with its own task-bar button) that stays above every other window.
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memMsg"));
    m_memo->setReadOnly(true);
    auto *close = new QPushButton(QStringLiteral("&Lat aftur"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_memo);
    layout->addWidget(close, 0, Qt::AlignRight);
    move(10, 40);
    resize(420, 300);
}

QString TformMsgFromSrv::ShownText(const QString &text, bool *cut)
{
    if (cut)
        *cut = false;
    if (text.size() <= MaxShownLineLength)
        return text; // the common case: nothing to measure
    QString out;
    // Reserves at most the message cap plus some slack for the cut marks and the closing note, so
    // a huge input does not reserve its own size.
    out.reserve(std::min<qsizetype>(text.size(), MaxShownMessageLength + 200));
    bool wasCut = false;
    qsizetype at = 0;
    // Line by line, stopping as soon as enough is shown: the rest of a long text is never looked at.
    while (at <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        const bool last = end < 0;
        if (last)
            end = text.size();
        const qsizetype room = MaxShownMessageLength - out.size();
        const qsizetype length = end - at;
        // Takes the least of the line's length, the per-line cap and the room left, never below 0.
        // With 19,500 characters already out and a 1,500-character line, room is 500, so 500
        // characters are taken and the cut mark follows.
        const qsizetype shown = std::min<qsizetype>({length, MaxShownLineLength, std::max<qsizetype>(room, 0)});
        out += QStringView(text).mid(at, shown);
        if (shown < length) {
            out += kLineCut;
            wasCut = true;
        }
        if (last)
            break;
        // At the cap, the text counts as cut only if something follows this line's newline, so a
        // text whose last newline ends exactly at the cap is not marked.
        if (out.size() >= MaxShownMessageLength) {
            if (end + 1 < text.size())
                wasCut = true;
            break;
        }
        out += QLatin1Char('\n');
        at = end + 1;
    }
    if (wasCut)
        out += QStringLiteral("\n[%1 characters in all; the whole text is in Messages.log]").arg(text.size());
    if (cut)
        *cut = wasCut;
    return out;
}

void TformMsgFromSrv::ShowServerMessage(const QString &text)
{
    bool cut = false;
    const QString shown = ShownText(text, &cut);
    // Only a cut message goes to the log, because only then does the window leave part of it out.
    if (cut)
        TBidmoorLog().appendMessageLog(text);
    QTextCursor c(m_memo->document());
    // Inserting at the start keeps the newest message on top, so KeepNewest trims from the bottom.
    c.movePosition(QTextCursor::Start);
    c.insertText(Clock::now().toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) + QLatin1Char('\n') + shown
                 + QLatin1Char('\n'));
    KeepNewest(m_memo->document());
    show();
    raise();
}

void TformMsgFromSrv::KeepNewest(QTextDocument *doc, int maxCharacters)
{
    if (doc->characterCount() <= maxCharacters)
        return;
    // The oldest messages are at the bottom; cut at the start of a line.
    const QTextBlock first = doc->findBlock(maxCharacters);
    if (!first.isValid())
        return;
    QTextCursor c(doc);
    // Starting one character before the found block also removes the newline that ends the kept
    // text, so no empty line is left at the bottom. When the found block is the first one, the cut
    // starts at position 0.
    c.setPosition(std::max(0, first.position() - 1));
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}
