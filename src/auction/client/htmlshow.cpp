#include "htmlshow.h"

#include "cliMain.h"

#include "shared/safefile.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/ui/sealedtextdocument.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QSaveFile>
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
    QString html = page;
    html.replace(fontBetweenRows, QStringLiteral("</tr>"));
    html.replace(QStringLiteral("<td width='10' "), QStringLiteral("<td "));
    html.replace(QStringLiteral("<table class=\"tableStyle1 fontStyle1\">"),
                 QStringLiteral("<table class=\"tableStyle1 fontStyle1\" cellpadding=\"2\">"));
    return html;
}

void TformHtmlShow::Navigate(const QString &path)
{
    m_path = path;
    m_parts.clear();
    m_part = 0;
    m_previous->setVisible(false);
    m_next->setVisible(false);
    QByteArray bytes;
    const QString page = safefile::load(path, &bytes) ? QString::fromUtf8(bytes) : QString();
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
    QPointer<TformHtmlShow> self(this);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    m_browser->document()->print(&printer);
}

void TformHtmlShow::SaveAsPdf()
{
    QPointer<TformHtmlShow> self(this);
    // Qt's own dialog: a desktop portal's may never come up where no desktop runs.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("PDF"), QString(), QStringLiteral("PDF (*.pdf)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (!self || path.isEmpty())
        return;
    SavePdf(path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf"));
}

bool TformHtmlShow::SavePdf(const QString &path)
{
    // Written whole or not at all: a file of that name is replaced only by a complete page.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        {
            QPdfWriter writer(&file);
            writer.setTitle(windowTitle());
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
            m_browser->document()->print(&writer);
        }
    }
    QString why = file.errorString();
    written = written && safefile::commit(file, &why);
    if (!written)
        ShowErrorDialog(QStringLiteral("Tað bar ikki til at goyma PDF fíluna ") + path + QStringLiteral(": ") + why,
                        QStringLiteral("Feilboð"));
    return written;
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
