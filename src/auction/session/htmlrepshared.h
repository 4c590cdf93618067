#pragma once
// What the HTML report pages share: the page template with its "<#tag>" tags, the footer, the
// style sheet of the grouped pages, and the number texts of the report cells.
#include "shared/Pelmor_datetime.h"

#include <QString>
#include <functional>

// The report template (title, style, the tags pageHeader, pageTitle, details and pageFooter),
// each line ending in CR LF and followed by extraEmptyLines empty lines; every "<#name>" tag is
// replaced by what tag gives for its name (empty for a name it does not know).
QString RenderReportTemplate(int extraEmptyLines, const std::function<QString(const QString &)> &tag);

// The "pageFooter" tag: the time of the page and the link to the market's web site.
QString ReportPageFooter(TDateTime now);

// The style sheet of the pages of purchases grouped by sale place (one line).
QString HtmlReportStyle();

// The number texts of the report cells (screen format): "#,###" (zero gives the empty text),
// "#,###0" (zero gives "0") and "#,###0.00". The rounded forms take the value to whole cents first,
// as amounts are.
QString NumThousands(double value);
QString NumThousands0(double value);
QString NumPrice(double value);
QString RoundedThousands(double value);
QString RoundedThousands0(double value);
QString RoundedPrice(double value);
