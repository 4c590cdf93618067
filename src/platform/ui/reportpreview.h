#pragma once
// The preview window of a laid-out report: the pages, and buttons to print them on a printer the
// user picks or to save them as a PDF file. It holds its own copy of the pages, so it may stay
// open after the data they were made from has gone.
#include "reportengine.h"

#include <QDialog>
#include <functional>
#include <memory>

class QPrinter;
class QPrintPreviewWidget;

namespace report {

class ReportPreview : public QDialog
{
    Q_OBJECT
public:
    // The window's own words, in the program's language.
    struct Texts
    {
        QString print = QStringLiteral("Print");
        QString pdf = QStringLiteral("PDF");
        QString close = QStringLiteral("Close");
        QString noPrinter = QStringLiteral("No printer is installed on this computer.");
        QString printFailed = QStringLiteral("The report could not be printed.");
        QString errorCaption = QStringLiteral("Error");
        QString pdfFilter = QStringLiteral("PDF (*.pdf)");
        // The file dialog for the PDF, in the program's words; without it Qt's own, in its own.
        std::function<QString(QWidget *parent)> askPdfPath;
    };

    ReportPreview(LaidOutReport pages, const QString &caption, const Texts &texts, QWidget *parent = nullptr);
    ~ReportPreview() override;

    // Asked before every print or save; false cancels it (it tells the user why itself).
    void setBeforeOutput(std::function<bool()> check) { m_beforeOutput = std::move(check); }

    const LaidOutReport &pages() const { return m_pages; }
    QPrintPreviewWidget *previewWidget() const { return m_preview; }

    // The toolbar's actions: the printer dialog (or, without any printer, a message saying so)
    // and the file dialog for the PDF.
    void print();
    void saveAsPdf();
    // Saves without asking for a name; false (and the error box) when it cannot be written.
    bool savePdf(const QString &path);

    // Opens no larger than the room of its screen (its parent's, when it has one), whatever size
    // was asked for, so that its edges and title bar are on the screen.
    void setVisible(bool visible) override;

private:
    void paint(QPrinter *printer);

    LaidOutReport m_pages;
    Texts m_texts;
    std::function<bool()> m_beforeOutput;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_preview = nullptr;
};

} // namespace report
