#pragma once
// A page from outside (the server's terms, report pages written from what the server sends) is
// measured before a text document lays it out.
//
// What a text document costs grows with a page's structure, not with its bytes: each level of
// tables inside tables doubles the layout (18 levels, 621 bytes, took 25 seconds to show; 5000
// levels overflow the stack), elements nested thousands deep make the parse quadratic, pictures
// that share a paragraph, or backgrounds, cost each other, and breaking a paragraph into lines
// costs the square of its length (a paragraph of a million characters, a minute). One pass over
// the text, which builds nothing, follows the nesting as the HTML parser makes it and counts what
// costs; a page past the bounds is shown as its plain text instead of being laid out.
#include <QString>
#include <QtGlobal>

struct PageBounds
{
    int maxDepth;          // elements inside one another
    int maxTableDepth;     // tables inside one another
    qint64 maxElements;
    qint64 maxPictures;    // pictures and backgrounds the page names
    qint64 maxLayoutWork;  // elements, each counted twice for every table around it
    qint64 maxCharacters;  // of text
    qint64 maxTextWork;    // the squares of the paragraphs' lengths, summed
};

// Far above any page the programs show (tables three deep, some tens of thousands of elements and
// a few hundred thousand characters in a day's report, a picture or two in the terms, paragraphs
// of a few thousand characters) and low enough that a page within them shows in a second or two.
inline constexpr PageBounds DefaultPageBounds{128, 8, 150000, 500, 600000, 4000000, 20000000000};

// Why the page may not be laid out: the first bound it passes, as a text for the log; empty when it
// is within them all. The pass ends where the bound is passed.
QString pageRefusal(const QString &html, const PageBounds &bounds = DefaultPageBounds);

// The page's words without its markup, as a window shows plain text at once: blocks, rows and line
// breaks on lines of their own, cells apart, the usual character references read, what a style or
// script element holds left out; a line of more than MaxTextLine characters is broken, and past
// MaxText characters or MaxTextLines lines the rest is left out with a line that says so.
constexpr qsizetype MaxTextLine = 1000;
constexpr qsizetype MaxText = 2000000;
constexpr qsizetype MaxTextLines = 50000;
QString pageText(const QString &html);
