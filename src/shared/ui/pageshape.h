#pragma once
// A page shown as plain text, for a page from outside that is past the bounds of the page reader
// (pagereader.h): its words as a window shows them at once, whatever the page's shape.
#include <QString>
#include <QtGlobal>

// The page's words without its markup, as a window shows plain text at once: blocks, rows and line
// breaks on lines of their own, cells apart, character references read as the page reader reads
// them (htmlreferences.h), what a style or script element holds left out; a line of more than
// MaxTextLine characters is broken, and past MaxText characters or MaxTextLines lines the rest is
// left out with a line that says so.
constexpr qsizetype MaxTextLine = 1000;
constexpr qsizetype MaxText = 2000000;
constexpr qsizetype MaxTextLines = 50000;
QString pageText(const QString &html);
