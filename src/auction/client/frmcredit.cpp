/*
 * Draws the credit frame from the session's CreditFigures: the constructor makes a fixed 9-by-2
 * grid and a message list on two tabs, and Render fills them after each purchase. Render reads
 * rows, alert and messages from session.credit() every time, so the widget holds only what it last
 * listed, m_shownMessages, to skip refilling unchanged messages.
 */
#include "frmcredit.h"

#include "fittext.h"

#include "auction/session/auctionsession.h"

#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
// Row height in pixels, matched to the 11-pixel font the constructor sets on the grid.
constexpr int RowHeight = 14;
constexpr int CaptionWidth = 157;
// Column widths in pixels; the value column's 86 less CellPadding leaves the 78 pixels that
// fittingFont may fill.
constexpr int ValueWidth = 86;
// The room a cell keeps beside its text.
constexpr int CellPadding = 8;
} // namespace

TfrmCredit::TfrmCredit(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmCredit"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcCredit"));
    layout->addWidget(m_pages);

    m_grid = new QTableWidget(9, 2, m_pages);
    m_grid->setObjectName(QStringLiteral("sgCredit"));
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setShowGrid(false);
    m_grid->setColumnWidth(0, CaptionWidth);
    m_grid->setColumnWidth(1, ValueWidth);
    QFont small = m_grid->font();
    small.setPixelSize(11);
    m_grid->setFont(small);
    // The minimum is lowered first so that the default height of 14 is not held up by a larger
    // minimum from the style.
    m_grid->verticalHeader()->setMinimumSectionSize(RowHeight);
    m_grid->verticalHeader()->setDefaultSectionSize(RowHeight);
    // Every cell gets an item now, so Render can use item() without a null check; captions align
    // left, values right.
    for (int row = 0; row < 9; ++row)
        for (int col = 0; col < 2; ++col) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment((col == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
            m_grid->setItem(row, col, item);
        }
    m_pages->addTab(m_grid, QStringLiteral("Peningur"));

    m_messages = new QListWidget(m_pages);
    m_messages->setObjectName(QStringLiteral("lbMessages"));
    m_pages->addTab(m_messages, QStringLiteral("Boð frá bókhaldinum (0)"));
}

void TfrmCredit::Render(const AuctionSession &session)
{
    const CreditFigures &figures = session.credit().creditFrame();
    const QList<CreditRow> rows = CreditFrameRows(figures);
    const CreditAlert alert = CreditLastRowAlert(figures);
    const QPalette pal = palette();
    // At most the grid's rows are filled, even when CreditFrameRows gives more.
    for (int row = 0; row < rows.size() && row < m_grid->rowCount(); ++row) {
        // The last row is the total: bold, on the button colour, and only its value coloured by
        // CreditLastRowAlert.
        const bool last = row == rows.size() - 1;
        for (int col = 0; col < 2; ++col) {
            QTableWidgetItem *item = m_grid->item(row, col);
            item->setText(col == 0 ? rows.at(row).Caption : rows.at(row).Value);
            QFont f = m_grid->font();
            f.setBold(last);
            // A large amount shows whole, in a smaller size, rather than cut at the cell's edge.
            if (col == 1)
                f = fittingFont(f, item->text(), ValueWidth - CellPadding);
            item->setFont(f);
            item->setBackground(last ? pal.color(QPalette::Button) : pal.color(QPalette::Window));
            // Every other cell is black, and so is the total when the alert is neither yellow nor
            // red.
            QColor text = Qt::black;
            if (last && col == 1 && alert == CreditAlert::Yellow)
                text = Qt::yellow;
            else if (last && col == 1 && alert == CreditAlert::Red)
                text = Qt::red;
            item->setForeground(text);
        }
    }
    // Rendered after every purchase of the day, anyone's: what did not change is left alone, so
    // that the frame is not drawn anew for nothing while the price clock runs.
    const QStringList &messages = session.credit().accountingMessages();
    if (messages != m_shownMessages) {
        m_messages->clear();
        m_messages->addItems(messages);
        m_shownMessages = messages;
    }
    // Tab 1 is the messages page; its caption counts them, so three messages end it in "(3)", and
    // it is set only when it changes.
    const QString caption = QStringLiteral("Boð frá bókhaldinum (") + QString::number(messages.size()) + QLatin1Char(')');
    if (m_pages->tabText(1) != caption)
        m_pages->setTabText(1, caption);
}

// The dialog only shows the text; closing it with "Lat aftur" accepts it.
TdfrmCreditLow::TdfrmCreditLow(const QString &warningText, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmCreditLow"));
    setWindowTitle(QStringLiteral("Ávaring"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QTextEdit(this);
    text->setObjectName(QStringLiteral("reWarning"));
    text->setReadOnly(true);
    // The server's text as it is written, never as markup.
    text->setPlainText(warningText);
    layout->addWidget(text);
    auto *close = new QPushButton(QStringLiteral("Lat aftur"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(420, 260);
}
