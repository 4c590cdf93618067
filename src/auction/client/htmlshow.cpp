#include "htmlshow.h"

#include "cliMain.h"
#include "shared/ui/filedialog.h"

#include "shared/safefile.h"
#include "shared/seams.h"
#include "shared/systemreason.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/ui/sealedtextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QProgressDialog>
#include <QTextFrame>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

TformHtmlShow::TformHtmlShow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formHtmlShow"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    QAction *print = tools->addAction(QStringLiteral("Print"));
    print->setObjectName(QStringLiteral("acPrint"));
    QAction *pdf = tools->addAction(QStringLiteral("PDF"));
    pdf->setObjectName(QStringLiteral("acSavePdf"));
    connect(pdf, &QAction::triggered, this, [this] { SaveAsPdf(); });
    m_previous = tools->addAction(QStringLiteral("Fyrri"));
    m_previous->setObjectName(QStringLiteral("acPreviousPart"));
    m_next = tools->addAction(QStringLiteral("Næsta"));
    m_next->setObjectName(QStringLiteral("acNextPart"));
    connect(m_previous, &QAction::triggered, this, [this] { ShowPart(m_part - 1); });
    connect(m_next, &QAction::triggered, this, [this] { ShowPart(m_part + 1); });
    m_previous->setVisible(false);
    m_next->setVisible(false);
    QAction *close = tools->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("acClose"));
    connect(print, &QAction::triggered, this, [this] { Print(); });
    connect(close, &QAction::triggered, this, &QDialog::reject);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    // Links in a page (the market's site) are not followed inside the window, and the page, written
    // from what the server sent, loads nothing from outside the program (printing included).
    m_browser->setOpenLinks(false);
    sealTextEdit(m_browser);
    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    layout->addWidget(tools);
    layout->addWidget(m_browser, 1);
    layout->addWidget(m_status);
    setWindowState(Qt::WindowMaximized);
}

QString BrowserHtml(const QString &page)
{
    static const QRegularExpression fontBetweenRows(QStringLiteral("</tr>\\s*</font>\\s*<font[^>]*>"),
                                                    QRegularExpression::CaseInsensitiveOption);
    // The purchases page gives its colours as six hexadecimal digits without "#", which the text
    // browser does not read (the rows would all show black, and each says so in the log).
    static const QRegularExpression bareColour(QStringLiteral("<font color=\"([0-9A-Fa-f]{6})\">"));
    QString html = page;
    html.replace(fontBetweenRows, QStringLiteral("</tr>"));
    html.replace(bareColour, QStringLiteral("<font color=\"#\\1\">"));
    html.replace(QStringLiteral("<td width='10' "), QStringLiteral("<td "));
    html.replace(QStringLiteral("<table class=\"tableStyle1 fontStyle1\">"),
                 QStringLiteral("<table class=\"tableStyle1 fontStyle1\" cellpadding=\"2\">"));
    return html;
}

void TformHtmlShow::Navigate(const QString &path)
{
    m_path = path;
    m_part = 0;
    m_previous->setVisible(false);
    m_next->setVisible(false);
    QByteArray bytes;
    const QString page = safefile::load(path, &bytes) ? QString::fromUtf8(bytes) : QString();
    m_parts = QStringList{page};
    showOwnPage(m_browser, BrowserHtml(page));
    m_status->showMessage(path);
}

void TformHtmlShow::NavigateParts(const QString &path, const QStringList &parts)
{
    if (parts.size() < 2) {
        Navigate(path);
        return;
    }
    m_path = path;
    m_parts = parts;
    m_previous->setVisible(true);
    m_next->setVisible(true);
    ShowPart(0);
}

void TformHtmlShow::ShowPart(int part)
{
    if (part < 0 || part >= m_parts.size())
        return;
    m_part = part;
    showOwnPage(m_browser, BrowserHtml(m_parts.at(part)));
    m_previous->setEnabled(part > 0);
    m_next->setEnabled(part + 1 < m_parts.size());
    m_status->showMessage(QStringLiteral("%1   (partur %2 av %3)").arg(m_path).arg(part + 1).arg(m_parts.size()));
}

void TformHtmlShow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    m_browser->setFocus();
}

void TformHtmlShow::Print()
{
    // Without a printer the dialog would offer an empty choice; a PDF file can still be printed
    // elsewhere.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        SaveAsPdf();
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    QPointer<TformHtmlShow> self(this);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    const PrintOutcome outcome = printParts(printer);
    if (outcome != PrintOutcome::Done)
        printer.abort();
    if (outcome == PrintOutcome::Failed && self)
        ShowErrorDialog(QStringLiteral("Tað bar ikki til at prenta útskriftina."), QStringLiteral("Feilboð"));
}

