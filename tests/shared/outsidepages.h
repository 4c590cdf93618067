#pragma once
// Real long pages from outside, as a market writes its terms: the tests and the page benchmark
// share them. Each is built to the size asked for, from sentences, headings, lists and tables of
// the kinds such pages hold, so that its structure grows with its size as a real one's does.
#include <QString>
#include <QStringList>

namespace outsidepages {

// A sentence of legal text, the n-th of a page: words of every length, numbers, a reference.
inline QString legalSentence(int n)
{
    static const QStringList sentences = {
        QString::fromUtf8("Keyparin ber ábyrgdina av fiskinum frá tí, at hamarin er fallin, og skal taka hann við "
                          "á kei innan tvær klokkutímar, um ikki annað er avtalað við marknaðin"),
        QString::fromUtf8("Gjaldið fyri keyptan fisk fellur til gjaldingar fjúrtan dagar eftir uppboðsdagin, og "
                          "rentur verða roknaðar frá gjalddegnum eftir galdandi rentulógini"),
        QString::fromUtf8("Marknaðurin kann seta eitt keyparamark, og keypari, sum fer upp um markið, kann verða "
                          "útilokaður frá uppboðnum, inntil skuldin er goldin"),
        QString::fromUtf8("Klagur um vekt, dygd ella flokking skulu vera marknaðinum í hendi áðrenn fiskurin fer "
                          "úr húsinum; seinni klagur verða ikki viðgjørdar"),
        QString::fromUtf8("Allar upphæddir eru í donskum krónum og uttan meirvirðisgjald, sum verður lagt afturat "
                          "eftir reglunum í lóg um meirvirðisgjald"),
        QString::fromUtf8("Hesar treytir eru galdandi saman við reglugerðini fyri uppboðssølu av fiski, og ósemja "
                          "verður løgd fyri rættin í Føroyum"),
    };
    return sentences.at(n % sentences.size()) + QStringLiteral(" (§ %1, stk. %2).").arg(n / 7 + 1).arg(n % 3 + 1);
}

// A paragraph of four sentences.
inline QString legalParagraph(int n)
{
    return legalSentence(4 * n) + u' ' + legalSentence(4 * n + 1) + u' ' + legalSentence(4 * n + 2) + u' '
           + legalSentence(4 * n + 3);
}

// The market's fees as a table of three columns.
inline QString feeTable(int rows)
{
    QString table = QString::fromUtf8("<table class=\"fee\" border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">"
                                      "<tr><th>Gjald</th><th>Grundarlag</th><th>Upphædd</th></tr>\n");
    for (int r = 0; r < rows; ++r)
        table += QString::fromUtf8("<tr><td>Uppboðsgjald, bólkur %1</td><td>Virði av seldum fiski</td>"
                                   "<td align=\"right\">%2,%3 %</td></tr>\n")
                     .arg(r + 1)
                     .arg(r % 3 + 1)
                     .arg(r % 10);
    return table + QStringLiteral("</table>\n");
}

// Legal terms of about the size asked for, in characters: a style sheet of five lines, numbered
// headings, paragraphs, and a fee table; with `structured`, also lists and a table in each
// chapter, as a long body of terms has.
inline QString legalTerms(qsizetype size, bool structured)
{
    QString page = QString::fromUtf8(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<html><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"><title>Treytir</title>\n"
        "<style type=\"text/css\">\n"
        "body { font-family: Arial, Helvetica, sans-serif; font-size: 10pt }\n"
        "h1 { font-size: 16pt; color: #1f4e79 }\n"
        "h2 { font-size: 12pt; margin-top: 14px }\n"
        "p { margin: 4px 0 8px 0; text-align: justify }\n"
        ".fee td, .fee th { padding: 3px 6px }\n"
        "</style></head>\n<body>\n<h1>Treytir fyri keyp á fiskamarknaðinum</h1>\n");
    page += feeTable(12);
    int chapter = 0, paragraph = 0;
    while (page.size() < size) {
        ++chapter;
        page += QString::fromUtf8("<h2>%1. kapittul</h2>\n").arg(chapter);
        for (int i = 0; i < 6 && page.size() < size; ++i)
            page += QStringLiteral("<p>") + legalParagraph(paragraph++) + QStringLiteral("</p>\n");
        if (structured) {
            page += QStringLiteral("<ol>");
            for (int i = 0; i < 4; ++i)
                page += QStringLiteral("<li>") + legalSentence(paragraph + i) + QStringLiteral("</li>");
            page += QStringLiteral("</ol>\n<ul><li>") + legalSentence(paragraph) + QStringLiteral("<li>")
                    + legalSentence(paragraph + 5) + QStringLiteral("</ul>\n");
            if (chapter % 4 == 0)
                page += feeTable(6);
        }
    }
    return page + QStringLiteral("</body></html>\n");
}

// A page as a word processor saves it: a sheet of the processor's own classes and at-rules, a
// section around the text, every paragraph with a class and a style, its runs in spans with a
// language and a font.
inline QString wordProcessorPage(qsizetype size)
{
    QString page = QString::fromUtf8(
        "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\">\n<head>\n"
        "<meta http-equiv=Content-Type content=\"text/html; charset=utf-8\">\n"
        "<meta name=Generator content=\"Word processor\">\n<style>\n<!--\n"
        " /* Font Definitions */\n"
        " @font-face\n\t{font-family:\"Cambria Math\";\n\tpanose-1:2 4 5 3 5 4 6 3 2 4;}\n"
        "@font-face\n\t{font-family:Calibri;\n\tpanose-1:2 15 5 2 2 2 4 3 2 4;}\n"
        " /* Style Definitions */\n"
        " p.MsoNormal, li.MsoNormal, div.MsoNormal\n\t{margin-top:0cm;\n\tmargin-right:0cm;\n\tmargin-bottom:8.0pt;\n"
        "\tmargin-left:0cm;\n\tline-height:107%;\n\tfont-size:11.0pt;\n\tfont-family:\"Calibri\",sans-serif;}\n"
        "h1\n\t{margin-top:12.0pt;\n\tmargin-bottom:0cm;\n\tfont-size:16.0pt;\n\tfont-family:\"Calibri Light\",sans-serif;\n"
        "\tcolor:#2F5496;\n\tfont-weight:normal;}\n"
        "p.MsoListParagraph\n\t{margin-left:36.0pt;\n\tfont-size:11.0pt;}\n"
        ".MsoChpDefault\n\t{font-family:\"Calibri\",sans-serif;}\n"
        "@page WordSection1\n\t{size:595.3pt 841.9pt;\n\tmargin:70.85pt 70.85pt 70.85pt 70.85pt;}\n"
        "div.WordSection1\n\t{page:WordSection1;}\n-->\n</style>\n</head>\n"
        "<body lang=FO style='word-wrap:break-word'>\n<div class=WordSection1>\n");
    int n = 0;
    while (page.size() < size) {
        if (n % 12 == 0)
            page += QString::fromUtf8("<h1><span lang=FO>%1. Treytir fyri keyp</span></h1>\n").arg(n / 12 + 1);
        if (n % 12 == 6)
            page += QString::fromUtf8("<p class=MsoListParagraph style='text-indent:-18.0pt'><span lang=FO "
                                      "style='font-family:Symbol'>·<span style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;"
                                      "&nbsp; </span></span><span lang=FO>%1</span></p>\n")
                        .arg(legalSentence(n));
        page += QString::fromUtf8("<p class=MsoNormal style='text-align:justify'><span lang=FO style='font-size:10.0pt;"
                                  "line-height:107%'>%1 </span><b><span lang=FO style='font-size:10.0pt;line-height:107%'>"
                                  "%2</span></b><span lang=FO style='font-size:10.0pt;line-height:107%'> %3</span></p>\n")
                    .arg(legalSentence(3 * n), legalSentence(3 * n + 1), legalSentence(3 * n + 2));
        ++n;
    }
    return page + QStringLiteral("<p class=MsoNormal><o:p>&nbsp;</o:p></p>\n</div>\n</body>\n</html>\n");
}

} // namespace outsidepages
