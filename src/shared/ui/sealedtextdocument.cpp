#include "sealedtextdocument.h"
#include "pagereader.h"
#include "pageshape.h"

#include <QFile>
#include <QImage>
#include <QTextEdit>
#include <QUrl>

namespace {

// What a refused picture becomes: it takes no room unless the page gives it a size, and the text
// around it lays out as written.
const QImage &emptyPicture()
{
    static const QImage picture = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    return picture;
}

// The resource path of an own resource ("qrc:/x" and ":/x" both name ":/x").
QString ownResourcePath(const QUrl &name)
{
    if (name.scheme().compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0 && name.host().isEmpty())
        return QLatin1Char(':') + name.path();
    // ":/x" is no valid address (a colon before the first slash), but its path is kept as written.
    if (name.scheme().isEmpty() && name.path().startsWith(QLatin1String(":/")))
        return name.path();
    return QString();
}

} // namespace

SealedTextDocument::SealedTextDocument(QObject *parent) : QTextDocument(parent) {}

QVariant SealedTextDocument::loadResource(int type, const QUrl &name)
{
    // Never the base class: it asks the parent (a text browser reads any file it is given), decodes
    // data: addresses whole and then opens local files itself. Nor an empty answer: the picture
    // handler would then open the name as a file of its own accord.
    const QString path = ownResourcePath(name);
    if (!path.isEmpty()) {
        if (type == ImageResource) {
            if (const auto known = m_ownPictures.constFind(path); known != m_ownPictures.cend())
                return *known;
        }
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (type != ImageResource)
                return bytes;
            const QImage image = QImage::fromData(bytes);
            if (!image.isNull())
                return *m_ownPictures.insert(path, image);
        }
    } else if (!m_refusalLogged) {
        m_refusalLogged = true;
        // Cut: a data: address may be megabytes long.
        const QString shown = name.toString();
        qWarning().noquote() << QStringLiteral("A page names %1, which is not loaded: pages show only the program's "
                                               "own pictures (no further line for this window)")
                                    .arg(shown.size() > 120 ? shown.left(120) + QStringLiteral("...") : shown);
    }
    if (type == ImageResource)
        return emptyPicture();
    return QByteArray();
}

SealedTextDocument *sealTextEdit(QTextEdit *edit)
{
    auto *document = new SealedTextDocument(edit);
    edit->setDocument(document);
    return document;
}

bool showPage(QTextEdit *edit, const QString &html)
{
    const pagereader::Page page = pagereader::read(html);
    if (page.refusal.isEmpty()) {
        edit->setHtml(page.html);
        return true;
    }
    qWarning().noquote() << QStringLiteral("A page of %1 characters is shown as plain text: it has %2, more than a "
                                           "window lays out at once")
                                .arg(html.size())
                                .arg(page.refusal);
    edit->setPlainText(pageText(html));
    return false;
}

QString pageShownAsTextNote()
{
    return QString::fromUtf8("Síðan verður víst sum tekstur uttan snið, tí hon er ov stór ella ov samansett at vísa sum síða.");
}

void showOwnPage(QTextEdit *edit, const QString &html)
{
    edit->setHtml(html);
}
