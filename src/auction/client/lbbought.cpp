#include "lbbought.h"

#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>

QColor PurchaseColourValue(PurchaseColour colour)
{
    switch (colour) {
    case PurchaseColour::Red: return QColor(0xFF, 0x00, 0x00);
    case PurchaseColour::Green: return QColor(0x00, 0x80, 0x00);
    case PurchaseColour::Blue: return QColor(0x00, 0x00, 0xFF);
    case PurchaseColour::Maroon: return QColor(0x80, 0x00, 0x00);
    case PurchaseColour::Black: break;
    }
    return QColor(0x00, 0x00, 0x00);
}

namespace {

// Paints a line as the list always has: white ground, the text 2 pixels from the left edge in
// the line's colour; a selected line looks like any other.
class PurchaseLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        painter->fillRect(option.rect, Qt::white);
        painter->setFont(option.font);
        painter->setPen(PurchaseColourValue(
            PurchaseColour(index.data(PurchaseListModel::ColourRole).toInt())));
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), PurchaseListView::ItemHeight);
    }
};

} // namespace

PurchaseListView::PurchaseListView(PurchaseListModel *model, QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("lbBought"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setUniformItemSizes(true);
    // Lines are wrapped to the list's width; a banner wider than a narrow list is cut, not scrolled.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new PurchaseLineDelegate(this));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    setModel(model);
    m_spacing.setSingleShot(true);
    m_spacing.setInterval(RepaintSpacingMs);
    connect(&m_spacing, &QTimer::timeout, this, [this] {
        if (!m_held)
            return;
        m_held = false;
        setUpdatesEnabled(true);
        m_spacing.start();
    });
    if (model) {
        connect(model, &QAbstractItemModel::rowsInserted, this, &PurchaseListView::lineArrived);
        connect(model, &QAbstractItemModel::modelReset, this, &PurchaseListView::lineArrived);
        model->setWrapWidth([view = QPointer<PurchaseListView>(this)] {
            return view ? view->WrapWidth() : PurchaseListModel::DefaultWrapWidth;
        });
    }
}

void PurchaseListView::lineArrived()
{
    if (!m_spacing.isActive()) {
        m_spacing.start();
        return;
    }
    if (!m_held) {
        m_held = true;
        setUpdatesEnabled(false);
    }
}

int PurchaseListView::WrapWidth() const
{
    // The lines are cut at round(width / 6.67) characters and then run on to the next blank, as
    // with the narrow font the list was made for. This font's characters are wider: the width
    // given is the one at which that many characters, and the word after them, fit the visible
    // part of the list.
    const double charWidth = qMax(1, fontMetrics().averageCharWidth());
    return int(viewport()->width() * 6.67 / charWidth * 0.8);
}
