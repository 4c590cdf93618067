#pragma once
// What the stand-in auction server knows: its users and their passwords, the day's telephone and
// floor sales, lots, keys, credits and the texts of the start-up conversation. Read from a JSON
// file whose record objects carry the wire field names (see wirelayouts.h).
#include "wirelayouts.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

struct ScenarioUser
{
    QJsonObject record;  // TOUser fields (UserNo, Name1, Name2, Role, LineActive, LineNo, ...)
    QString password;    // as typed at login, at most 20 characters

    qint32 userNo() const { return record.value(QStringLiteral("UserNo")).toInt(); }
    qint32 role() const { return record.value(QStringLiteral("Role")).toInt(); }
    QString name() const { return record.value(QStringLiteral("Name1")).toString(); }
};

struct TelephoneSale
{
    QJsonObject sale; // TSale
    QList<QJsonObject> landings, fishGroups, lines, purchases, details;
};

struct FloorSale
{
    QJsonObject sale; // TSale
    QList<QJsonObject> partis, buyers, landingLines, landings, containers, places, containerRates,
        fishGroups, fishNames, ports, catchMethods;
};

struct AuctionScenario
{
    // Start-up conversation.
    bool compression = true;     // the answer to 211
    int requiredBuild = 0;       // the answer to 202; 0 accepts whatever build the client has
    QString downloadUrl;         // payload of the 202 answer
    QString creditWarning;       // 215
    QString terms;               // 214 (HTML, may be empty)
    QString helpUrl;             // 205
    int pageIndex = 0;           // 338
    double creditListDate = 0;   // 113 with N1 19 (whole days); 0 means today
    QMap<int, QString> settings; // 353, by setting number
    QString settingsSavedText = QStringLiteral("Stillingarnar eru goymdar.");
    bool sendVersionRecord = true; // opcode 7 after an accepted negotiation

    QList<ScenarioUser> users;
    QList<QJsonObject> credits, dayPurchases, buyerSellerNos, buyerKeys, buyerLocks, intervalPrices,
        lots, sortOrder;
    qint32 currentLot = -1;      // N2 of the 343 answer
    // Lines of the received-messages report (opcode 210), each as the client reads it: "1" when
    // the sender was on-line, the time as "dd-MM-yyyy hh:mm:ss", two blanks, the sender, ">" and
    // the text. In a scenario file an entry is such a line, or an object {"time", "sender",
    // "text", "online"} that is turned into one.
    QStringList receivedMessages;
    static QString messageLine(bool online, double wireTime, const QString &sender, const QString &text);

    std::optional<TelephoneSale> telephoneSale; // none: the 112 step 0 answer is empty
    std::optional<FloorSale> floorSale;         // none: the 102 step 0 answer is empty

    // The bid clock.
    int tickIntervalMs = 1000;

    // Reads a scenario; on failure returns nothing and says why (file, and the record and field
    // at fault).
    static std::optional<AuctionScenario> fromJson(const QByteArray &json, QString *error);
    static std::optional<AuctionScenario> load(const QString &path, QString *error);

    const ScenarioUser *findUser(qint32 userNo, bool seller) const;
};
