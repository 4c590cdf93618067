/*
 * Applies the server's purchase and landing updates to the sale data and describes them for the
 * notice line, the views and the buyer bookkeeping. Each Apply function bumps data.Revision first,
 * then reads the record at the start of the payload and checks its figures; in UpdateMode::Apply
 * it changes the lists, otherwise it only describes a change the lists hold already. The result
 * tells the caller what to do next: the notice text and event, the lines or partis to redraw, the
 * buyers to recalculate and credit-check, whether to refresh the viewer's bought or sold lists,
 * and whether anything changed.
 */
#include "saleupdates.h"

#include "shared/Pelmor_conversions.h"

#include <QStringList>
#include <cmath>

QString PurchaseQtyText(double qty)
{
    // "#" digits only: a quantity that rounds to 0 shows no digit at all.
    const QString digits = std::llround(qty) == 0 ? QString() : FormatNumber(0, qty);
    return digits + QStringLiteral(" kg");
}

QString PurchasePriceText(double price) { return FormatNumber(2, price) + QStringLiteral(" kr"); }

namespace {

// Guests count as buyers for the telephone mark; ApplyFloorPurchase marks the Buyer role only.
bool isBuyerSide(UserRole role) { return role == UserRole::Guest || role == UserRole::Buyer; }

// The "*" of a telephone purchase: the viewer is one of the buyers, or the landing's seller.
void markTelephone(SaleUpdateResult &out, const PurchaseViewer &viewer, const TTLFLanding *landing,
                   std::initializer_list<qint32> buyers)
{
    // Any listed buyer matching the viewer marks the purchase and asks for the bought list; a
    // seller is marked only when the landing is known and is theirs.
    if (isBuyerSide(viewer.role)) {
        for (qint32 b : buyers)
            if (b == viewer.userNo)
                out.marked = out.refreshBought = true;
    } else if (viewer.role == UserRole::Seller && landing && landing->SellerNo() == viewer.userNo) {
        out.marked = out.refreshSold = true;
    }
}

QString telephoneHead(const SaleUpdateResult &out, const TTLFSaleLine &line)
{
    // The "*" comes from out.marked, so markTelephone must run before this head is built.
    return (out.marked ? QStringLiteral("*") : QString()) + line.FishName() + QStringLiteral(" (")
        + (line.Landing() ? line.Landing()->Caption() : QString()) + QStringLiteral("): ");
}

QString figures(const QString &name, double qty, double price)
{
    return name + QLatin1Char(' ') + PurchaseQtyText(qty) + QStringLiteral(" á ") + PurchasePriceText(price);
}

// The record at the start of the payload as the server sent it, figures that are no number
// included, so that the log can say what was refused and why; none when the payload is short.
template <class Rec>
std::optional<Rec> recordAsSent(const QByteArray &payload)
{
    // Only the first Rec::Size bytes are read; any further bytes are left unread.
    if (payload.size() < Rec::Size)
        return std::nullopt;
    RecordReader reader(payload.constData(), Rec::Size);
    return Rec::read(reader);
}

// Fifteen significant digits, so a refusal shows the figure as sent, NaN and huge values included.
QString figureText(double v) { return QString::number(v, 'g', 15); }

} // namespace

