#pragma once
// The Qlx opcodes and the user, sale and credit records of the auction protocol.
//
// Which records a packet carries, and which header field counts them (a payload holds at most
// min(count, payload size / record size) whole records):
//
//   opcode                       records                                    count
//   71  tcGETONLINE_USRS         TOUser (252)                               Count
//   72  tcSETNEWSTATE_ME2        TAuctionUser (110), one                    -
//   101 tcTELEPHONE_LINES        TOUser (252)                               Count
//   102 tcGETSaleListGOLV2       per download step: TSale (22), TParti (79), TBuyer (56),
//                                TAvrLine (71), TAvr (105), TIlot (56), TPlaceName (54),
//                                TOilotRateGOLV (16), TFishGroup (59), TFishName (60),
//                                TPortName (56), TCatchMethod (56)          Count
//   112 tcGETSaleListTLF2        telephone-sale records, per download step  Count
//   113 tcGETCreditList          N1 18: TDayPurchase (104); N1 19: a day number as text
//                                                                           Count
//   201 tcAUTHENTICATE           TOUser (252), one, when Count is not 0     -
//   204 tcClientConnect          TOUser (252), one                          -
//   330 tcUpdateCredit           TOBuyerCredit (398), one                   -
//   331 tcAdminCreditList        TOBuyerCredit (398)                        Count
//   336 tcGetMyCredit            TOBuyerCredit (398), one                   -
//   337 tcGetKeyparaSeljara      TKeypariNrSkipaNr (205)                    Count
//   340 tcUpdateIntervallPrices  TIntervallPrice (41), one                  -
//   341 tcGetIntervallPrices     TIntervallPrice (41)                       Count
//   342 tcActivateNewLot         TLotInfo (384), one                        -
//   343 tcGetLotInfoList         TLotInfo (384); N2 the current lot's id    N1
//   354 tcGetBiddingStates       TAuctionUser (110)                         Count
//   358 tcGetBuyerKeys           TBuyerKey (788)                            Count
//   361 tcPostBuyerKey           TBuyerKey (788), one                       -
//   366 tcGetBuyerKeyLock        TBuyerLock (259)                           Count
#include "qlxpacket.h"
#include "recordlist.h"

#include <QString>
#include <QStringList>

class TBuyerLockList;

// tcBASE_NEGOTIATE (1) and tcBASE_VERSION (7), the opcodes the wire layer looks at itself, are
// declared with the packet codec (qlxpacket.h); every other name is declared here.
constexpr int tcBASE_PING = 5;
constexpr int tcBASE_PONG = 6;
constexpr int tcBASE_GENERIC = 10;
constexpr int tcSETNEWSTATE_ME = 70;
constexpr int tcGETONLINE_USRS = 71;
constexpr int tcSETNEWSTATE_ME2 = 72;
constexpr int tcNEWBIDRound = 76;
constexpr int tcCHANGEPASSWORD = 77;
constexpr int tcTELEPHONE_LINES = 101;
constexpr int tcGETSaleListGOLV2 = 102;
constexpr int tcGETSaleListTLF = 110;
constexpr int tcGETSaleListGOLV = 111;
constexpr int tcGETSaleListTLF2 = 112;
constexpr int tcGETCreditList = 113;
constexpr int tcCreditListRefrsh = 114;
constexpr int tcStartCreditRefrsh = 115;
constexpr int tcPING = 116;
constexpr int tcPING_ADMIN = 200;
constexpr int tcAUTHENTICATE = 201;
constexpr int tcNEGOTIATE = 202;
constexpr int tcUPDATE_CLIENT_LIST = 203;
constexpr int tcClientConnect = 204;
constexpr int tcGetHelpURL = 205;
constexpr int tcPopulateUsers = 206;
constexpr int tcBROADCASTShutDownMsg = 207;
constexpr int tcBROADCASTServerMsg = 208;
constexpr int tcMsgFromCli = 209;
constexpr int tcGetStats = 210;
constexpr int tcUSECOMPRESSION = 211;
constexpr int tcMANAGESRV = 212;
constexpr int tcCHANGEINIVAL = 213;
constexpr int tcGETTERMS = 214;
constexpr int tcGETCreditWarning = 215;
constexpr int tcGETStateReport = 216;
constexpr int tcNOTIFYTIMER = 299;
constexpr int tcNEWSaleTLF = 320;
constexpr int tcWONBid = 322;
constexpr int tcCHANGELotSTATE = 323;
constexpr int tcADMINDisconnect = 324;
constexpr int tcAskForNewLotList = 325;
constexpr int tcUpdateSaleTLF = 327;
constexpr int tcNEWSaleGOLV = 328;
constexpr int tcUpdateSaleGOLV = 329;
constexpr int tcUpdateCredit = 330;
constexpr int tcAdminCreditList = 331;
constexpr int tcMsgToClient = 332;
constexpr int tcCancelLanding = 333;
constexpr int tcUpdateSaleTLF2 = 334;
constexpr int tcModifySaleTLF = 335;
constexpr int tcGetMyCredit = 336;
constexpr int tcGetKeyparaSeljara = 337;
constexpr int tcGetTLFActivePageIndex = 338;
constexpr int tcRefreshTerms = 339;
constexpr int tcUpdateIntervallPrices = 340;
constexpr int tcGetIntervallPrices = 341;
constexpr int tcActivateNewLot = 342;
constexpr int tcGetLotInfoList = 343;
constexpr int tcLotInfoListRefresh = 344;
constexpr int tcActivateNewBidRound = 345;
constexpr int tcSETNewPrice = 346;
constexpr int tcSetClientGuid = 347;
constexpr int tcWONBid2 = 348;
constexpr int tcPauseResumePriceCount = 350;
constexpr int tcResetRound = 351;
constexpr int tcUpdateSettingsXML = 353;
constexpr int tcGetBiddingStates = 354;
constexpr int tcInBidmoorProgress = 355;
constexpr int tcUpdateClientProgress = 356;
constexpr int tcFinClientProgress = 357;
constexpr int tcGetBuyerKeys = 358;
constexpr int tcChkBuyerKey = 359;
constexpr int tcUpdateBuyerKey = 360;
constexpr int tcPostBuyerKey = 361;
constexpr int tcDeleteBuyerKey = 362;
constexpr int tcAdminUpdateBuyerKey = 363;
constexpr int tcInternetBiddingAllowed = 364;
constexpr int tcGetBuyerKeyLock = 366;
constexpr int tcLockBuyerKey = 367;
constexpr int tcGetSaleListSortorder = 368;
constexpr int tcUpdateCreditWarning = 369;
constexpr int tcPartiIsChanged = 400;

