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
#include "auctionroles.h"
#include "qlxpacket.h"
#include "recordlist.h"

#include <QString>
#include <QStringList>

class TBuyerLockList;

// tcBASE_NEGOTIATE (1) and tcBASE_VERSION (7), the opcodes the wire layer looks at itself, are
// declared with the packet codec (qlxpacket.h); every other name is declared here.
//
// The base opcodes below have constants but no name in the logs.
constexpr int tcBASE_PING = 5;
constexpr int tcBASE_PONG = 6;
constexpr int tcBASE_GENERIC = 10;

// Every other opcode, once: the list declares the constant and gives Opc2str its name, so the two
// cannot disagree (and two names with one number do not compile).
#define QLX_OPCODES(X)                                                                              \
    X(tcSETNEWSTATE_ME, 70)                                                                         \
    X(tcGETONLINE_USRS, 71)                                                                         \
    X(tcSETNEWSTATE_ME2, 72)                                                                        \
    X(tcNEWBIDRound, 76)                                                                            \
    X(tcCHANGEPASSWORD, 77)                                                                         \
    X(tcTELEPHONE_LINES, 101)                                                                       \
    X(tcGETSaleListGOLV2, 102)                                                                      \
    X(tcGETSaleListTLF, 110)                                                                        \
    X(tcGETSaleListGOLV, 111)                                                                       \
    X(tcGETSaleListTLF2, 112)                                                                       \
    X(tcGETCreditList, 113)                                                                         \
    X(tcCreditListRefrsh, 114)                                                                      \
    X(tcStartCreditRefrsh, 115)                                                                     \
    X(tcPING, 116)                                                                                  \
    X(tcPING_ADMIN, 200)                                                                            \
    X(tcAUTHENTICATE, 201)                                                                          \
    X(tcNEGOTIATE, 202)                                                                             \
    X(tcUPDATE_CLIENT_LIST, 203)                                                                    \
    X(tcClientConnect, 204)                                                                         \
    X(tcGetHelpURL, 205)                                                                            \
    X(tcPopulateUsers, 206)                                                                         \
    X(tcBROADCASTShutDownMsg, 207)                                                                  \
    X(tcBROADCASTServerMsg, 208)                                                                    \
    X(tcMsgFromCli, 209)                                                                            \
    X(tcGetStats, 210)                                                                              \
    X(tcUSECOMPRESSION, 211)                                                                        \
    X(tcMANAGESRV, 212)                                                                             \
    X(tcCHANGEINIVAL, 213)                                                                          \
    X(tcGETTERMS, 214)                                                                              \
    X(tcGETCreditWarning, 215)                                                                      \
    X(tcGETStateReport, 216)                                                                        \
    X(tcNOTIFYTIMER, 299)                                                                           \
    X(tcNEWSaleTLF, 320)                                                                            \
    X(tcWONBid, 322)                                                                                \
    X(tcCHANGELotSTATE, 323)                                                                        \
    X(tcADMINDisconnect, 324)                                                                       \
    X(tcAskForNewLotList, 325)                                                                      \
    X(tcUpdateSaleTLF, 327)                                                                         \
    X(tcNEWSaleGOLV, 328)                                                                           \
    X(tcUpdateSaleGOLV, 329)                                                                        \
    X(tcUpdateCredit, 330)                                                                          \
    X(tcAdminCreditList, 331)                                                                       \
    X(tcMsgToClient, 332)                                                                           \
    X(tcCancelLanding, 333)                                                                         \
    X(tcUpdateSaleTLF2, 334)                                                                        \
    X(tcModifySaleTLF, 335)                                                                         \
    X(tcGetMyCredit, 336)                                                                           \
    X(tcGetKeyparaSeljara, 337)                                                                     \
    X(tcGetTLFActivePageIndex, 338)                                                                 \
    X(tcRefreshTerms, 339)                                                                          \
    X(tcUpdateIntervallPrices, 340)                                                                 \
    X(tcGetIntervallPrices, 341)                                                                    \
    X(tcActivateNewLot, 342)                                                                        \
    X(tcGetLotInfoList, 343)                                                                        \
    X(tcLotInfoListRefresh, 344)                                                                    \
    X(tcActivateNewBidRound, 345)                                                                   \
    X(tcSETNewPrice, 346)                                                                           \
    X(tcSetClientGuid, 347)                                                                         \
    X(tcWONBid2, 348)                                                                               \
    X(tcPauseResumePriceCount, 350)                                                                 \
    X(tcResetRound, 351)                                                                            \
    X(tcUpdateSettingsXML, 353)                                                                     \
    X(tcGetBiddingStates, 354)                                                                      \
    X(tcInBidmoorProgress, 355)                                                                     \
    X(tcUpdateClientProgress, 356)                                                                  \
    X(tcFinClientProgress, 357)                                                                     \
    X(tcGetBuyerKeys, 358)                                                                          \
    X(tcChkBuyerKey, 359)                                                                           \
    X(tcUpdateBuyerKey, 360)                                                                        \
    X(tcPostBuyerKey, 361)                                                                          \
    X(tcDeleteBuyerKey, 362)                                                                        \
    X(tcAdminUpdateBuyerKey, 363)                                                                   \
    X(tcInternetBiddingAllowed, 364)                                                                \
    X(tcGetBuyerKeyLock, 366)                                                                       \
    X(tcLockBuyerKey, 367)                                                                          \
    X(tcGetSaleListSortorder, 368)                                                                  \
    X(tcUpdateCreditWarning, 369)                                                                   \
    X(tcPartiIsChanged, 400)

