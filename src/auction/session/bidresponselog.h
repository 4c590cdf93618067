#pragma once
// The bid-response log: with "Logga boð" on, every press of the bid key is written to
// BidResponseLog/yyyymmddcli.xml in the program folder, one file per day, so a disputed bid can
// be checked afterwards. The document stays open between presses.
#include <QDateTime>
#include "shared/xmlguard.h"

#include <QDomDocument>
#include <QString>
#include <QStringList>

struct BidResponseEntry
{
    int ClientId = -1;
    double Price = 0;
    int LotId = 0;
    QString LotText;
    double PriceBegin = 0;
    QString PriceCaption; // lblCurrPrice as shown
    int BidState = 2;     // before the server's answer
    QDateTime At;
};

class TBidResponseLog
{
public:
    // Far above a day of bid presses (a few hundred bytes and 17 nodes each): a larger file is not
    // read, since the whole document is kept in memory as a tree. 100,000 nodes are some 6,000
    // presses and cost a tree at most some 125 MB (xmlguard::TreeBytesPerNode).
    static constexpr qint64 ReadCap = qint64(16) << 20;
    static constexpr xmlguard::Bounds Bounds{8, 100000, 16};

    // The eight texts of an entry, in the order of its elements.
    static QStringList Texts(const BidResponseEntry &entry);
    // The sum of the code page 1252 byte values of the texts run together, the last character left
    // out.
    static qint64 Checksum(const QStringList &texts);
    // "isBidding", "lostConnection", "notBidding" or "?".
    static QString BidStateText(int state);
    // The day's file.
    static QString FileFor(const QDate &day);

    // Appends one "resp" element and saves the file. False with the reason in *error when the file
    // cannot be read or written; a file that does not read as XML is left as it is.
    bool Append(const BidResponseEntry &entry, QString *error);

private:
    bool open(const QString &path, QString *error);

    QDomDocument m_doc;
    QString m_path; // the file m_doc belongs to; empty while none is open
};