SaleUpdateResult ApplyTelephonePurchase(SaleData &data, const TQlxHeader &header, const QByteArray &payload,
                                        const PurchaseViewer &viewer, UpdateMode mode,
                                        const std::optional<TTLFPurchaseUpdate> &earlier)
{
    SaleUpdateResult out;
    // The revision rises for every update, including one then ignored or refused.
    ++data.Revision;
    if (!data.TLFLandings)
        return out;
    const auto record = recordAsSent<TTLFPurchaseUpdate>(payload);
    if (!record) {
        qWarning("Telephone purchase: payload of %lld bytes holds no whole record of %d bytes; ignored",
                 qint64(payload.size()), TTLFPurchaseUpdate::Size);
        return out;
    }
    const TTLFPurchaseUpdate &r = *record;
    // A record whose quantity, price or base price SaneSaleFigure rejects is refused whole and
    // nothing changes.
    if (!SaneSaleFigure(r.Qty) || !SaneSaleFigure(r.Price) || !SaneSaleFigure(r.BasePrice)) {
        out.refused = QStringLiteral("Telephone purchase %1 (action %2) on sale line %3: %4 kg at %5 kr (base price "
                                     "%6) is no figure of a sale; not shown")
                          .arg(r.Id)
                          .arg(header.N1)
                          .arg(r.LineId)
                          .arg(figureText(r.Qty), figureText(r.Price), figureText(r.BasePrice));
        return out;
    }
    const bool apply = mode == UpdateMode::Apply;
    TTLFLandingList &landings = *data.TLFLandings;
    // header.N1 is the action: 1 adds a purchase, 2 changes one, 0 deletes one.
    switch (header.N1) {
    case 1: {
        TTLFSaleLine *line = landings.FindLine(r.LineId);
        // An unknown line, or a purchase the list does not take, gives an empty result with no
        // notice.
        if (!line)
            break;
        if (apply && !landings.AddPurchase(TTLFPurchase::FromUpdate(r)))
            break;
        markTelephone(out, viewer, line->Landing(), {r.BuyerNo});
        out.notice = PurchaseNotice{telephoneHead(out, *line) + figures(r.BuyerName, r.Qty, r.Price)
                                        + QLatin1Char(' ') + r.Note,
                                    PurchaseNew};
        out.lineIds = {line->Id()};
        out.recalcs = {{r.BuyerNo, r.BuyerName}};
        out.creditChecks = {r.BuyerNo};
        out.changed = apply;
        break;
    }
    case 2: {
        TTLFPurchase *purchase = landings.FindPurchase(r.Id);
        if (!purchase)
            break;
        const TTLFSaleLine &line = *purchase->Line();
        // Described only, the lists hold the change already: the old figures are those of an
        // earlier update of this purchase when one is known, else the ones the lists hold.
        qint32 oldBuyer = purchase->BuyerNo();
        QString oldName = purchase->BuyerName();
        QString oldFigures = figures(oldName, purchase->Qty(), purchase->Price());
        // When describing, the lists already show the new buyer, so the old buyer and figures come
        // from the earlier update when one is given.
        if (!apply && earlier) {
            oldBuyer = earlier->BuyerNo;
            oldName = earlier->BuyerName;
            oldFigures = figures(oldName, earlier->Qty, earlier->Price);
        }
        if (apply)
            purchase->TakeChange(r);
        // Old and new buyer are both checked for the mark and both recalculated and
        // credit-checked, since the purchase moves between them.
        markTelephone(out, viewer, line.Landing(), {r.BuyerNo, oldBuyer});
        out.notice = PurchaseNotice{telephoneHead(out, line) + oldFigures + QStringLiteral(" --> ")
                                        + figures(r.BuyerName, r.Qty, r.Price) + QLatin1Char(' ') + r.Note,
                                    PurchaseChanged};
        out.lineIds = {line.Id()};
        out.recalcs = {{oldBuyer, oldName}, {r.BuyerNo, r.BuyerName}};
        out.creditChecks = {oldBuyer, r.BuyerNo};
        out.changed = apply;
        break;
    }
    case 0: {
        TTLFPurchase *purchase = landings.FindPurchase(r.Id);
        // Described only, the purchase is gone from the lists already: its line tells the species.
        const TTLFSaleLine *line = purchase ? purchase->Line() : apply ? nullptr : landings.FindLine(r.LineId);
        if (!line)
            break;
        markTelephone(out, viewer, line->Landing(), {r.BuyerNo});
        out.notice = PurchaseNotice{telephoneHead(out, *line) + figures(r.BuyerName, r.Qty, r.Price),
                                    PurchaseDeleted};
        out.lineIds = {line->Id()};
        out.recalcs = {{r.BuyerNo, r.BuyerName}};
        // Notice and result are built from the purchase's line before the purchase is removed; a
        // deletion asks for no credit check.
        if (apply) {
            landings.RemovePurchase(purchase);
            out.changed = true;
        }
        break;
    }
    default:
        qWarning("Telephone purchase: unknown action %d; ignored", int(header.N1));
        break;
    }
    return out;
}