#define QLX_DECLARE_OPCODE(name, value) constexpr int name = value;
QLX_OPCODES(QLX_DECLARE_OPCODE)
#undef QLX_DECLARE_OPCODE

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
    qint32 Role = 0;        // a UserRole as the wire carries it; see role()
    bool LineActive = false;
    quint8 BidState = 2;    // a ::BidState as the wire carries it (not bidding); see bidState()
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

    // The two numbers by name. A number the enumeration does not name comes back as it is, so
    // it compares unequal to every named value.
    UserRole role() const { return UserRole(Role); }
    void setRole(UserRole role) { Role = roleValue(role); }
    ::BidState bidState() const { return ::BidState(BidState); }
    void setBidState(::BidState state) { BidState = bidStateValue(state); }

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TOUser::UserNo);
        io.text(&TOUser::Name1, 51);
        io.text(&TOUser::Name2, 155);
        io.field(&TOUser::Role);
        io.field(&TOUser::LineActive);
        io.field(&TOUser::BidState);
        io.field(&TOUser::LineNo);
        io.skip(1);
        io.unreadNumber(&TOUser::KgThisYear); // only shown
        io.unreadNumber(&TOUser::KrThisYear);
        io.field(&TOUser::OnLine);
        io.field(&TOUser::LoggedIn);
        io.field(&TOUser::Clients);
    }
    static TOUser read(RecordReader &r) { return readFields<TOUser>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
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

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TSale::SaleId);
        io.field(&TSale::SaleDate);
        io.field(&TSale::SaleTime);
        io.field(&TSale::MackerelSale);
        io.field(&TSale::NoFees);
    }
    static TSale read(RecordReader &r) { return readFields<TSale>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// The credit of a buyer or of a group of buyers. Amounts are Doubles on the wire.
struct TOBuyerCredit
{
    static constexpr int Size = 398;

    qint32 CreditId = 0;
    qint32 BuyerNo = 0;     // 0 or less: the credit covers BuyerNoList
    double StartBalance = 0;
    double Guarantee = 0;
    double CreditValue3 = 0;    // kept with the user, used in no sum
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

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TOBuyerCredit::CreditId);
        io.field(&TOBuyerCredit::BuyerNo);
        io.field(&TOBuyerCredit::StartBalance);
        io.field(&TOBuyerCredit::Guarantee);
        io.unreadNumber(&TOBuyerCredit::CreditValue3);
        io.field(&TOBuyerCredit::ContainerRate);
        io.field(&TOBuyerCredit::CreditActive);
        io.text(&TOBuyerCredit::BuyerNoList, 250);
        io.text(&TOBuyerCredit::CreditName, 103);
        io.skip(1);
        io.field(&TOBuyerCredit::CreditLimited);
    }
    static TOBuyerCredit read(RecordReader &r) { return readFields<TOBuyerCredit>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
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
    double OwnVesselKg = 0;     // added up here, read nowhere

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TDayPurchase::BuyerNo);
        io.text(&TDayPurchase::BuyerName, 51);
        io.field(&TDayPurchase::SaleId);
        io.field(&TDayPurchase::SaleKind);
        io.field(&TDayPurchase::Kg);
        io.field(&TDayPurchase::Amount);
        io.field(&TDayPurchase::ContainerCost);
        io.field(&TDayPurchase::OwnVesselAmount);
        io.unreadNumber(&TDayPurchase::OwnVesselKg);
    }
    static TDayPurchase read(RecordReader &r) { return readFields<TDayPurchase>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

// A buyer's own vessel (seller) numbers.
struct TKeypariNrSkipaNr
{
    static constexpr int Size = 205;

    qint32 KeypariNr = 0;
    QString SkipaNr;        // string[200], comma-separated

    template <class IO>
    static constexpr void fields(IO &io)
    {
        io.field(&TKeypariNrSkipaNr::KeypariNr);
        io.text(&TKeypariNrSkipaNr::SkipaNr, 200);
    }
    static TKeypariNrSkipaNr read(RecordReader &r) { return readFields<TKeypariNrSkipaNr>(r); }
    void write(RecordWriter &w) const { writeFields(w, *this); }
};

using TOUserList = RecordList<TOUser>;
using TOBuyerCreditList = RecordList<TOBuyerCredit>;
using TDayPurchaseList = RecordList<TDayPurchase>;
using TKeypariNrSkipaNrList = RecordList<TKeypariNrSkipaNr>;
