/*
 * Writes a flat OpenDocument text file, a single XML document, with one full-page PNG picture per
 * page. The caller gives page images by index. Each image is encoded into an image frame the size
 * of the sheet, anchored to its own paragraph, on a page layout with no margins. The output goes
 * through a safefile::Writer. It is cancelled when a page image fails and finished only when the
 * XML stream had no error.
 */
#include "fodtwriter.h"

#include "shared/safefile.h"

#include <QBuffer>
#include <QXmlStreamWriter>

namespace {

// These are the OpenDocument and XLink namespace URIs that the writer declares under their usual
// prefixes.
const QString Office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString Style = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString Text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString Draw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString Fo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString Svg = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");
const QString XLink = QStringLiteral("http://www.w3.org/1999/xlink");

void paragraphStyle(QXmlStreamWriter &xml, const QString &name, bool pageBreak)
{
    // The paragraph only anchors its page's picture: no spacing and the smallest type, so it never
    // pushes anything onto a page of its own.
    xml.writeStartElement(Style, QStringLiteral("style"));
    xml.writeAttribute(Style, QStringLiteral("name"), name);
    xml.writeAttribute(Style, QStringLiteral("family"), QStringLiteral("paragraph"));
    xml.writeStartElement(Style, QStringLiteral("paragraph-properties"));
    xml.writeAttribute(Fo, QStringLiteral("margin-top"), QStringLiteral("0cm"));
    xml.writeAttribute(Fo, QStringLiteral("margin-bottom"), QStringLiteral("0cm"));
    xml.writeAttribute(Fo, QStringLiteral("line-height"), QStringLiteral("100%"));
    // Only the style for the second and later pages breaks before, so each picture starts a page
    // of its own.
    if (pageBreak)
        xml.writeAttribute(Fo, QStringLiteral("break-before"), QStringLiteral("page"));
    xml.writeEndElement();
    xml.writeStartElement(Style, QStringLiteral("text-properties"));
    xml.writeAttribute(Fo, QStringLiteral("font-size"), QStringLiteral("1pt"));
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

bool WriteFlatOdt(const QString &path, int pageCount, const std::function<QImage(int page)> &page,
                  QPageLayout::Orientation orientation, QString *error)
{
    const bool landscape = orientation == QPageLayout::Landscape;
    // The sizes are A4, 21 by 29.7 cm, with the two sides swapped for landscape.
    const QString width = landscape ? QStringLiteral("29.7cm") : QStringLiteral("21cm");
    const QString height = landscape ? QStringLiteral("21cm") : QStringLiteral("29.7cm");

    // The writer must be opened before its device is used. A failure to open returns with the
    // reason, and nothing is written.
    safefile::Writer file(path);
    QString why;
    if (!file.open(&why)) {
        if (error)
            *error = QString::fromUtf8("Ikki ber til at skriva %1: %2").arg(path, why);
        return false;
    }
    QXmlStreamWriter xml(file.device());
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeNamespace(Office, QStringLiteral("office"));
    xml.writeNamespace(Style, QStringLiteral("style"));
    xml.writeNamespace(Text, QStringLiteral("text"));
    xml.writeNamespace(Draw, QStringLiteral("draw"));
    xml.writeNamespace(Fo, QStringLiteral("fo"));
    xml.writeNamespace(Svg, QStringLiteral("svg"));
    xml.writeNamespace(XLink, QStringLiteral("xlink"));
    xml.writeStartElement(Office, QStringLiteral("document"));
    xml.writeAttribute(Office, QStringLiteral("version"), QStringLiteral("1.2"));
    xml.writeAttribute(Office, QStringLiteral("mimetype"), QStringLiteral("application/vnd.oasis.opendocument.text"));

    xml.writeStartElement(Office, QStringLiteral("automatic-styles"));
    xml.writeStartElement(Style, QStringLiteral("page-layout"));
    xml.writeAttribute(Style, QStringLiteral("name"), QStringLiteral("pmA4"));
    xml.writeStartElement(Style, QStringLiteral("page-layout-properties"));
    xml.writeAttribute(Fo, QStringLiteral("page-width"), width);
    xml.writeAttribute(Fo, QStringLiteral("page-height"), height);
    xml.writeAttribute(Style, QStringLiteral("print-orientation"),
                       landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    // All four margins are zero, so a picture placed at 0,0 with the sheet's size covers the whole
    // page.
    for (const char *side : {"margin-top", "margin-bottom", "margin-left", "margin-right"})
        xml.writeAttribute(Fo, QString::fromLatin1(side), QStringLiteral("0cm"));
    xml.writeEndElement();
    xml.writeEndElement();
    paragraphStyle(xml, QStringLiteral("PFirst"), false);
    paragraphStyle(xml, QStringLiteral("PNext"), true);
    xml.writeStartElement(Style, QStringLiteral("style"));
    xml.writeAttribute(Style, QStringLiteral("name"), QStringLiteral("frPage"));
    xml.writeAttribute(Style, QStringLiteral("family"), QStringLiteral("graphic"));
    xml.writeStartElement(Style, QStringLiteral("graphic-properties"));
    // The frame runs through the text in the foreground and is placed from the page's top left,
    // not from the paragraph. This keeps the tiny anchor paragraph from shifting the picture.
    xml.writeAttribute(Style, QStringLiteral("wrap"), QStringLiteral("run-through"));
    xml.writeAttribute(Style, QStringLiteral("run-through"), QStringLiteral("foreground"));
    xml.writeAttribute(Style, QStringLiteral("vertical-pos"), QStringLiteral("top"));
    xml.writeAttribute(Style, QStringLiteral("vertical-rel"), QStringLiteral("page"));
    xml.writeAttribute(Style, QStringLiteral("horizontal-pos"), QStringLiteral("left"));
    xml.writeAttribute(Style, QStringLiteral("horizontal-rel"), QStringLiteral("page"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement(); // automatic-styles

    xml.writeStartElement(Office, QStringLiteral("master-styles"));
    xml.writeStartElement(Style, QStringLiteral("master-page"));
    xml.writeAttribute(Style, QStringLiteral("name"), QStringLiteral("Standard"));
    xml.writeAttribute(Style, QStringLiteral("page-layout-name"), QStringLiteral("pmA4"));
    xml.writeEndElement();
    xml.writeEndElement();

    xml.writeStartElement(Office, QStringLiteral("body"));
    xml.writeStartElement(Office, QStringLiteral("text"));
    // A page count of zero or less still gives a whole document with an empty body.
    for (int n = 0; n < pageCount; ++n) {
        QByteArray png;
        {
            // The buffer lives only in this block. The encoded bytes stay in png after it closes.
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // An image that cannot be saved as PNG, such as an empty one, cancels the file and
            // reports its 1-based page number.
            if (!page(n).save(&buffer, "PNG")) {
                if (error)
                    *error = QString::fromUtf8("Myndin av síðu %1 kundi ikki gerast").arg(n + 1);
                file.cancel();
                return false;
            }
        }
        xml.writeStartElement(Text, QStringLiteral("p"));
        // The first page uses the style without a page break, so the document does not begin with
        // an empty page.
        xml.writeAttribute(Text, QStringLiteral("style-name"), n == 0 ? QStringLiteral("PFirst") : QStringLiteral("PNext"));
        xml.writeStartElement(Draw, QStringLiteral("frame"));
        xml.writeAttribute(Draw, QStringLiteral("style-name"), QStringLiteral("frPage"));
        xml.writeAttribute(Draw, QStringLiteral("name"), QStringLiteral("Page %1").arg(n + 1));
        xml.writeAttribute(Text, QStringLiteral("anchor-type"), QStringLiteral("paragraph"));
        xml.writeAttribute(Svg, QStringLiteral("x"), QStringLiteral("0cm"));
        xml.writeAttribute(Svg, QStringLiteral("y"), QStringLiteral("0cm"));
        xml.writeAttribute(Svg, QStringLiteral("width"), width);
        xml.writeAttribute(Svg, QStringLiteral("height"), height);
        // Each frame gets its page index as z-index, so every frame has its own stacking order.
        xml.writeAttribute(Draw, QStringLiteral("z-index"), QString::number(n));
        xml.writeStartElement(Draw, QStringLiteral("image"));
        xml.writeStartElement(Office, QStringLiteral("binary-data"));
        // The PNG is embedded as base64 text inside the image, so the file needs no separate
        // picture parts.
        xml.writeCharacters(QString::fromLatin1(png.toBase64()));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement(); // text
    xml.writeEndElement(); // body
    xml.writeEndElement(); // document
    xml.writeEndDocument();
    // The stream stops at a write that failed, whose reason the device keeps; the file is finished
    // only when the stream is whole.
    if (xml.hasError()) {
        // If the device gives no reason, a general text takes its place, so the message never ends
        // in an empty reason.
        why = file.device()->errorString();
        if (why.isEmpty())
            why = QString::fromUtf8("skjalið kundi ikki skrivast");
    }
    // A stream error skips the finish call, and the reason found above is reported.
    if (xml.hasError() || !file.finish(&why)) {
        if (error)
            *error = QString::fromUtf8("Ikki ber til at skriva %1: %2").arg(path, why);
        return false;
    }
    return true;
}
