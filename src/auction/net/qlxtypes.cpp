#include "qlxtypes.h"

#include "buyerkeys.h"

#include <cmath>

QString Opc2str(int opcode)
{
    switch (opcode) {
    case tcBASE_NEGOTIATE:
        return QStringLiteral("tcBASE_NEGOTIATE");
    case tcSETNEWSTATE_ME:
        return QStringLiteral("tcSETNEWSTATE_ME");
    case tcGETONLINE_USRS:
        return QStringLiteral("tcGETONLINE_USRS");
    case tcSETNEWSTATE_ME2:
        return QStringLiteral("tcSETNEWSTATE_ME2");
    case tcNEWBIDRound:
        return QStringLiteral("tcNEWBIDRound");
    case tcCHANGEPASSWORD:
        return QStringLiteral("tcCHANGEPASSWORD");
    case tcTELEPHONE_LINES:
        return QStringLiteral("tcTELEPHONE_LINES");
    case tcGETSaleListGOLV2:
        return QStringLiteral("tcGETSaleListGOLV2");
    case tcGETSaleListTLF:
        return QStringLiteral("tcGETSaleListTLF");
    case tcGETSaleListGOLV:
        return QStringLiteral("tcGETSaleListGOLV");
    case tcGETSaleListTLF2:
        return QStringLiteral("tcGETSaleListTLF2");
    case tcGETCreditList:
        return QStringLiteral("tcGETCreditList");
    case tcCreditListRefrsh:
        return QStringLiteral("tcCreditListRefrsh");
    case tcStartCreditRefrsh:
        return QStringLiteral("tcStartCreditRefrsh");
    case tcPING:
        return QStringLiteral("tcPING");
    case tcPING_ADMIN:
        return QStringLiteral("tcPING_ADMIN");
    case tcAUTHENTICATE:
        return QStringLiteral("tcAUTHENTICATE");
    case tcNEGOTIATE:
        return QStringLiteral("tcNEGOTIATE");
    case tcUPDATE_CLIENT_LIST:
        return QStringLiteral("tcUPDATE_CLIENT_LIST");
    case tcClientConnect:
        return QStringLiteral("tcClientConnect");
    case tcGetHelpURL:
        return QStringLiteral("tcGetHelpURL");
    case tcPopulateUsers:
        return QStringLiteral("tcPopulateUsers");
    case tcBROADCASTShutDownMsg:
        return QStringLiteral("tcBROADCASTShutDownMsg");
    case tcBROADCASTServerMsg:
        return QStringLiteral("tcBROADCASTServerMsg");
    case tcMsgFromCli:
        return QStringLiteral("tcMsgFromCli");
    case tcGetStats:
        return QStringLiteral("tcGetStats");
    case tcUSECOMPRESSION:
        return QStringLiteral("tcUSECOMPRESSION");
    case tcMANAGESRV:
        return QStringLiteral("tcMANAGESRV");
    case tcCHANGEINIVAL:
        return QStringLiteral("tcCHANGEINIVAL");
    case tcGETTERMS:
        return QStringLiteral("tcGETTERMS");
    case tcGETCreditWarning:
        return QStringLiteral("tcGETCreditWarning");
    case tcGETStateReport:
        return QStringLiteral("tcGETStateReport");
    case tcNOTIFYTIMER:
        return QStringLiteral("tcNOTIFYTIMER");
    case tcNEWSaleTLF:
        return QStringLiteral("tcNEWSaleTLF");
    case tcWONBid:
        return QStringLiteral("tcWONBid");
    case tcCHANGELotSTATE:
        return QStringLiteral("tcCHANGELotSTATE");
    case tcADMINDisconnect:
        return QStringLiteral("tcADMINDisconnect");
    case tcAskForNewLotList:
        return QStringLiteral("tcAskForNewLotList");
    case tcUpdateSaleTLF:
        return QStringLiteral("tcUpdateSaleTLF");
    case tcNEWSaleGOLV:
        return QStringLiteral("tcNEWSaleGOLV");
    case tcUpdateSaleGOLV:
        return QStringLiteral("tcUpdateSaleGOLV");
    case tcUpdateCredit:
        return QStringLiteral("tcUpdateCredit");
    case tcAdminCreditList:
        return QStringLiteral("tcAdminCreditList");
    case tcMsgToClient:
        return QStringLiteral("tcMsgToClient");
    case tcCancelLanding:
        return QStringLiteral("tcCancelLanding");
    case tcUpdateSaleTLF2:
        return QStringLiteral("tcUpdateSaleTLF2");
    case tcModifySaleTLF:
        return QStringLiteral("tcModifySaleTLF");
    case tcGetMyCredit:
        return QStringLiteral("tcGetMyCredit");
    case tcGetKeyparaSeljara:
        return QStringLiteral("tcGetKeyparaSeljara");
    case tcGetTLFActivePageIndex:
        return QStringLiteral("tcGetTLFActivePageIndex");
    case tcRefreshTerms:
        return QStringLiteral("tcRefreshTerms");
    case tcUpdateIntervallPrices:
        return QStringLiteral("tcUpdateIntervallPrices");
    case tcGetIntervallPrices:
        return QStringLiteral("tcGetIntervallPrices");
    case tcActivateNewLot:
        return QStringLiteral("tcActivateNewLot");
    case tcGetLotInfoList:
        return QStringLiteral("tcGetLotInfoList");
    case tcLotInfoListRefresh:
        return QStringLiteral("tcLotInfoListRefresh");
    case tcActivateNewBidRound:
        return QStringLiteral("tcActivateNewBidRound");
    case tcSETNewPrice:
        return QStringLiteral("tcSETNewPrice");
    case tcSetClientGuid:
        return QStringLiteral("tcSetClientGuid");
    case tcWONBid2:
        return QStringLiteral("tcWONBid2");
    case tcPauseResumePriceCount:
        return QStringLiteral("tcPauseResumePriceCount");
    case tcResetRound:
        return QStringLiteral("tcResetRound");
    case tcUpdateSettingsXML:
        return QStringLiteral("tcUpdateSettingsXML");
    case tcGetBiddingStates:
        return QStringLiteral("tcGetBiddingStates");
    case tcInBidmoorProgress:
        return QStringLiteral("tcInBidmoorProgress");
    case tcUpdateClientProgress:
        return QStringLiteral("tcUpdateClientProgress");
    case tcFinClientProgress:
        return QStringLiteral("tcFinClientProgress");
    case tcGetBuyerKeys:
        return QStringLiteral("tcGetBuyerKeys");
    case tcChkBuyerKey:
        return QStringLiteral("tcChkBuyerKey");
    case tcUpdateBuyerKey:
        return QStringLiteral("tcUpdateBuyerKey");
    case tcPostBuyerKey:
        return QStringLiteral("tcPostBuyerKey");
    case tcDeleteBuyerKey:
        return QStringLiteral("tcDeleteBuyerKey");
    case tcAdminUpdateBuyerKey:
        return QStringLiteral("tcAdminUpdateBuyerKey");
    case tcInternetBiddingAllowed:
        return QStringLiteral("tcInternetBiddingAllowed");
    case tcGetBuyerKeyLock:
        return QStringLiteral("tcGetBuyerKeyLock");
    case tcLockBuyerKey:
        return QStringLiteral("tcLockBuyerKey");
    case tcGetSaleListSortorder:
        return QStringLiteral("tcGetSaleListSortorder");
    case tcUpdateCreditWarning:
        return QStringLiteral("tcUpdateCreditWarning");
    case tcPartiIsChanged:
        return QStringLiteral("tcPartiIsChanged");
    default:
        return QStringLiteral("Opc2str: Unreconized packet:") + QString::number(opcode);
    }
}