void TformHtmlShow::SaveAsPdf()
{
    QPointer<TformHtmlShow> self(this);
    const QString path = AskPdfFileName(this, QStringLiteral("Goym sum PDF"));
    if (!self || path.isEmpty())
        return;
    SavePdf(path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
}

bool TformHtmlShow::SavePdf(const QString &path)
{
    // Written whole or not at all: a file of that name is replaced only by a complete report.
    safefile::Writer file(path);
    QString why;
    bool written = file.open(&why);
    PrintOutcome outcome = PrintOutcome::Failed;
    if (written) {
        QPdfWriter writer(file.device());
        writer.setTitle(windowTitle());
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
        outcome = printParts(writer);
    }
    if (outcome == PrintOutcome::Stopped) {
        file.cancel();
        return false;
    }
    if (written && outcome == PrintOutcome::Failed) {
        why = QStringLiteral("PDF síðurnar kundu ikki skrivast");
        file.cancel();
        written = false;
    }
    written = written && file.finish(&why);
    if (!written)
        // The system's reason in the user's words ("Permission denied", "No space left on device").
        ShowErrorDialog(QStringLiteral("Tað bar ikki til at goyma PDF fíluna ") + path + QStringLiteral(": ")
                            + systemreason::inText(why),
                        QStringLiteral("Feilboð"));
    return written;
}

namespace {

// One page of a laid-out part: the slice of the document that falls on it, and the page's number
// at its foot, as the text engine prints a document of its own.
void printPage(QPainter &painter, const QTextDocument &doc, int index, int number, const QRectF &body,
               const QPointF &numberAt)
{
    painter.save();
    painter.translate(body.left(), body.top() - index * body.height());
    const QRectF view(0, index * body.height(), body.width(), body.height());
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // The screen's text colour may be light: black on paper.
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.setClipping(false);
    painter.setFont(doc.defaultFont());
    const QString text = QString::number(number);
    painter.drawText(qRound(numberAt.x() - painter.fontMetrics().horizontalAdvance(text)), qRound(numberAt.y() + view.top()),
                     text);
    painter.restore();
}

} // namespace

TformHtmlShow::PrintOutcome TformHtmlShow::printParts(QPagedPaintDevice &device)
{
    // Held here: the window may go while the progress window lets events through. A page put in the
    // browser without a file of its own is printed as it is shown.
    const QStringList parts = m_parts.isEmpty() ? QStringList{m_browser->toHtml()} : m_parts;
    const QFont font = m_browser->document()->defaultFont();
    QPointer<TformHtmlShow> self(this);
    // The program may be asked to end (a signal, the server) while the parts print: its ending
    // ends every loop, but not this one, which would go on to the last part first.
    const ExitRequestWatch ending;
    QPainter painter(&device);
    if (!painter.isActive())
        return PrintOutcome::Failed;
    // A child of the window, so it goes with the window if that goes first.
    QPointer<QProgressDialog> progress;
    struct Free
    {
        QPointer<QProgressDialog> &progress;
        ~Free() { delete progress.data(); }
    } freeProgress{progress};
    if (parts.size() > 1) {
        progress = new QProgressDialog(QString(), QStringLiteral("Angra"), 0, int(parts.size()), this);
        progress->setObjectName(QStringLiteral("dfrmPrintProgress"));
        progress->setWindowTitle(QStringLiteral("Prentar"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(0);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
    }
    // The page's lengths are the screen's pixels, as the window lays it out; the layout scales
    // them to the device.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal sourceDpiX = screen ? screen->logicalDotsPerInchX() : 96;
    const qreal sourceDpiY = screen ? screen->logicalDotsPerInchY() : 96;
    const int horizontalMargin = int((2 / 2.54) * sourceDpiX);
    const int verticalMargin = int((2 / 2.54) * sourceDpiY);
    const QRectF body(0, 0, device.width(), device.height());
    const QPointF numberAt(body.width() - horizontalMargin * device.logicalDpiX() / sourceDpiX,
                           body.height() - verticalMargin * device.logicalDpiY() / sourceDpiY
                               + QFontMetrics(font, &device).ascent() + 5 * device.logicalDpiY() / 72.0);
    int printed = 0;
    for (qsizetype part = 0; part < parts.size(); ++part) {
        if (parts.size() > 1) {
            if (!self || !progress)
                return PrintOutcome::Stopped;
            progress->setLabelText(QStringLiteral("Partur %1 av %2").arg(part + 1).arg(parts.size()));
            progress->setValue(int(part));
            QCoreApplication::processEvents();
            if (!self || !progress || progress->wasCanceled() || ending.requested())
                return PrintOutcome::Stopped;
        }
        SealedTextDocument doc;
        doc.setDefaultFont(font);
        doc.documentLayout()->setPaintDevice(&device);
        doc.setHtml(BrowserHtml(parts.at(part)));
        QTextFrameFormat frame = doc.rootFrame()->frameFormat();
        frame.setLeftMargin(horizontalMargin);
        frame.setRightMargin(horizontalMargin);
        frame.setTopMargin(verticalMargin);
        frame.setBottomMargin(verticalMargin);
        doc.rootFrame()->setFrameFormat(frame);
        doc.setPageSize(body.size());
        const int pages = doc.pageCount();
        for (int page = 0; page < pages; ++page) {
            if (printed > 0 && !device.newPage())
                return PrintOutcome::Failed;
            printPage(painter, doc, page, ++printed, body, numberAt);
        }
    }
    return PrintOutcome::Done;
}

bool ShowHtmlReportFile(TformHtmlShow *window, const QString &path, const QString &page, const QString &caption,
                        QString *error, const QStringList &parts)
{
    // Written through a file of its own and a rename: a named pipe put at the page's name is never
    // opened, so it never holds the program.
    if (!safefile::save(path, page.toUtf8(), error, false))
        return false;
    // The page is a report of the moment: it goes when the window closes, whatever happens.
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{path};
    window->setWindowTitle(caption);
    window->NavigateParts(path, parts);
    window->exec();
    return true;
}
