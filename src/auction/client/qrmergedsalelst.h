#pragma once
// The printed merged sale list: A4 portrait, 10 mm margins, Arial 10. Block headers each on a new
// page, the species of each block with their telephone and floor lots, every line with its
// sample details or floor sub-lines; "Síða n av m" in the footer of every page.
//
// The bands are made from the merged list in one pass (a pure function), so the page count is
// known before anything is drawn; the form then keeps the laid-out pages, which hold no reference
// to the sale data, and only the outdated flag decides whether they may still be printed.
#include "auction/session/mergedsalelist.h"
#include "platform/ui/reportengine.h"
#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_screenformat.h"

#include <QString>
#include <memory>

class QWidget;

namespace report {
class ReportPreview;
}

// The band heights of the form, in its pixels.
struct SaleListBandHeights
{
    static constexpr qreal PageHeader = 44;
    static constexpr qreal BlockHeader = 30;
    static constexpr qreal SpeciesHeader = 28;
    static constexpr qreal SaleKindHeader = 22;
    static constexpr qreal TelephoneLine = 84;
    static constexpr qreal FloorLine = 32;
    static constexpr qreal LineDetail = 16;
    static constexpr qreal PageFooter = 18;
};

// The report of the merged list (already sorted): blocks of kind 0, then 1, then 2, the last
// under the name "Ógilda". saleDetails is the caption under the title; printed is the time the
// footer shows.
report::Report BuildMergedSaleListReport(const TMergedSaleList &list, const QString &saleDetails,
                                         TDateTime printed, const ScreenFormat &format = ScreenFormat::faroese());

class TqrMergedSaleLst
{
public:
    TqrMergedSaleLst(const TMergedSaleList &list, const QString &saleDetails, TDateTime printed,
                     const ScreenFormat &format = ScreenFormat::faroese());

    // The form of the day's current lists: a new merged list, sorted, under the sale's caption.
    static std::unique_ptr<TqrMergedSaleLst> FromSaleData(const SaleData &data, TDateTime printed,
                                                          const ScreenFormat &format = ScreenFormat::faroese());

    // Set when a new telephone list arrives while the form exists: the pages no longer show the
    // list, so they may not be printed.
    void SetOutdated(bool outdated) { *m_outdated = outdated; }
    bool Outdated() const { return *m_outdated; }
    int PageCount() const { return m_pages.pageCount(); }
    const report::LaidOutReport &Pages() const { return m_pages; }

    // Before every print or save: with Outdated set, the message saying why and false.
    bool MayPrint() const;
    // The preview window over the pages (not shown); printing from it asks MayPrint.
    report::ReportPreview *CreatePreview(QWidget *parent = nullptr) const;

private:
    report::LaidOutReport m_pages;
    // Shared with the previews, which may outlive the form.
    std::shared_ptr<bool> m_outdated = std::make_shared<bool>(false);
};
