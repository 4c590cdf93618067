#pragma once
// A figure is shown whole or not at all: a price or an amount cut at the edge of its cell reads as
// another number. A text wider than its room is drawn in a smaller size of the same font instead.
#include <QFont>
#include <QFontMetrics>
#include <QString>

// The font, made smaller (down to minPixels) until the text fits in width pixels; unchanged when
// it fits already or the width is not known yet.
inline QFont fittingFont(QFont font, const QString &text, int width, int minPixels = 7)
{
    if (width <= 0)
        return font;
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    while (pixels > minPixels && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(--pixels);
    return font;
}