namespace {
QStringList splitNumbers(const QString &list)
{
    QStringList out;
    const QStringList entries = list.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}
}

// TOUser ---------------------------------------------------------------------------------------

static_assert(recordWidth({4, shortStringWidth(51), shortStringWidth(155), 4, 1, 1, 4, 1, 8, 8, 1, 8, 4})
              == TOUser::Size);

QStringList TOUser::BuyerNumberList() const
{
    if (!BuyerNumbers.isEmpty())
        return BuyerNumbers;
    return {QString::number(UserNo)};
}

TOUser TOUser::read(RecordReader &r)
{
    TOUser u;
    u.UserNo = r.i32();
    u.Name1 = r.shortString(51);
    u.Name2 = r.shortString(155);
    u.Role = r.i32();
    u.LineActive = r.boolean();
    u.BidState = r.u8();
    u.LineNo = r.i32();
    r.skip(1);
    u.KgThisYear = r.f64();
    u.KrThisYear = r.f64();
    u.OnLine = r.boolean();
    u.LoggedIn = r.f64();
    u.Clients = r.i32();
    return u;
}

void TOUser::write(RecordWriter &w) const
{
    w.i32(UserNo);
    w.shortString(Name1, 51);
    w.shortString(Name2, 155);
    w.i32(Role);
    w.boolean(LineActive);
    w.u8(BidState);
    w.i32(LineNo);
    w.skip(1);
    w.f64(KgThisYear);
    w.f64(KrThisYear);
    w.boolean(OnLine);
    w.f64(LoggedIn);
    w.i32(Clients);
}