// The opcode's name for the logs; "Opc2str: Unreconized packet:" and the number for any other
// (the base opcodes 5, 6, 7 and 10 included). The text is what the logs have always carried.
QString Opc2str(int opcode);

// The user record: login answer, on-line users, telephone lines.
struct TOUser
{
    static constexpr int Size = 252;

    qint32 UserNo = 0;
    QString Name1;          // string[51]
    QString Name2;          // at most 155 characters in 156 bytes
    qint32 Role = 0;        // 0 guest, 1 buyer, 2 auction holder, 3 seller, 4 accounting
    bool LineActive = false;
    quint8 BidState = 2;    // 0 bidding, 1 lost connection, 2 not bidding
    qint32 LineNo = -1;
    // 1 byte at 222 is not read.
    double KgThisYear = 0;
    double KrThisYear = 0;
    bool OnLine = false;
    double LoggedIn = 0;    // days since 1899-12-30
    qint32 Clients = 0;

    // Held for the logged-in user only, never on the wire.
    QString Password;
    double StartBalance = 0;
    double Guarantee = 0;
    double CreditValue3 = 0;
    double ContainerRate = 0;
    bool CreditActive = false;
    QString CreditName;
    QStringList BuyerNumbers;   // from the own credit record
    bool CreditLimited = true;

    // The user's buyer numbers: BuyerNumbers when it holds any, otherwise the user number alone.
    QStringList BuyerNumberList() const;

    static TOUser read(RecordReader &r);
    void write(RecordWriter &w) const;
};

// The header of one sale (telephone or floor).
struct TSale
{
    static constexpr int Size = 22;

    qint32 SaleId = 0;
    double SaleDate = 0;    // its date part is the sale day
    double SaleTime = 0;    // its time-of-day part is the sale's time
    bool MackerelSale = false;
    bool NoFees = false;

    // The date part of SaleDate plus the time part of SaleTime.
    double SaleDateTime() const;

    static TSale read(RecordReader &r);
    void write(RecordWriter &w) const;
};

// The credit of a buyer or of a group of buyers. Amounts are Doubles on the wire.
struct TOBuyerCredit
{
    static constexpr int Size = 398;

    qint32 CreditId = 0;
    qint32 BuyerNo = 0;     // 0 or less: the credit covers BuyerNoList
    double StartBalance = 0;
    double Guarantee = 0;
    double CreditValue3 = 0;
    double ContainerRate = 0;
    bool CreditActive = false;
    QString BuyerNoList;    // string[250]
    QString CreditName;     // string[103]
    // 1 byte at 396 is not read.
    bool CreditLimited = false;

    QStringList BuyerList() const;
    bool HasBuyer(int number) const;
    // Whether the buyer-lock list exists and locks this credit.
    bool IsLocked(const TBuyerLockList *locks) const;

    static TOBuyerCredit read(RecordReader &r);
    void write(RecordWriter &w) const;
};

// One buyer's purchases in one sale of the day.
struct TDayPurchase
{
    static constexpr int Size = 104;

    qint32 BuyerNo = 0;
    QString BuyerName;      // string[51]
    qint32 SaleId = 0;
    qint32 SaleKind = 0;    // 0 telephone sale, 1 floor sale
    double Kg = 0;
    double Amount = 0;
    double ContainerCost = 0;
    double OwnVesselAmount = 0;
    double OwnVesselKg = 0;

    static TDayPurchase read(RecordReader &r);
    void write(RecordWriter &w) const;
};

// A buyer's own vessel (seller) numbers.
struct TKeypariNrSkipaNr
{
    static constexpr int Size = 205;

    qint32 KeypariNr = 0;
    QString SkipaNr;        // string[200], comma-separated

    static TKeypariNrSkipaNr read(RecordReader &r);
    void write(RecordWriter &w) const;
};

using TOUserList = RecordList<TOUser>;
using TOBuyerCreditList = RecordList<TOBuyerCredit>;
using TDayPurchaseList = RecordList<TDayPurchase>;
using TKeypariNrSkipaNrList = RecordList<TKeypariNrSkipaNr>;
