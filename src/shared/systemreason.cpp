/*
 * Turns the system's error numbers and English error texts into Faroese through one table of
 * phrases. A number is looked up directly; a text is matched against each row's pattern as a
 * regular expression, compiled once. knows() says whether a number or a whole text has a phrase.
 * text() gives the phrase for a number. inText() rewrites every known text found inside a longer
 * one.
 */
#include "systemreason.h"

#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace systemreason {

namespace {

struct Phrase
{
    int systemErrno; // 0: known by its text only
    const char *pattern; // the system's text (glibc's, Qt's network layer's, libjpeg's)
    const char *faroese;
};

// text() takes the first row with the number, so rows sharing a number (ETIMEDOUT and the timeout
// pattern) need the same phrase.
const Phrase Phrases[] = {
    {ENOENT, "No such file or directory", "fílan ella mappan er ikki til"},
    {EACCES, "Permission denied", "loyvi manglar"},
    {EPERM, "Operation not permitted", "loyvi manglar"},
    {ENOSPC, "No space left on device", "diskurin er fullur"},
    {EROFS, "Read-only file system", "diskurin kann bert lesast"},
    {EFBIG, "File too large", "fílan er ov stór"},
    {EEXIST, "File exists", "fílan er longu til"},
    {EISDIR, "Is a directory", "hetta er ein mappa, ikki ein fíla"},
    {ENOTDIR, "Not a directory", "ein partur av leiðini er ikki ein mappa"},
    {EIO, "Input/output error", "diskurin svaraði við villu"},
    {ENAMETOOLONG, "File name too long", "navnið á fíluni er ov langt"},
    {ECONNREFUSED, "Connection refused", "sambandið varð noktað"},
    {ETIMEDOUT, "Connection timed out", "sambandið svaraði ikki í tíð"},
    {0, "(Socket )?[Oo]peration timed out", "sambandið svaraði ikki í tíð"},
    {0, "Host (\\S+) not found", "netstaðurin \\1 varð ikki funnin"},
    {0, "Not a JPEG file(: starts with 0x[0-9a-fA-F]+ 0x[0-9a-fA-F]+)?", "hetta er ikki ein JPEG mynd"},
};

const std::vector<std::pair<QRegularExpression, QString>> &patterns()
{
    // Built on first call only; a function's static is set up once even across threads.
    static const auto out = [] {
        std::vector<std::pair<QRegularExpression, QString>> list;
        for (const Phrase &p : Phrases)
            list.emplace_back(QRegularExpression(QString::fromLatin1(p.pattern)), QString::fromUtf8(p.faroese));
        return list;
    }();
    return out;
}

} // namespace

bool knows(int systemErrno)
{
    // 0 is never known by number, though the text-only rows carry it.
    return systemErrno != 0
        && std::any_of(std::begin(Phrases), std::end(Phrases), [&](const Phrase &p) { return p.systemErrno == systemErrno; });
}

bool knows(const QString &text)
{
    return std::any_of(patterns().cbegin(), patterns().cend(), [&](const auto &p) {
        // Anchored, so the whole trimmed text must match: "Host a.b not found" does, "error: Host
        // a.b not found" does not.
        return QRegularExpression(QRegularExpression::anchoredPattern(p.first.pattern())).match(text.trimmed()).hasMatch();
    });
}

QString text(int systemErrno)
{
    for (const Phrase &p : Phrases)
        if (systemErrno != 0 && p.systemErrno == systemErrno)
            return QString::fromUtf8(p.faroese);
    // An unknown number, or 0, falls back to the C library's own text.
    return QString::fromLocal8Bit(std::strerror(systemErrno));
}

QString inText(const QString &text)
{
    QString out = text;
    // Each match anywhere in the text is replaced; \1 carries the captured host, so "Host a.b not
    // found" becomes "netstaðurin a.b varð ikki funnin".
    for (const auto &[pattern, faroese] : patterns())
        out.replace(pattern, faroese);
    return out;
}

} // namespace systemreason
