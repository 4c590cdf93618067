/*
 * Lays the users out row by row in a three-column grid and paints each user whose line is active
 * as a dot and a bold label. TelephoneLineCellFor decides a cell's text, dot and whether it is
 * painted at all. The model calls it on every data request and exposes the result through
 * DisplayRole and two custom roles, which the delegate reads back to paint the cell.
 * TformTelephoneLines holds the model by value and sets the delegate on a view with no headers and
 * no selection. SetUsers resets the model so that the view rereads every cell.
 */
#include "telephonelines.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

TelephoneLineCell TelephoneLineCellFor(const QList<TOUser> &users, int row, int column, int columns)
{
    TelephoneLineCell cell;
    // Row-major index: row 2, column 1 with 3 columns is user 7.
    const qsizetype at = qsizetype(row) * columns + column;
    // Cells outside the list, such as the spare cells of the last row, come back unpainted.
    if (row < 0 || column < 0 || column >= columns || at >= users.size())
        return cell;
    const TOUser &u = users.at(at);
    // A user whose line is inactive keeps his slot but leaves it blank, so the later users do not
    // move.
    if (!u.LineActive)
        return cell;
    cell.Painted = true;
    cell.Text = QStringLiteral("(%1) %2").arg(QString::number(u.LineNo), u.Name1);
    if (u.UserNo > 0)
        cell.Text += QStringLiteral(" - %1").arg(u.UserNo);
    switch (u.role()) {
    case UserRole::Buyer: cell.Dot = TelephoneLineDot::Black; break;
    case UserRole::Guest: cell.Dot = TelephoneLineDot::Grey; break;
    // Other roles still get their text, but their dot has the grid's colour.
    default: cell.Dot = TelephoneLineDot::Background; break;
    }
    return cell;
}

void TelephoneLinesModel::SetUsers(const QList<TOUser> &users)
{
    beginResetModel();
    m_users = users;
    endResetModel();
}

int TelephoneLinesModel::rowCount(const QModelIndex &parent) const
{
    // Rows are the user count divided by 3, plus 1: 7 users give 3 rows, 6 users also give 3 with
    // the last row empty, and 0 users give one empty row.
    return parent.isValid() ? 0 : int(m_users.size()) / Columns + 1;
}

int TelephoneLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant TelephoneLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The cell is worked out again for each role request; nothing is cached.
    const TelephoneLineCell cell = TelephoneLineCellFor(m_users, index.row(), index.column(), Columns);
    switch (role) {
    case Qt::DisplayRole: return cell.Text;
    case PaintedRole: return cell.Painted;
    case DotRole: return int(cell.Dot);
    default: return {};
    }
}

namespace {

// Paints a cell as TelephoneLineCellFor says: the dot in the 20-pixel square at the corner and
// the bold black text 20 pixels right of and 2 below it, on the grid's colour.
class TelephoneLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The whole cell is filled with Base first, which the form sets to the window colour, so
        // unpainted cells and Background dots blend into the dialog.
        const QColor background = option.palette.color(QPalette::Base);
        p->save();
        p->fillRect(option.rect, background);
        if (index.data(TelephoneLinesModel::PaintedRole).toBool()) {
            QColor dot = background;
            // None falls to the default and keeps the background colour, just as Background does.
            switch (TelephoneLineDot(index.data(TelephoneLinesModel::DotRole).toInt())) {
            case TelephoneLineDot::Black: dot = Qt::black; break;
            case TelephoneLineDot::Grey: dot = Qt::gray; break;
            default: break;
            }
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(Qt::NoPen);
            p->setBrush(dot);
            p->drawEllipse(QRect(option.rect.topLeft(), QSize(20, 20)));
            QFont bold = option.font;
            bold.setBold(true);
            p->setFont(bold);
            p->setPen(Qt::black);
            // The text starts 20 pixels right, past the dot's square, and 2 pixels down.
            const QRect text = option.rect.adjusted(20, 2, 0, 0);
            p->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
        }
        p->restore();
    }
};

} // namespace

TformTelephoneLines::TformTelephoneLines(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formTelephoneLines"));
    setWindowTitle(QStringLiteral("Telefonlinjur"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *title = new QLabel(QStringLiteral("Telefonlinjur"), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 4);
    title->setFont(titleFont);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdNotBidding"));
    m_grid->setModel(&m_model);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setDefaultSectionSize(ColumnWidth);
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setShowGrid(false);
    QPalette pal = m_grid->palette();
    // The delegate paints with Base, so this makes the grid's cells match the dialog's background.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window)); // the menu colour
    m_grid->setPalette(pal);
    m_grid->setItemDelegate(new TelephoneLineDelegate(m_grid));

    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_grid);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Three 250-pixel columns plus 40 give a width of 790.
    resize(3 * ColumnWidth + 40, 360);
}

void TformTelephoneLines::SetUsers(const QList<TOUser> &users)
{
    // The model reset makes an open view redraw every cell from the new list.
    m_model.SetUsers(users);
}