namespace {

void addOnce(QList<qint32> &list, qint32 v)
{
    if (!list.contains(v))
        list.append(v);
}
void addOnce(QStringList &list, const QString &v)
{
    if (!list.contains(v))
        list.append(v);
}

} // namespace

SaleUpdateResult ApplyFloorPurchase(SaleData &data, const TQlxHeader &header, const QByteArray &payload,
                                    const PurchaseViewer &viewer, UpdateMode mode)
{
    SaleUpdateResult out;
    ++data.Revision;
    if (!data.GOLVLines)
        return out;
    const auto head = recordAsSent<TFloorPurchaseHead>(payload);
    // A head whose price SaneSaleFigure rejects refuses the update before AssignFloorBuyer runs,
    // so nothing changes.
    if (head && !SaneSaleFigure(head->Price)) {
        out.refused = QStringLiteral("Floor purchase of the partis \"%1\": a price of %2 kr is no figure of a sale; "
                                     "not shown")
                          .arg(TFloorPurchaseHead::partiList(payload).trimmed(), figureText(head->Price));
        return out;
    }
    const bool apply = mode == UpdateMode::Apply;
    // In Apply mode AssignFloorBuyer runs before the head is tested for presence and supplies the
    // recalculations.
    if (apply)
        out.recalcs = data.AssignFloorBuyer(header, payload);
    if (!head) {
        if (!apply)
            qWarning("Floor purchase: payload of %lld bytes is shorter than its head; ignored", qint64(payload.size()));
        return out; // logged by AssignFloorBuyer
    }
    const TFloorPurchaseHead &h = *head;

    QList<qint32> buyers, sellers;
    QStringList species, places, lineNos;
    double qtySum = 0;
    if (h.BuyerNo > 0)
        buyers.append(h.BuyerNo);
    // header.Count is the event; in Apply mode a new purchase becomes a change once any of its
    // lines held a buyer.
    int event = header.Count;
    // The buyer name is cut to 100 characters for the lines and the notice.
    const QString name = h.BuyerName.left(100);
    for (const QString &entry : SplitCommaText(TFloorPurchaseHead::partiList(payload).trimmed())) {
        int partiId = 0;
        // Entries that are not integers, or match no floor line, are skipped; the first line with
        // a matching PartiId is used.
        if (!TryStrToInt(entry, partiId))
            continue;
        TSaleLineGOLV *line = nullptr;
        for (int i = 0; i < data.GOLVLines->Count() && !line; ++i)
            if (data.GOLVLines->Items(i).PartiId == partiId)
                line = &data.GOLVLines->Items(i);
        if (!line)
            continue;
        // Described only, the lines hold this buyer already: what they held before is not known.
        if (apply) {
            if (line->BuyerNo > 0 && event == PurchaseNew)
                event = PurchaseChanged;
            // Earlier buyers of the line and its sub-lines join the buyer list, so they are marked
            // and credit-checked along with the new one.
            if (line->BuyerNo > 0)
                addOnce(buyers, line->BuyerNo);
            line->BuyerNo = h.BuyerNo;
            line->BuyerName = name;
            line->Price = h.Price;
        }
        addOnce(species, line->FishName);
        if (!line->PlaceName.trimmed().isEmpty())
            addOnce(places, line->PlaceName);
        addOnce(sellers, line->SellerNo);
        for (TSaleLineGOLV &sub : line->SubLines) {
            if (apply) {
                if (sub.BuyerNo > 0)
                    addOnce(buyers, sub.BuyerNo);
                sub.BuyerNo = h.BuyerNo;
                sub.BuyerName = name;
                sub.Price = h.Price;
            }
            addOnce(sellers, sub.SellerNo);
            if (!sub.PlaceName.trimmed().isEmpty())
                addOnce(places, sub.PlaceName);
        }
        // Line numbers and quantities come from the line alone, sub-line quantities not added;
        // e.g. partis with line numbers 3 and 4 and 100 and 250 kg give "3,4" and 350 kg.
        lineNos.append(QString::number(line->PartiLineNo));
        qtySum += line->Qty;
        out.partiIds.append(partiId);
        out.changed = apply;
    }
    // When describing, only the new buyer is recalculated, the earlier ones being unknown.
    if (!apply && h.BuyerNo > 0)
        out.recalcs.append({h.BuyerNo, name});

    // Only the Buyer role, not guests, is marked as a buyer, and a buyer mark is tested before a
    // seller mark.
    if (viewer.role == UserRole::Buyer && buyers.contains(viewer.userNo))
        out.marked = out.refreshBought = true;
    else if (viewer.role == UserRole::Seller && sellers.contains(viewer.userNo))
        out.marked = out.refreshSold = true;

    const QString marker = out.marked ? QStringLiteral("*") : QString();
    const QString head3 = marker + species.join(QLatin1Char(',')) + QStringLiteral(" (")
        + places.join(QLatin1Char(',')) + QStringLiteral("): ");
    const QString numbers = lineNos.join(QLatin1Char(','));
    QString text;
    // Any event other than new or changed is told as a buyer removed from the lines.
    if (event == PurchaseNew || event == PurchaseChanged) {
        text = head3 + name + QStringLiteral(" keypti linju: ") + numbers + QStringLiteral(" (")
            + FormatNumber(0, qtySum) + QStringLiteral(" kg) fyri: ") + FormatNumber(2, h.Price)
            + QStringLiteral(" kr.");
        if (event == PurchaseChanged)
            text += QStringLiteral(" (broyting)");
        out.creditChecks = buyers;
    } else {
        text = head3 + QStringLiteral("Keypari á linju: ") + numbers + QStringLiteral(" bleiv strikaður!");
    }
    out.notice = PurchaseNotice{text, event};
    return out;
}

