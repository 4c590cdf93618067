#include "htmlshow.h"

#include "cliMain.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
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
    QAction *close = tools->addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("acClose"));
    connect(print, &QAction::triggered, this, [this] { Print(); });
    connect(close, &QAction::triggered, this, &QDialog::reject);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("WebBrowser1"));
    // Links in a page (the market's site) are not followed inside the window.
    m_browser->setOpenLinks(false);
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
    QFile file(path);
    const QString page = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    m_browser->setHtml(BrowserHtml(page));
    m_status->showMessage(path);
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
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        ShowPlainMessage(QStringLiteral("No printer is installed on this computer."));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPointer<TformHtmlShow> self(this);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted || !self)
        return;
    m_browser->document()->print(&printer);
}

bool ShowHtmlReportFile(TformHtmlShow *window, const QString &path, const QString &page, const QString &caption,
                        QString *error)
{
    QFile file(path);
    const QByteArray bytes = page.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        if (error)
            *error = QStringLiteral("Could not write %1: %2").arg(path, file.errorString());
        file.close();
        QFile::remove(path);
        return false;
    }
    file.close();
    // The page is a report of the moment: it goes when the window closes, whatever happens.
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } remove{path};
    window->setWindowTitle(caption);
    window->Navigate(path);
    window->exec();
    return true;
}
