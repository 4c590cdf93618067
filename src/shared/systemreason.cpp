#include "systemreason.h"

#include <QRegularExpression>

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

const Phrase Phrases[] = {
    {ENOENT, "No such file or directory", "fílan ella mappan er ikki til"},
    {EACCES, "Permission denied", "loyvi manglar"},
    {EPERM, "Operation not permitted", "loyvi manglar"},
    {ENOSPC, "No space left on device", "diskurin er fullur"},
    {EROFS, "Read-only file system", "diskurin kann bert lesast"},
    {EFBIG, "File too large", "fílan er ov stór"},
    {EEXIST, "File exists", "fílan er longu til"},
    {ECONNREFUSED, "Connection refused", "sambandið varð noktað"},
    {ETIMEDOUT, "Connection timed out", "sambandið svaraði ikki í tíð"},
    {0, "(Socket )?[Oo]peration timed out", "sambandið svaraði ikki í tíð"},
    {0, "Host (\\S+) not found", "netstaðurin \\1 varð ikki funnin"},
    {0, "Not a JPEG file(: starts with 0x[0-9a-fA-F]+ 0x[0-9a-fA-F]+)?", "hetta er ikki ein JPEG mynd"},
};

} // namespace

QString text(int systemErrno)
{
    for (const Phrase &p : Phrases)
        if (systemErrno != 0 && p.systemErrno == systemErrno)
            return QString::fromUtf8(p.faroese);
    return QString::fromLocal8Bit(std::strerror(systemErrno));
}

QString inText(const QString &text)
{
    static const auto patterns = [] {
        std::vector<std::pair<QRegularExpression, QString>> out;
        for (const Phrase &p : Phrases)
            out.emplace_back(QRegularExpression(QString::fromLatin1(p.pattern)), QString::fromUtf8(p.faroese));
        return out;
    }();
    QString out = text;
    for (const auto &[pattern, faroese] : patterns)
        out.replace(pattern, faroese);
    return out;
}

} // namespace systemreason