// TSale ----------------------------------------------------------------------------------------

static_assert(recordWidth({4, 8, 8, 1, 1}) == TSale::Size);

double TSale::SaleDateTime() const
{
    // Before 1899-12-30 the time of day counts away from zero, as in the date encoding itself.
    const double day = std::trunc(SaleDate);
    const double time = std::fabs(SaleTime - std::trunc(SaleTime));
    return day < 0 ? day - time : day + time;
}

TSale TSale::read(RecordReader &r)
{
    TSale s;
    s.SaleId = r.i32();
    s.SaleDate = r.f64();
    s.SaleTime = r.f64();
    s.MackerelSale = r.boolean();
    s.NoFees = r.boolean();
    return s;
}

void TSale::write(RecordWriter &w) const
{
    w.i32(SaleId);
    w.f64(SaleDate);
    w.f64(SaleTime);
    w.boolean(MackerelSale);
    w.boolean(NoFees);
}

// TOBuyerCredit --------------------------------------------------------------------------------

static_assert(recordWidth({4, 4, 8, 8, 8, 8, 1, shortStringWidth(250), shortStringWidth(103), 1, 1})
              == TOBuyerCredit::Size);

QStringList TOBuyerCredit::BuyerList() const
{
    if (BuyerNo >= 1)
        return {QString::number(BuyerNo)};
    return splitNumbers(BuyerNoList);
}

bool TOBuyerCredit::HasBuyer(int number) const
{
    return BuyerList().contains(QString::number(number));
}

bool TOBuyerCredit::IsLocked(const TBuyerLockList *locks) const
{
    return locks && locks->FindById(CreditId);
}

TOBuyerCredit TOBuyerCredit::read(RecordReader &r)
{
    TOBuyerCredit c;
    c.CreditId = r.i32();
    c.BuyerNo = r.i32();
    c.StartBalance = r.f64();
    c.Guarantee = r.f64();
    c.CreditValue3 = r.f64();
    c.ContainerRate = r.f64();
    c.CreditActive = r.boolean();
    c.BuyerNoList = r.shortString(250);
    c.CreditName = r.shortString(103);
    r.skip(1);
    c.CreditLimited = r.boolean();
    return c;
}

void TOBuyerCredit::write(RecordWriter &w) const
{
    w.i32(CreditId);
    w.i32(BuyerNo);
    w.f64(StartBalance);
    w.f64(Guarantee);
    w.f64(CreditValue3);
    w.f64(ContainerRate);
    w.boolean(CreditActive);
    w.shortString(BuyerNoList, 250);
    w.shortString(CreditName, 103);
    w.skip(1);
    w.boolean(CreditLimited);
}

// TDayPurchase ---------------------------------------------------------------------------------

static_assert(recordWidth({4, shortStringWidth(51), 4, 4, 8, 8, 8, 8, 8}) == TDayPurchase::Size);

TDayPurchase TDayPurchase::read(RecordReader &r)
{
    TDayPurchase p;
    p.BuyerNo = r.i32();
    p.BuyerName = r.shortString(51);
    p.SaleId = r.i32();
    p.SaleKind = r.i32();
    p.Kg = r.f64();
    p.Amount = r.f64();
    p.ContainerCost = r.f64();
    p.OwnVesselAmount = r.f64();
    p.OwnVesselKg = r.f64();
    return p;
}

void TDayPurchase::write(RecordWriter &w) const
{
    w.i32(BuyerNo);
    w.shortString(BuyerName, 51);
    w.i32(SaleId);
    w.i32(SaleKind);
    w.f64(Kg);
    w.f64(Amount);
    w.f64(ContainerCost);
    w.f64(OwnVesselAmount);
    w.f64(OwnVesselKg);
}

// TKeypariNrSkipaNr ----------------------------------------------------------------------------

static_assert(recordWidth({4, shortStringWidth(200)}) == TKeypariNrSkipaNr::Size);

TKeypariNrSkipaNr TKeypariNrSkipaNr::read(RecordReader &r)
{
    TKeypariNrSkipaNr k;
    k.KeypariNr = r.i32();
    k.SkipaNr = r.shortString(200);
    return k;
}

void TKeypariNrSkipaNr::write(RecordWriter &w) const
{
    w.i32(KeypariNr);
    w.shortString(SkipaNr, 200);
}
