#include "lbbought.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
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

QFont PurchaseListFont(const QFont &base, int boxWidth, int textWidth)
{
    // The characters of the lines the list wraps at this width (WrapPurchaseText); a line runs
    // on past them to the end of its word.
    const int chars = PurchaseWrapChars(boxWidth) + PurchaseListView::RunOnChars;
    constexpr int smallest = 8;
    QFont font = base;
    const int own = base.pixelSize() > 0 ? base.pixelSize() : QFontInfo(base).pixelSize();
    for (int size = own; size >= smallest; --size) {
        font.setPixelSize(size);
        if (chars * QFontMetricsF(font).averageCharWidth() <= textWidth)
            return font;
    }
    return font;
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
        painter->drawText(option.rect.adjusted(PurchaseListView::TextIndent, 0, 0, 0),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data(Qt::DisplayRole).toString());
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
    m_baseFont = font();
    m_baseFont.setBold(true);
    setFont(m_baseFont);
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

int PurchaseListView::WrapWidth() const { return width(); }

void PurchaseListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    fitFont();
}

void PurchaseListView::fitFont()
{
    // The text has the list less its frame, the scroll bar that a day's lines soon bring, and
    // the indent before the text.
    const int room = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() - TextIndent;
    const QFont fitted = PurchaseListFont(m_baseFont, width(), room);
    if (fitted != font())
        setFont(fitted);
}
