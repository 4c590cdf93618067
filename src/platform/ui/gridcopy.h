#pragma once
// The two texts a grid puts on the clipboard: tab-separated lines and an HTML table. Pure
// functions over the visible columns and the rows' cell texts, so the exact strings can be
// checked without a window.
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

struct GridCopyColumn
{
    QString title;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft;
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    QColor color;          // cell background
    QColor fontColor;
    QFont font;
    QColor titleColor;     // title background
    QColor titleFontColor;
    QFont titleFont;
};

// Cells joined by one Tab, lines ended by CR LF; the titles first when asked.
QString GridCopyText(const QList<GridCopyColumn> &columns, const QList<QStringList> &rows, bool titles);
// The whole HTML document with the table between the fragment markers; texts are escaped.
QString GridCopyHtml(const QList<GridCopyColumn> &columns, const QList<QStringList> &rows, bool titles);
// "left", "right" or "center".
QString HtmlAlignName(Qt::Alignment alignment);
