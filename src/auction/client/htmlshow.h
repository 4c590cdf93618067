#pragma once
// The HTML window: a maximized window with a browser, "Print", "PDF" and "Close" (also Escape)
// and a status bar. The reports write their page to a file, show it here modally and delete the file
// when the window closes; the grouped purchases of the sale-list frame show theirs from memory.
#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QPagedPaintDevice;

class QTextBrowser;
class QStatusBar;

class TformHtmlShow : public QDialog
{
    Q_OBJECT
public:
    explicit TformHtmlShow(QWidget *parent = nullptr);

    QTextBrowser *Browser() const { return m_browser; }
    // Shows the page of a local file (as BrowserHtml renders it).
    void Navigate(const QString &path);
    // Shows the page of a local file in parts, one at a time (the first now), for a page too large
    // to lay out at once; "Fyrri" and "Næsta" move between them and the status bar says which
    // part shows. Printing prints the whole report, part after part.
    void NavigateParts(const QString &path, const QStringList &parts);
    int ShownPart() const { return m_part; }
    // The parts of the report; a report shown whole is one.
    int PartCount() const { return int(m_parts.size()); }
    void ShowPart(int part);
    // The file shown last.
    QString ShownFile() const { return m_path; }
    // The print dialog, then the report on the chosen printer; without any printer it goes to a
    // PDF file instead (SaveAsPdf).
    void Print();
    // Asks for a file name and writes the report there as PDF.
    void SaveAsPdf();
    // Writes the whole report to path as PDF, part after part; false, after the error box, when it
    // cannot be written, and false without a box when the user stopped it (no file is left then).
    bool SavePdf(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Lays out each part in turn for the device's pages and paints it there, so that only one
    // part's layout is held at a time, whatever the report's length; a progress window with
    // "Angra" shows while a report of several parts prints.
    enum class PrintOutcome { Done, Stopped, Failed };
    PrintOutcome printParts(QPagedPaintDevice &device);

    QTextBrowser *m_browser;
    QStatusBar *m_status;
    QString m_path;
    QStringList m_parts;
    int m_part = 0;
    QAction *m_previous;
    QAction *m_next;
};

// The page as the browser control is to render it. The report pages close a <font> between the
// header row and the data rows of a table, and give some header cells a width of 10 pixels, as
// a lenient browser takes; the text browser would end the table at that tag and wrap the cell's
// title letter by letter. Those two are left out of what is shown, the purchases' colours get
// their "#", and the grouped tables get a little room between their cells. The page files keep
// what was written.
QString BrowserHtml(const QString &page);

// Writes the page (UTF-8, as it is) to path, shows it in the window under the caption, modally,
// and deletes the file when the window closes, also when showing fails. False, with the reason,
// when the file cannot be written; nothing is shown then.
// With more than one part, the window shows the parts one at a time (NavigateParts).
bool ShowHtmlReportFile(TformHtmlShow *window, const QString &path, const QString &page, const QString &caption,
                        QString *error = nullptr, const QStringList &parts = {});