SaleUpdateResult ApplyTelephoneRecordUpdate(SaleData &data, const TQlxHeader &header, const QByteArray &payload)
{
    SaleUpdateResult out;
    ++data.Revision;
    if (!data.TLFLandings)
        return out;
    // ApplyModifySaleTLF does the record update; its result becomes changed.
    out.changed = ApplyModifySaleTLF(*data.TLFLandings, header, payload);
    return out;
}

SaleUpdateResult ApplyLandingCancel(SaleData &data, const TQlxHeader &header)
{
    SaleUpdateResult out;
    ++data.Revision;
    if (!data.TLFLandings)
        return out;
    // header.Count 1 cancels the landing and 0 restores it, anything above 1 is refused; header.N1
    // names the landing.
    if (header.Count > 1) {
        qWarning("Landing cancel: unknown action %d; ignored", int(header.Count));
        return out;
    }
    TTLFLanding *landing = data.TLFLandings->FindLanding(header.N1);
    if (!landing) {
        qWarning("Landing cancel: no landing %d; ignored", int(header.N1));
        return out;
    }
    const bool cancel = header.Count == 1;
    out.landingId = landing->Id();
    // A landing already in the asked state changes nothing, though landingId is set.
    if (landing->Cancelled() == cancel)
        return out;
    // Only the flag changes; the rest of the image, unread bytes included, stays as received.
    QByteArray image = landing->Image();
    // The flag is written at offset 84 and the image parsed anew; when parsing gives nothing the
    // landing stays as it was.
    image[84] = cancel ? 1 : 0;
    const auto parsed = TLandingImage::parse(image);
    if (!parsed)
        return out;
    data.TLFLandings->ReplaceLanding(landing, *parsed);
    // The landing's purchases leave or rejoin the buyers' day, which counts every line of a valid
    // landing, main species or not: each buyer of any of its lines is recalculated, once.
    QList<qint32> buyers;
    for (const auto &line : landing->Lines()) {
        // Every line's id is returned for redrawing.
        out.lineIds.append(line->Id());
        for (const auto &purchase : line->Purchases()) {
            if (buyers.contains(purchase->BuyerNo()))
                continue;
            buyers.append(purchase->BuyerNo());
            out.recalcs.append({purchase->BuyerNo(), purchase->BuyerName()});
        }
    }
    out.changed = true;
    return out;
}
