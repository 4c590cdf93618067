/*
 * Shows a laid-out report in a dialog. The constructor sets up a full-page printer in the report's
 * page layout and gives it to a print-preview widget. The widget asks for pages through paint,
 * which draws the dialog's own copy of the pages with renderAll. The toolbar's print and PDF
 * actions, and savePdf, first ask the before-output check. They then hand the same pages to
 * printOn or writePdf and show any failure in an error box.
 */
#include "reportpreview.h"

#include "shared/Pelmor_dialogs.h"
#include "shared/ui/filedialog.h"

#include <QAction>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace report {

ReportPreview::ReportPreview(LaidOutReport pages, const QString &caption, const Texts &texts, QWidget *parent)
    : QDialog(parent), m_pages(std::move(pages)), m_texts(texts), m_printer(std::make_unique<QPrinter>())
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(caption);
    // With full page on, the painter's origin is the paper's corner rather than the corner of the
    // printable area.
    m_printer->setFullPage(true);
    m_printer->setPageLayout(m_pages.page.pageLayout());

    auto *toolBar = new QToolBar(this);
    // Generic on the slot, so member pointers of ReportPreview and of QDialog both fit.
    const auto action = [this, toolBar](const QString &text, const char *name, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        toolBar->addAction(a);
    };
    action(m_texts.print, "acPrint", &ReportPreview::print);
    action(m_texts.pdf, "acSavePdf", &ReportPreview::saveAsPdf);
    action(m_texts.close, "acClose", &QDialog::accept);

    // The preview draws on the dialog's own printer, set up above, and gets its pages by emitting
    // paintRequested.
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("pvPages"));
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::paint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(m_preview);
    // Only a preferred size: setVisible shrinks it to the screen when the dialog is shown.
    resize(900, 1000);
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::setVisible(bool visible)
{
    // The parent's window picks the screen, so a dialog opened from a window on another screen
    // fits that one.
    const QWidget *anchor = parentWidget() ? parentWidget()->window() : this;
    // Only on the change from hidden to shown; hiding, or showing an already visible dialog, keeps
    // its size.
    if (const QScreen *s = visible && !isVisible() ? anchor->screen() : nullptr) {
        // The window manager's frame is known only once the window is shown: room is left for a
        // title bar and edges. The dialog's own placement then keeps the whole window in the room.
        const QSize frame(16, 48);
        // For example, 1920 x 1040 of room less the frame leaves at most 1904 x 992, so the asked
        // 900 x 1000 becomes 900 x 992.
        resize(size().boundedTo(s->availableGeometry().size() - frame));
    }
    QDialog::setVisible(visible);
}

void ReportPreview::paint(QPrinter *printer)
{
    QPainter painter;
    // When the printer cannot be painted on, the preview stays blank.
    if (painter.begin(printer))
        renderAll(m_pages, *printer, painter);
}

void ReportPreview::print()
{
    if (m_beforeOutput && !m_beforeOutput())
        return;
    if (printerNames().isEmpty()) {
        // The printer dialog would offer an empty choice; say what is wrong instead.
        ShowErrorDialog(m_texts.noPrinter, m_texts.errorCaption);
        return;
    }
    // A fresh high-resolution printer for each print, apart from the preview's, so choices made in
    // the dialog do not change the preview; printOn sets its page to the report's.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!printOn(m_pages, printer))
        ShowErrorDialog(m_texts.printFailed, m_texts.errorCaption);
}

void ReportPreview::saveAsPdf()
{
    if (m_beforeOutput && !m_beforeOutput())
        return;
    const QString path = m_texts.askPdfPath ? m_texts.askPdfPath(this)
                                            : AskFileName(this, FileDialogMode::Save, m_texts.pdf, m_texts.pdfFilter, {},
                                                          QStringLiteral("pdf"));
    // An empty path is a cancelled file dialog, and nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!writePdf(m_pages, path, &error))
        ShowErrorDialog(error, m_texts.errorCaption);
}

// Like saveAsPdf but with the path given, and the outcome is returned to the caller.
bool ReportPreview::savePdf(const QString &path)
{
    if (m_beforeOutput && !m_beforeOutput())
        return false;
    QString error;
    if (!writePdf(m_pages, path, &error)) {
        ShowErrorDialog(error, m_texts.errorCaption);
        return false;
    }
    return true;
}

} // namespace report
