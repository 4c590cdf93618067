/*
 * The certificate editor window. It has a toolbar, invoice, remark and country fields on top, and
 * two tabs: Advanced, with a rows grid, and Simple, with product and vessel grids. Both tabs share
 * the common sections through CommonFields. LoadCertificate clears the window and shows an
 * existing certificate on its own tab, or sets defaults on both tabs for a new one. readForm and
 * saveCertificate carry the fields back. On the first save, SaveAdvanced and SaveSimple create a
 * certificate that m_pendingAdv or m_pendingSimple owns until store passes it to the context's
 * list; after that, AdvCert and SimpleCert find it by id and occurrence. Closing runs through
 * tryClose and closeQuery, which may ask whether to save.
 */
#include "frmshowsertificate.h"

#include "editordialogs.h"
#include "editorlogic.h"
#include "fveexchange.h"
#include "kavrinimport.h"
#include "ledgrinapp.h"
#include "modalrunner.h"
#include "waitboxes.h"

#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/lookuptables.h"
#include "certificate/core/uSeq.h"
#include "platform/ui/xdbgrid.h"
#include "shared/seams.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/ui/Pelmor_ui.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include <cstdio>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The caption of every error box this window opens.
const QString ErrorCaption = QString::fromUtf8("Feilboð");
// Memos are held in the certificate with CRLF line ends; setMemo turns them into plain newlines
// for display.
const QString CrLf = QStringLiteral("\r\n");
// Suffixes appended to the object names of each tab's copy of a common field. buildTransport and
// buildImporter compare the suffix pointer with A, so callers must pass these constants
// themselves.
const char *const A = "_A";
const char *const S = "_S";

// For example, name("edtSeal", "_A") gives "edtSeal_A".
QString name(const char *base, const char *suffix)
{
    return QString::fromLatin1(base) + QString::fromLatin1(suffix);
}

// The text is taken by value so it can be rewritten in place.
void setMemo(QPlainTextEdit *memo, QString text)
{
    memo->setPlainText(text.replace(CrLf, QStringLiteral("\n")));
}

// An empty guid, or one not in the list, gives a null pixmap, which leaves the label blank.
QPixmap pictureOf(const TSignatureUserList &list, const QString &guid)
{
    const TSignatureUser *p = guid.isEmpty() ? nullptr : list.FindByGuid(guid);
    return p ? QPixmap::fromImage(list.Picture(p)) : QPixmap();
}

QGroupBox *group(QWidget *parent, const QString &caption)
{
    auto *box = new QGroupBox(caption, parent);
    // The sections keep their own background under any style.
    box->setAutoFillBackground(true);
    return box;
}

} // namespace

// Builds the toolbar, the top row of invoice, remark and country, and the two tabs, then wires the
// field checks and the toolbar actions.
TdfrmShowSertificate::TdfrmShowSertificate(CertContext &context, QWidget *parent)
    : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("dfrmShowSertificate"));
    setWindowTitle(QString::fromUtf8("Veiðiváttan"));
    // Adds a maximize button, which a dialog does not get by default.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    auto *layout = new QVBoxLayout(this);
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *import = toolAction("acImportFromKavrin", QStringLiteral("Innles frá Kavrin"),
                                 QString::fromUtf8("Trýst her um tú ynskir at innlesa tíni keyp á Kavrin"));
    m_print = toolAction("acPrint", QString::fromUtf8("Vís veiðiváttan"),
                         QString::fromUtf8("Vís utskrift av veiðiváttan (preview)"));
    QAction *send = toolAction("acSendRequestTOFVE", QString::fromUtf8("Send umbøn til FVE"),
                               QString::fromUtf8("Send umbøn til veiðuváttan til Fiskiveiðueftirlitið"));
    QAction *product = toolAction("acSetProduct", QString::fromUtf8("Áset produktkotu"),
                                  QString::fromUtf8("Áset produktu fyri linjunar"));
    QAction *multiply = toolAction("acMultiply", QStringLiteral("Falda við faktori"),
                                   QStringLiteral("Falda vektirnar við ásettum faktori"));
    toolbar->addActions({import, m_print, send, product, multiply});
    layout->addWidget(toolbar);

    auto *top = new QHBoxLayout;
    auto *invoiceBox = group(this, QString::fromUtf8("Tilknýt fakturanummar"));
    m_invoice = new QLineEdit(invoiceBox);
    m_invoice->setObjectName(QStringLiteral("edtInvoiceNo"));
    // The filter lets only digits and editing keys into the invoice number.
    m_invoice->installEventFilter(this);
    (new QVBoxLayout(invoiceBox))->addWidget(m_invoice);
    top->addWidget(invoiceBox);
    auto *remarkBox = group(this, QString::fromUtf8("Viðmerking"));
    m_remark = new QLineEdit(remarkBox);
    m_remark->setObjectName(QStringLiteral("edtRemark"));
    (new QVBoxLayout(remarkBox))->addWidget(m_remark);
    // The remark box takes twice the stretch of the other boxes in the row.
    top->addWidget(remarkBox, 2);
    auto *countryBox = group(this, QStringLiteral("Land"));
    auto *countryLayout = new QHBoxLayout(countryBox);
    // Button ids 0 to 2 follow EU, UK, Japan. readForm and showForm use these positions as the
    // certificate's country, and LoadCertificate uses them for the default from the settings.
    const char *const countryNames[3] = {"rgrpEU", "rgrpUK", "rgrpJAPAN"};
    const char *const countryCaptions[3] = {"EU", "UK", "Japan"};
    m_countries = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_country[i] = new QRadioButton(QString::fromLatin1(countryCaptions[i]), countryBox);
        m_country[i]->setObjectName(QString::fromLatin1(countryNames[i]));
        m_countries->addButton(m_country[i], i);
        countryLayout->addWidget(m_country[i]);
    }
    top->addWidget(countryBox);
    layout->addLayout(top);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    // Advanced is added first and Simple second. Elsewhere the Tab values are passed straight to
    // the tab widget as indexes, so this order must match the enumeration.
    m_pages->addTab(buildAdvancedTab(), QStringLiteral("Advanced"));
    m_pages->addTab(buildSimpleTab(), QStringLiteral("Simple"));
    layout->addWidget(m_pages, 1);

    // Needs every field of both tabs, so it runs after the tabs are built.
    connectChecks();
    // Each toolbar action runs inside guarded, so an error shows in a box and leaves the window
    // open.
    connect(import, &QAction::triggered, this, [this] { guarded([this] { ImportFromKavrin(*this); }); });
    connect(m_print, &QAction::triggered, this, [this] { guarded([this] { PrintPreview(); }); });
    connect(send, &QAction::triggered, this, [this] { guarded([this] { SendRequest(); }); });
    connect(product, &QAction::triggered, this, [this] { guarded([this] { SetProductCode(); }); });
    connect(multiply, &QAction::triggered, this, [this] { guarded([this] { MultiplyWeights(); }); });
    resize(1200, 860);
}

TdfrmShowSertificate::~TdfrmShowSertificate() = default;

QAction *TdfrmShowSertificate::toolAction(const char *objectName, const QString &caption, const QString &hint)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(objectName));
    a->setToolTip(hint);
    return a;
}

// ---- building the tabs

namespace {

// Adds labelled rows to one form. Each field's object name gets the tab's suffix, and an optional
// button sits to the field's right.
struct FormBuilder
{
    QWidget *box;
    QFormLayout *form;
    const char *suffix;

    QLineEdit *line(const char *base, const QString &label, bool readOnly = false, QWidget *button = nullptr)
    {
        auto *e = new QLineEdit(box);
        e->setObjectName(name(base, suffix));
        e->setReadOnly(readOnly);
        add(label, e, button);
        return e;
    }
    QPlainTextEdit *memo(const char *base, const QString &label, QWidget *button = nullptr)
    {
        auto *m = new QPlainTextEdit(box);
        m->setObjectName(name(base, suffix));
        m->setTabChangesFocus(true);
        // Memos are held to 70 pixels high, so the sections stay compact inside the scroll area.
        m->setMaximumHeight(70);
        add(label, m, button);
        return m;
    }
    void add(const QString &label, QWidget *w, QWidget *button)
    {
        if (!button) {
            form->addRow(label, w);
            return;
        }
        auto *row = new QHBoxLayout;
        row->addWidget(w, 1);
        row->addWidget(button);
        form->addRow(label, row);
    }
};

// Creates the form layout on the box itself, for sections without a picture beside them.
FormBuilder formIn(QGroupBox *box, const char *suffix)
{
    return {box, new QFormLayout(box), suffix};
}

// Wider buttons for longer captions: "Vel.." (5 characters) gets 60 pixels, ".." (2) gets 30.
QPushButton *pickButton(QWidget *parent, const char *objectName, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setMaximumWidth(caption.size() > 2 ? 60 : 30);
    return b;
}

} // namespace

// The same header on both tabs; read-only on Advanced. The last row's label differs ("Email" or
// "Fax."), but both tabs keep that value in authorityEmail.
QWidget *TdfrmShowSertificate::buildHeader(CommonFields &fields, const char *suffix, bool readOnly,
                                           const char *emailLabel)
{
    // No parent yet: adding the box to the tab's grid layout gives it one.
    auto *box = group(nullptr, QString());
    FormBuilder f = formIn(box, suffix);
    fields.documentNo = f.line("edtDocumentNO", QStringLiteral("Document number"), readOnly);
    fields.authorityName = f.line("edtAuthorityName", QStringLiteral("Validateing authority"), readOnly);
    fields.authorityAddress = f.line("edtAuthorityAddress", QStringLiteral("Address"), readOnly);
    fields.authorityPhone = f.line("edtAuthorityPhone", QStringLiteral("Tel."), readOnly);
    fields.authorityEmail = f.line("edtAuthorityEmail", QString::fromLatin1(emailLabel), readOnly);
    return box;
}

// Exporter lines on the left and the signature picture at bottom right, 170 by 50 like the
// settings window's panels.
QWidget *TdfrmShowSertificate::buildExporter(CommonFields &fields, const char *suffix, const QString &caption)
{
    auto *box = group(nullptr, caption);
    auto *h = new QHBoxLayout(box);
    auto *lines = new QWidget(box);
    FormBuilder f{lines, new QFormLayout(lines), suffix};
    fields.exporterName = f.line("edtExporterName", QStringLiteral("Name"));
    fields.exporterAddress = f.line("edtExporterAddress", QStringLiteral("Address"));
    fields.exporterSignature = f.line("edtExporterSignature", QStringLiteral("Signature"));
    fields.exporterDate = f.line("edtExporterDate", QStringLiteral("Date"));
    h->addWidget(lines, 1);
    auto *img = new QLabel(box);
    fields.exporterPicture = img;
    img->setObjectName(name("imgSignature", suffix));
    img->setFixedSize(170, 50);
    img->setScaledContents(true);
    img->setFrameShape(QFrame::Box);
    h->addWidget(img, 0, Qt::AlignBottom);
    return box;
}

// The sign date is read-only on both tabs.
QWidget *TdfrmShowSertificate::buildValidation(CommonFields &fields, const char *suffix, const QString &caption)
{
    auto *box = group(nullptr, caption);
    FormBuilder f = formIn(box, suffix);
    fields.validationName = f.line("edtAuthorityValidationName", QStringLiteral("Name/title"));
    fields.validationSignature = f.line("edtAuthorityValidationSignature", QStringLiteral("Signature"));
    fields.validationSignDate = f.line("edtAuthorityValidationSigndate", QStringLiteral("Date"), true);
    return box;
}

// Transport section. Fields with a pick list are built by hand, because they also take F9 through
// the event filter and carry a pick button.
QWidget *TdfrmShowSertificate::buildTransport(CommonFields &fields, const char *suffix, const QString &caption)
{
    auto *box = group(nullptr, caption);
    FormBuilder f = formIn(box, suffix);
    // Makes a pick button for a field and wires it to pick. The target, the kind and whether to
    // add the address are copied into the slot.
    auto pickTo = [&](const char *button, const QString &text, QWidget *target, int kind, bool withAddress) {
        QPushButton *b = pickButton(box, button, text);
        connect(b, &QPushButton::clicked, this, [this, target, kind, withAddress] {
            guarded([&] { pick(kind, target, withAddress); });
        });
        return b;
    };
    auto *vessel = fields.transportVessel = new QLineEdit(box);
    auto *flight = fields.transportFlight = new QLineEdit(box);
    auto *truck = fields.transportTruck = new QLineEdit(box);
    auto *company = fields.transportCompanies = new QPlainTextEdit(box);
    auto *place = fields.departurePlace = new QLineEdit(box);
    // Each hand-built field gets its suffixed name and the event filter. pickListOf recognises
    // these same widgets for F9.
    const QPair<QWidget *, const char *> named[] = {{vessel, "edtTransportVesselname"}, {flight, "edtTransportFlight"},
                                                    {truck, "edtTransportTruck"}, {company, "memTransportCompay"},
                                                    {place, "edtTransporDeparturePlace"}};
    for (const auto &[w, base] : named) {
        w->setObjectName(name(base, suffix));
        w->installEventFilter(this);
    }
    company->setTabChangesFocus(true);
    company->setMaximumHeight(70);
    // Vessel, flight and truck all pick from the transport vessels table.
    f.add(QStringLiteral("Vessel name and flag"), vessel,
          pickTo(suffix == A ? "btnVessel_A" : "btnVessel_S", QStringLiteral(".."), vessel, LookupTables::TransportVessels, false));
    f.add(QStringLiteral("Flight number/airway bill number"), flight,
          pickTo(suffix == A ? "btnFlight_A" : "btnFlight_S", QStringLiteral(".."), flight, LookupTables::TransportVessels, false));
    f.add(QStringLiteral("Truck nationality and reg number."), truck,
          pickTo(suffix == A ? "btnTruck_A" : "btnTruck_S", QStringLiteral(".."), truck, LookupTables::TransportVessels, false));
    fields.transportRailway = f.line("edtTransportRailway", QStringLiteral("Railway bill number"));
    fields.transportOther = f.line("edtTransportOther", QStringLiteral("Other transport documents"));
    fields.containers = f.memo("memContainers", QStringLiteral("Container number(s)"));
    // Only the transport company takes the address too: the name, a line break, then the address.
    f.add(QStringLiteral("Name and address of the transport company"), company,
          pickTo(suffix == A ? "btnTransportCompany_A" : "btnTransportCompany_S", QStringLiteral("Vel.."), company,
                 LookupTables::TransportCompanies, true));
    f.add(QStringLiteral("Port/airport/other place og departure:"), place,
          pickTo(suffix == A ? "btnDeparturePlace_A" : "btnDeparturePlace_S", QStringLiteral(".."), place,
                 LookupTables::DeparturePlaces, false));
    // Editable, with three offered countries, and it starts with none selected, so any text may be
    // typed.
    auto *country = fields.departureCountry = new QComboBox(box);
    country->setObjectName(name("cbTransportCountry", suffix));
    country->setEditable(true);
    country->addItems({QStringLiteral("Faroe Islands"), QStringLiteral("Iceland"), QStringLiteral("Greenland")});
    country->setCurrentIndex(-1);
    f.add(QStringLiteral("Country"), country, nullptr);
    return box;
}

// Importer section. The importer's signature picture stays hidden until the importer text is
// non-empty.
QWidget *TdfrmShowSertificate::buildImporter(CommonFields &fields, const char *suffix, const QString &caption)
{
    auto *box = group(nullptr, caption);
    auto *h = new QHBoxLayout(box);
    auto *lines = new QWidget(box);
    FormBuilder f{lines, new QFormLayout(lines), suffix};
    auto *importer = fields.importer = new QPlainTextEdit(lines);
    importer->setObjectName(name("memNameAddressImporter", suffix));
    importer->setTabChangesFocus(true);
    importer->setMaximumHeight(70);
    // The pick button picks from the importers table, name and address both.
    QPushButton *b = pickButton(lines, suffix == A ? "btnImporter_A" : "btnImporter_S", QStringLiteral("Vel.."));
    connect(b, &QPushButton::clicked, this, [this, importer] {
        guarded([&] { pick(LookupTables::Importers, importer, true); });
    });
    f.add(QStringLiteral("Name and address of importer"), importer, b);
    fields.importerDate = f.line("edtImporterDecDate", QStringLiteral("Date"));
    fields.importerSeal = f.line("edtSeal", QStringLiteral("Seal"));
    fields.productCnCode = f.memo("memProductCNCode", QStringLiteral("Product CN code"));
    h->addWidget(lines, 1);
    auto *img = fields.importerPicture = new QLabel(box);
    img->setObjectName(name("imgSignatureImporter", suffix));
    img->setFixedSize(170, 50);
    img->setScaledContents(true);
    img->setFrameShape(QFrame::Box);
    img->hide();
    h->addWidget(img, 0, Qt::AlignBottom);
    // fields refers to m_advanced.common or m_simple.common, members of this dialog. The reference
    // lives as long as the connection, whose context is this.
    connect(importer, &QPlainTextEdit::textChanged, this, [this, &fields] { importerChanged(fields); });
    return box;
}

// Builds one grid's box: an optional widget above, the view on its model, and a red hint below.
// The names table is indexed by int(grid); elsewhere m_models[0], [1] and [2] are taken as rows,
// products and vessels.
QWidget *TdfrmShowSertificate::gridPanel(EditorGrid grid, const QString &caption, QWidget *above)
{
    static const char *const names[3][2] = {{"grdRows", "qryRows"}, {"grdProducts", "qryProducts"},
                                            {"grdVessels", "qryVessels"}};
    const int g = int(grid);
    auto *box = group(nullptr, caption);
    auto *v = new QVBoxLayout(box);
    if (above)
        v->addWidget(above);
    m_models[g] = new EditorGridModel(grid, this);
    m_models[g]->setObjectName(QString::fromLatin1(names[g][1]));
    auto *view = new XDBGrid(box);
    m_views[g] = view;
    view->setObjectName(QString::fromLatin1(names[g][0]));
    view->setModel(m_models[g]);
    view->setMinimumHeight(180);
    // Rows are the font's height plus 6 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->TitleGlyphPosition = 1;
    view->FlatTitles = true;
    view->BuildColumnMenu(2);
    // The grid's columns are set here by model column: a column's field name is the dataset's
    // field, its title may differ ("Kg" shows "Quantaty").
    for (int c = 0; c < m_models[g]->columnCount(); ++c) {
        const EditorColumn &column = m_models[g]->column(c);
        XGridColumn setup = view->columnSetup(c);
        setup.fieldName = QString::fromLatin1(column.field);
        setup.title = QString::fromLatin1(column.title);
        setup.readOnly = column.readOnly;
        setup.visible = !column.hidden;
        // Every column that is neither a string nor a date is right-aligned as a number.
        const bool number = column.type != DataPacketTable::FieldType::String && !column.isDate;
        setup.alignment = number ? Qt::AlignRight : Qt::AlignLeft;
        view->setColumnSetup(c, setup);
    }
    // The grid has marked the column and reopened the dataset; the editor sorts the certificate's
    // list and refills the grid from it.
    connect(view, &XDBGrid::titleClicked, this, [this, grid](int column, Qt::MouseButton button) {
        // Only a left click on a title sorts.
        if (button == Qt::LeftButton)
            guarded([&] { TitleClick(grid, column); });
    });
    // After each posted edit, the grid's modified flag is set and the tab captions are recounted.
    m_models[g]->posted = [this, grid] { gridPosted(grid); };
    // Only the rows grid checks a record before it is posted, for its trip start and end.
    if (grid == EditorGrid::Rows)
        m_models[g]->beforePost = [this](int row, int field, const QVariant &value) {
            return beforeRowPost(row, field, value);
        };
    // Each grid has its own Ctrl+Delete. With the WidgetWithChildrenShortcut context, it fires
    // only while the focus is inside that grid, and it removes the current row.
    auto *del = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), m_views[g]);
    del->setContext(Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, [this, g] {
        const QModelIndex current = m_views[g]->currentIndex();
        if (current.isValid())
            m_models[g]->removeRows(current.row(), 1);
    });
    v->addWidget(m_views[g], 1);
    auto *hint = new QLabel(QStringLiteral("Trýst CTRL+Delete fyri at strika eina linju"), box);
    hint->setStyleSheet(QStringLiteral("color: red"));
    v->addWidget(hint);
    return box;
}

namespace {

// widgetResizable lets the content follow the scroll area's width, so only vertical scrolling is
// needed.
QScrollArea *scrollPage(QWidget *content, const char *objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(objectName));
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// Advanced tab in a two-column grid: header and rows across both columns, then the transshipment
// pairs, exporter beside validation, and transport beside importer.
QWidget *TdfrmShowSertificate::buildAdvancedTab()
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    AdvancedFields &adv = m_advanced;
    grid->addWidget(buildHeader(adv.common, A, true, "Email"), 0, 0, 1, 2);
    grid->addWidget(gridPanel(EditorGrid::Rows, QStringLiteral("2. Fishing vessels")), 1, 0, 1, 2);
    auto *atSea = group(content, QStringLiteral("6. If transshipment at sea"));
    // The transshipment fields exist only on this tab, so their object names carry no suffix.
    FormBuilder sea = formIn(atSea, "");
    adv.shipDate = sea.line("edtTransshipmentShipDate", QStringLiteral("Date"));
    adv.area = sea.line("edtTransshipmentArea", QStringLiteral("Area"));
    adv.position = sea.line("edtTransshipmentPos", QStringLiteral("Position"));
    grid->addWidget(atSea, 2, 0);
    auto *inPort = group(content, QStringLiteral("7. If transshipment within a port "));
    FormBuilder port = formIn(inPort, "");
    adv.portDate = port.line("edtTransshipmentPortDate", QStringLiteral("Date"));
    adv.port = port.line("edtTransshipmentPortname", QStringLiteral("Portname"));
    adv.vesselName = port.line("edtTransshipmentVesselname", QStringLiteral("Name of receiving vessel"));
    adv.callSign = port.line("edtTransshipmentCallsign", QStringLiteral("Call sign"));
    adv.imo = port.line("edtTransshipmentIMO", QStringLiteral("IMO/Lloyds No"));
    adv.master = port.line("edtTransshipmentMaster", QStringLiteral("Name of master of receiving vessel"));
    adv.weight = port.line("edtTransshipmentWeight", QStringLiteral("Estimated weight (kg)"));
    grid->addWidget(inPort, 2, 1);
    grid->addWidget(buildExporter(adv.common, A, QStringLiteral("8. Name and address of exporter")), 3, 0);
    grid->addWidget(buildValidation(adv.common, A, QStringLiteral("9. Authority validation")), 3, 1);
    grid->addWidget(buildTransport(adv.common, A, QStringLiteral("10. Transport details, country of exportation")), 4, 0);
    grid->addWidget(buildImporter(adv.common, A, QStringLiteral("11. Importer declaration")), 4, 1);
    m_scroll[Advanced] = scrollPage(content, "sbAdvanced");
    m_scroll[Advanced]->setProperty("tabName", QStringLiteral("tsAdvanced"));
    return m_scroll[Advanced];
}

// Simple tab: header across both columns, products and management on the left, and the vessels
// grid spanning rows 1 and 2 on the right.
QWidget *TdfrmShowSertificate::buildSimpleTab()
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    SimpleFields &simple = m_simple;
    grid->addWidget(buildHeader(simple.common, S, false, "Fax."), 0, 0, 1, 2);
    auto *description = simple.description = new QLineEdit;
    description->setObjectName(QStringLiteral("edtDescrOfProduct"));
    grid->addWidget(gridPanel(EditorGrid::Products, QStringLiteral("1. Description of product"), description), 1, 0);
    auto *reference = group(content, QStringLiteral("2. Refrence of applicable conservation and management measures"));
    auto *management = simple.management = new QComboBox(reference);
    management->setObjectName(QStringLiteral("cpManagement"));
    management->setEditable(true);
    // Editable with three offered measures; a new certificate starts on the first.
    management->addItems({QString::fromUtf8("Fiskidagaskipan undir Føroyum (Effort)"),
                          QString::fromUtf8("Kvotuskipan - allar leiðir (Quota)"),
                          QString::fromUtf8("Fiskiloyvi- allar leiðir (Licence)")});
    (new QVBoxLayout(reference))->addWidget(management);
    grid->addWidget(reference, 2, 0);
    grid->addWidget(gridPanel(EditorGrid::Vessels, QStringLiteral("3. List of vessels who have provided the catch")), 1,
                    1, 2, 1);
    grid->addWidget(buildExporter(simple.common, S, QStringLiteral("4. Name of exporter")), 3, 0);
    grid->addWidget(buildValidation(simple.common, S, QStringLiteral("5. Flag state authority validation")), 3, 1);
    grid->addWidget(buildTransport(simple.common, S, QStringLiteral("6. Transport details, country of exportation")), 4, 0);
    grid->addWidget(buildImporter(simple.common, S, QStringLiteral("7. Importer declaration")), 4, 1);
    m_scroll[Simple] = scrollPage(content, "sbSimple");
    return m_scroll[Simple];
}

// ---- field checks

void TdfrmShowSertificate::connectChecks()
{
    // Checked when editing ends. The error box takes the focus from the field, which ends the
    // editing once more: the guard keeps that from opening a second box under the first.
    auto dateCheck = [this](QLineEdit *e) {
        // On each finished edit the date is normalised in place. If NormalizeDateText throws,
        // checkField reports it and puts the focus back.
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            checkField(e, [e] { e->setText(NormalizeDateText(e->text())); });
        });
    };
    // The six date fields of both tabs get the same check.
    for (QLineEdit *date : {m_advanced.shipDate, m_advanced.portDate, m_advanced.common.exporterDate,
                            m_advanced.common.importerDate, m_simple.common.exporterDate, m_simple.common.importerDate})
        dateCheck(date);
    QLineEdit *imo = m_advanced.imo;
    // CheckImoText accepts the text by returning; a throw from it marks the field wrong.
    connect(imo, &QLineEdit::editingFinished, this, [this, imo] { checkField(imo, [imo] { CheckImoText(imo->text()); }); });
    QLineEdit *weight = m_advanced.weight;
    connect(weight, &QLineEdit::editingFinished, this, [this, weight] {
        checkField(weight, [weight] {
            // An empty weight is allowed; any other text must read as a number, or "feilur" is
            // raised.
            if (weight->text().trimmed().isEmpty())
                return;
            double value = 0;
            if (!ValidateNumberEdit(weight, value, 0))
                throw EAppError(QStringLiteral("feilur"));
        });
    });
}

// m_checking keeps a check from starting while another runs, because the error box itself ends the
// editing again. Any exception is reported, and the field takes the focus back with its text
// selected for retyping.
void TdfrmShowSertificate::checkField(QLineEdit *e, const std::function<void()> &check)
{
    if (m_checking)
        return;
    m_checking = true;
    try {
        check();
    } catch (...) {
        ShowUnhandledError();
        e->setFocus();
        e->selectAll();
    }
    m_checking = false;
}

// At this point the value being edited is not yet in the dataset. It is used for its own field,
// and the stored value for the other. Example: End edited to 5 while Start holds 10 gives
// CheckTrip(10, 5), EndBeforeStart, and the error.
bool TdfrmShowSertificate::beforeRowPost(int row, int field, const QVariant &value)
{
    const DataPacketTable &t = m_models[0]->dataset();
    const int startField = t.fieldIndex(QStringLiteral("Start"));
    const int endField = t.fieldIndex(QStringLiteral("End"));
    const double start = field == startField ? value.toDouble() : t.value(row, startField).toDouble();
    const double end = field == endField ? value.toDouble() : t.value(row, endField).toDouble();
    switch (CheckTrip(start, end)) {
    case TripCheck::EndBeforeStart: throw EAppError(QString::fromUtf8("Start kann ikki verða hæggri enn end"));
    case TripCheck::TooLong:
        // A trip over 100 days needs a Yes; No raises "onki goymt" instead.
        if (!Confirm(QString::fromUtf8("Túralongd er størri enn 100 dagar, er hetta rætt?")))
            throw EAppError(QStringLiteral("onki goymt"));
        break;
    case TripCheck::Ok: break;
    }
    return true;
}

void TdfrmShowSertificate::gridPosted(EditorGrid grid)
{
    (grid == EditorGrid::Rows ? RowsModified : grid == EditorGrid::Products ? ProductsModified : VesselsModified) = true;
    // The tab captions show line counts, so they follow each post.
    UpdateTabCaptions();
}

bool TdfrmShowSertificate::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is installed on the invoice field and on the transport fields with pick lists.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key presses with Ctrl pass through. Otherwise only digits, Backspace, Delete, Enter and
        // keys that produce no text reach the invoice field; anything else beeps and is eaten.
        if (watched == m_invoice && !(key->modifiers() & Qt::ControlModifier)) {
            const QString text = key->text();
            const bool allowed = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete
                                 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || text.isEmpty()
                                 || text.at(0).isDigit();
            if (!allowed) {
                QApplication::beep();
                return true;
            }
        }
        if (key->key() == Qt::Key_F9) {
            // Only the fields that have a pick list take F9; any other field (the invoice number
            // among them) keeps the key to itself, so no name lands where digits belong.
            const int kind = pickListOf(watched);
            if (kind >= 0) {
                auto *target = qobject_cast<QWidget *>(watched);
                // F9 adds the address only for the transport company memo, as its pick button
                // does.
                guarded([&] { pick(kind, target, kind == LookupTables::TransportCompanies); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A cancelled pick changes nothing. A memo gets the name, or the name and address on two lines; a
// line edit gets the name only.
void TdfrmShowSertificate::pick(int kind, QWidget *target, bool withAddress)
{
    QString pickedName, pickedAddress;
    if (!PickFromLookup(m_context.lookupTables(), LookupTables::Kind(kind), this, &pickedName, &pickedAddress))
        return;
    if (auto *m = qobject_cast<QPlainTextEdit *>(target))
        setMemo(m, withAddress ? pickedName + CrLf + pickedAddress : pickedName);
    else if (auto *e = qobject_cast<QLineEdit *>(target))
        e->setText(pickedName);
    refreshPictures();
}

// -1 for any widget without a pick list. Fields of both tabs are recognised.
int TdfrmShowSertificate::pickListOf(const QObject *field) const
{
    for (const CommonFields *f : {&m_advanced.common, &m_simple.common}) {
        if (field == f->transportCompanies)
            return LookupTables::TransportCompanies;
        if (field == f->departurePlace)
            return LookupTables::DeparturePlaces;
        if (field == f->transportVessel || field == f->transportFlight || field == f->transportTruck)
            return LookupTables::TransportVessels;
    }
    return -1;
}

// The importer's picture is shown only while the importer text is non-empty after trimming.
void TdfrmShowSertificate::importerChanged(const CommonFields &fields)
{
    fields.importerPicture->setVisible(!fields.importer->toPlainText().trimmed().isEmpty());
}

void TdfrmShowSertificate::refreshPictures()
{
    // Looked up by guid every time: the lists are read anew when a picture is loaded.
    const QPixmap exporter = pictureOf(m_context.UserSignatures(), m_exporterGuid);
    const QPixmap importer = pictureOf(m_context.ImporterSignatures(), m_importerGuid);
    // Both tabs show the same two pictures.
    for (CommonFields *f : {&m_advanced.common, &m_simple.common}) {
        f->exporterPicture->setPixmap(exporter);
        f->importerPicture->setPixmap(importer);
    }
}

// Scrolls the active tab by the wheel's vertical delta in pixels. One notch forward, +120, moves
// the bar 120 pixels up.
void TdfrmShowSertificate::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = m_scroll[activeTab()]->verticalScrollBar();
    bar->setValue(bar->value() - event->angleDelta().y());
    event->accept();
}

// ---- loading

TAdvSertificate *TdfrmShowSertificate::AdvCert() const
{
    // A certificate not yet stored lives in m_pendingAdv and is not in the global list. Once
    // stored, it is looked up by id and occurrence on every call. The result is null for an empty
    // id, an id not found, or a certificate of the other kind.
    if (m_pendingAdv)
        return static_cast<TAdvSertificate *>(m_pendingAdv.get());
    return m_advId.isEmpty() ? nullptr : dynamic_cast<TAdvSertificate *>(m_context.Certificates().FindById(m_advId, m_occurrence));
}

TSimpleSertificate *TdfrmShowSertificate::SimpleCert() const
{
    if (m_pendingSimple)
        return static_cast<TSimpleSertificate *>(m_pendingSimple.get());
    return m_simpleId.isEmpty() ? nullptr
                                : dynamic_cast<TSimpleSertificate *>(m_context.Certificates().FindById(m_simpleId, m_occurrence));
}

bool TdfrmShowSertificate::tabVisible(Tab tab) const
{
    // The Tab value is used as the tab index.
    return m_pages->isTabVisible(tab);
}

TdfrmShowSertificate::Tab TdfrmShowSertificate::activeTab() const
{
    // Any index other than Simple's counts as Advanced.
    return m_pages->currentIndex() == Simple ? Simple : Advanced;
}

EditorGridModel *TdfrmShowSertificate::model(EditorGrid grid) const
{
    return m_models[int(grid)];
}

XDBGrid *TdfrmShowSertificate::view(EditorGrid grid) const
{
    return m_views[int(grid)];
}

// Fills the window, spreads it over the screen's available area when there is a screen, and runs
// it modally. The result is true whatever happens inside.
bool TdfrmShowSertificate::ShowCertificate(TGenericSertificate *certificate)
{
    LoadCertificate(certificate);
    if (const QScreen *screen = this->screen())
        setGeometry(screen->availableGeometry());
    RunModal(*this);
    return true;
}

void TdfrmShowSertificate::clearFields()
{
    // A line edit inside a combo box belongs to that combo: the departure countries are reset just
    // below, not cleared as text.
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(e->parentWidget()))
            e->clear();
    for (QPlainTextEdit *m : findChildren<QPlainTextEdit *>())
        m->clear();
    for (CommonFields *f : {&m_advanced.common, &m_simple.common})
        f->departureCountry->setCurrentIndex(-1);
    // The grids are emptied too, so nothing of the previous certificate remains before the new
    // fill.
    for (EditorGridModel *m : m_models)
        m->clearLines();
}

// An existing certificate shows only its own kind's tab, with its fields and grids. A null
// certificate means a new one: both tabs, exporter defaults from the settings, the active
// signature pictures, and the default country or none.
void TdfrmShowSertificate::LoadCertificate(TGenericSertificate *certificate)
{
    clearFields();
    m_advId.clear();
    m_simpleId.clear();
    m_occurrence = 0;
    auto *adv = dynamic_cast<TAdvSertificate *>(certificate);
    auto *simple = dynamic_cast<TSimpleSertificate *>(certificate);
    if (certificate) {
        m_pages->setTabVisible(Advanced, adv != nullptr);
        m_pages->setTabVisible(Simple, simple != nullptr);
        m_pages->setCurrentIndex(adv ? Advanced : Simple);
        setWindowTitle(QString::fromUtf8("Veiðuváttan nummar: ") + QString::number(certificate->Number));
        const CertificateForm form = formFromCertificate(*certificate);
        m_exporterGuid = certificate->ExporterSignatureImageId;
        m_importerGuid = certificate->ImporterSignatureImageId;
        m_occurrence = certificate->Occurrence;
        if (adv) {
            m_advId = adv->Id;
            FillRows(adv->Rows);
            showForm(form, Advanced);
        } else {
            m_simpleId = simple->Id;
            FillProducts(simple->Products);
            FillVessels(simple->Vessels);
            showForm(form, Simple);
        }
    } else {
        m_pages->setTabVisible(Advanced, true);
        m_pages->setTabVisible(Simple, true);
        m_pages->setCurrentIndex(Advanced);
        const TSignatureUser *exporter = m_context.UserSignatures().GetActive();
        const TSignatureUser *importer = m_context.ImporterSignatures().GetActive();
        m_exporterGuid = exporter ? exporter->Guid : QString();
        m_importerGuid = importer ? importer->Guid : QString();
        newDefaults(m_advanced.common);
        newDefaults(m_simple.common);
        m_simple.management->setCurrentIndex(0);
        TSettings &settings = m_context.Settings();
        if (settings.GetImportCountryIsSet()) {
            // Stored values above 2 select Japan, the last button.
            m_country[std::min(int(settings.GetImportCountry()), 2)]->setChecked(true);
        } else {
            // An exclusive group cannot uncheck its last checked button.
            m_countries->setExclusive(false);
            for (QRadioButton *b : m_country)
                b->setChecked(false);
            m_countries->setExclusive(true);
        }
    }
    // Loaded grids start unmodified, so a title click does not save before sorting.
    RowsModified = ProductsModified = VesselsModified = false;
    importerChanged(m_advanced.common);
    importerChanged(m_simple.common);
    refreshPictures();
    UpdateTabCaptions();
}

// Exporter defaults for a new certificate: the settings' name, address and signature, and today's
// date.
void TdfrmShowSertificate::newDefaults(CommonFields &fields)
{
    TSettings &settings = m_context.Settings();
    fields.exporterName->setText(settings.GetExporterName());
    fields.exporterAddress->setText(settings.GetExporterAddress());
    fields.exporterSignature->setText(settings.GetExporterSignature());
    fields.exporterDate->setText(FormatDateDMY(QString(), NowDateTime()));
}

void TdfrmShowSertificate::showForm(const CertificateForm &form, Tab tab)
{
    m_invoice->setText(form.invoiceNo);
    m_remark->setText(form.remark);
    // A negative country leaves the radio buttons untouched.
    if (form.country >= 0)
        m_country[form.country]->setChecked(true);
    CommonFields &f = fields(tab);
    f.documentNo->setText(form.documentNo);
    f.authorityName->setText(form.authorityName);
    f.authorityAddress->setText(form.authorityAddress);
    f.authorityPhone->setText(form.authorityPhone);
    f.authorityEmail->setText(form.authorityEmail);
    f.exporterName->setText(form.exporterName);
    f.exporterAddress->setText(form.exporterAddress);
    f.exporterSignature->setText(form.exporterSignature);
    f.exporterDate->setText(form.exporterDate);
    f.validationName->setText(form.validationName);
    f.validationSignature->setText(form.validationSignature);
    f.validationSignDate->setText(form.validationSignDate);
    f.transportVessel->setText(form.transportVessel);
    f.transportFlight->setText(form.transportFlight);
    f.transportTruck->setText(form.transportTruck);
    f.transportRailway->setText(form.transportRailway);
    f.transportOther->setText(form.transportOther);
    f.containers->setPlainText(form.containers);
    f.transportCompanies->setPlainText(form.transportCompanies);
    f.departureCountry->setEditText(form.departureCountry);
    f.departurePlace->setText(form.departurePlace);
    f.importer->setPlainText(form.importerNameAndAddress);
    f.importerDate->setText(form.importerDate);
    f.importerSeal->setText(form.importerSeal);
    f.productCnCode->setPlainText(form.importerProdCnCode);
    if (tab == Advanced) {
        AdvancedFields &a = m_advanced;
        a.shipDate->setText(form.transshipmentShipDate);
        a.area->setText(form.transshipmentArea);
        a.position->setText(form.transshipmentPosition);
        a.portDate->setText(form.transshipmentPortDate);
        a.port->setText(form.transshipmentPort);
        a.vesselName->setText(form.receivingVesselName);
        a.callSign->setText(form.receivingVesselCallSign);
        a.imo->setText(form.receivingVesselImo);
        a.master->setText(form.receivingVesselMaster);
        a.weight->setText(form.transshipmentWeight);
    } else {
        m_simple.description->setText(form.productDescription);
        m_simple.management->setEditText(form.management);
    }
}

// Reads the top row and the given tab's fields into a form; the other tab's fields are not read.
CertificateForm TdfrmShowSertificate::readForm(Tab tab) const
{
    CertificateForm form;
    form.invoiceNo = m_invoice->text();
    form.remark = m_remark->text();
    // When no button is checked, form.country keeps its default.
    for (int i = 0; i < 3; ++i)
        if (m_country[i]->isChecked())
            form.country = i;
    const CommonFields &f = fields(tab);
    form.documentNo = f.documentNo->text();
    form.authorityName = f.authorityName->text();
    form.authorityAddress = f.authorityAddress->text();
    form.authorityPhone = f.authorityPhone->text();
    form.authorityEmail = f.authorityEmail->text();
    form.exporterName = f.exporterName->text();
    form.exporterAddress = f.exporterAddress->text();
    form.exporterSignature = f.exporterSignature->text();
    form.exporterDate = f.exporterDate->text();
    form.validationName = f.validationName->text();
    form.validationSignature = f.validationSignature->text();
    form.validationSignDate = f.validationSignDate->text();
    form.transportVessel = f.transportVessel->text();
    form.transportFlight = f.transportFlight->text();
    form.transportTruck = f.transportTruck->text();
    form.transportRailway = f.transportRailway->text();
    form.transportOther = f.transportOther->text();
    form.containers = f.containers->toPlainText();
    form.transportCompanies = f.transportCompanies->toPlainText();
    form.departureCountry = f.departureCountry->currentText();
    form.departurePlace = f.departurePlace->text();
    form.importerNameAndAddress = f.importer->toPlainText();
    form.importerDate = f.importerDate->text();
    form.importerSeal = f.importerSeal->text();
    form.importerProdCnCode = f.productCnCode->toPlainText();
    if (tab == Advanced) {
        const AdvancedFields &a = m_advanced;
        form.transshipmentShipDate = a.shipDate->text();
        form.transshipmentArea = a.area->text();
        form.transshipmentPosition = a.position->text();
        form.transshipmentPortDate = a.portDate->text();
        form.transshipmentPort = a.port->text();
        form.receivingVesselName = a.vesselName->text();
        form.receivingVesselCallSign = a.callSign->text();
        form.receivingVesselImo = a.imo->text();
        form.receivingVesselMaster = a.master->text();
        form.transshipmentWeight = a.weight->text();
    } else {
        form.productDescription = m_simple.description->text();
        form.management = m_simple.management->currentText();
    }
    return form;
}

void TdfrmShowSertificate::FillRows(const TRowAdvancedList &rows)
{
    // The model is unlocked only while the lines are appended, and locked again right after.
    // GridsLocked mirrors that state.
    GridsLocked = m_models[0]->locked = false;
    m_models[0]->appendLines([&](DataPacketTable &t) { FillRowsTable(t, rows); });
    GridsLocked = m_models[0]->locked = true;
    UpdateTabCaptions();
}

void TdfrmShowSertificate::FillProducts(const TProductSimpleList &products)
{
    GridsLocked = m_models[1]->locked = false;
    m_models[1]->appendLines([&](DataPacketTable &t) { FillProductsTable(t, products); });
    GridsLocked = m_models[1]->locked = true;
    UpdateTabCaptions();
}

void TdfrmShowSertificate::FillVessels(const TVesselSimpleList &vessels)
{
    GridsLocked = m_models[2]->locked = false;
    m_models[2]->appendLines([&](DataPacketTable &t) { FillVesselsTable(t, vessels); });
    GridsLocked = m_models[2]->locked = true;
    UpdateTabCaptions();
}

void TdfrmShowSertificate::UpdateTabCaptions()
{
    // For example, 3 rows give "Advanced (3)", and 2 products with 4 vessels give "Simple (2/4)".
    m_pages->setTabText(Advanced, QStringLiteral("Advanced (%1)").arg(m_models[0]->rowCount()));
    m_pages->setTabText(Simple,
                        QStringLiteral("Simple (%1/%2)").arg(m_models[1]->rowCount()).arg(m_models[2]->rowCount()));
}

// ---- saving

QString TdfrmShowSertificate::CheckImportCountry() const
{
    // Empty when any country is checked; otherwise the message for the error box.
    for (const QRadioButton *b : m_country)
        if (b->isChecked())
            return {};
    return QString::fromUtf8("-Land skal veljast ovast til høgru");
}

// Shows the country error and reports true when there is one. The separator goes between "Feilur:"
// and the line break; " " gives "Feilur: ", then the message on the next line.
bool TdfrmShowSertificate::countryError(const QString &separator)
{
    const QString error = CheckImportCountry();
    if (error.isEmpty())
        return false;
    ShowErrorDialog(QStringLiteral("Feilur:") + separator + CrLf + error, ErrorCaption);
    return true;
}

void TdfrmShowSertificate::saveCertificate(TGenericSertificate &c, Tab tab)
{
    const CertificateForm form = readForm(tab);
    // The weight field shows the number it is read as (and says so when it is none), as it
    // always did on a save; the value itself comes from the form.
    QLineEdit *weight = m_advanced.weight;
    double shown = 0;
    if (tab == Advanced && !weight->text().trimmed().isEmpty())
        ValidateNumberEdit(weight, shown, 0);
    // Raises before anything of the certificate changed when a field does not convert.
    applyFormToCertificate(form, c);
    c.SendStatusChange = m_context.Settings().GetFveSendStatusUpdates();
    c.AttachPdfFile = m_context.Settings().GetFveAttachPdfFile();
    // A picture already set on the certificate is kept. Only an empty one takes the currently
    // active exporter picture.
    if (c.ExporterSignatureImageId.isEmpty())
        if (const TSignatureUser *active = m_context.UserSignatures().GetActive())
            c.ExporterSignatureImageId = active->Guid;
    // Without an importer text the importer picture is dropped. With one, a set picture is kept,
    // and an empty one takes the active importer picture.
    if (c.ImporterNameAndAddress.trimmed().isEmpty()) {
        c.ImporterSignatureImageId.clear();
    } else if (c.ImporterSignatureImageId.isEmpty()) {
        if (const TSignatureUser *active = m_context.ImporterSignatures().GetActive())
            c.ImporterSignatureImageId = active->Guid;
    }
}

void TdfrmShowSertificate::store(std::unique_ptr<TGenericSertificate> &pending, TGenericSertificate *c)
{
    // A certificate that is already stored is only updated.
    if (!pending) {
        m_context.store().UpdateCertificate(c);
        return;
    }
    // A new one is added to the store first, and the global list then takes ownership of it.
    m_context.store().AddCertificate(c);
    // Stored: from now on the certificate belongs to the global list and is found by its id.
    m_context.Certificates().Add(std::move(pending));
}

void TdfrmShowSertificate::SaveAdvanced(const QString &message)
{
    // On the first save of a new certificate, a new id, registration time, next certificate number
    // and open status are assigned. It is kept pending until store succeeds. If saveCertificate
    // throws, the pending one is reused on the next save, so no second number is drawn.
    if (!m_pendingAdv && !AdvCert()) {
        auto c = std::make_unique<TAdvSertificate>();
        c->Id = TSEQ::NewCertificateId();
        c->RegDate = NowDateTime();
        c->Number = m_context.Seq().NextCertNumber();
        c->Status = csOpen;
        m_advId = c->Id;
        m_pendingAdv = std::move(c);
    }
    TAdvSertificate *c = AdvCert();
    saveCertificate(*c, Advanced);
    c->Message = message;
    // The grid's rows replace the certificate's rows, read from the model's dataset.
    ReadRowsTable(m_models[0]->dataset(), c->Rows);
    store(m_pendingAdv, c);
}

// As SaveAdvanced, for the Simple tab, with its products and vessels.
void TdfrmShowSertificate::SaveSimple(const QString &message)
{
    if (!m_pendingSimple && !SimpleCert()) {
        auto c = std::make_unique<TSimpleSertificate>();
        c->Id = TSEQ::NewCertificateId();
        c->RegDate = NowDateTime();
        c->Number = m_context.Seq().NextCertNumber();
        c->Status = csOpen;
        m_simpleId = c->Id;
        m_pendingSimple = std::move(c);
    }
    TSimpleSertificate *c = SimpleCert();
    saveCertificate(*c, Simple);
    c->Message = message;
    ReadProductsTable(m_models[1]->dataset(), c->Products);
    ReadVesselsTable(m_models[2]->dataset(), c->Vessels);
    store(m_pendingSimple, c);
}

// ---- closing

bool TdfrmShowSertificate::FormCloseQuery()
{
    // The interactive close: the question may be asked.
    return closeQuery(true);
}

bool TdfrmShowSertificate::closeQuery(bool mayAsk)
{
    // Once the certificate is sent, closing neither asks nor saves.
    if (Sent)
        return true;
    // Without asking, the question takes its default answer, Yes: the certificate is saved. An end
    // of the program while the question stands (a signal closes the box) is no answer: it takes the
    // default too, and nothing more is asked, as when the program ends with the editor open.
    const auto confirm = [&mayAsk](const QString &question) {
        if (!mayAsk)
            return true;
        const ExitRequestWatch ending;
        const bool yes = Confirm(question);
        if (ending.requested())
            mayAsk = false;
        // A program end noticed during the question counts as Yes.
        return yes || !mayAsk;
    };
    bool asked = false;
    bool save = true;
    // Asks only for a new certificate with an empty grid. A new Advanced with 2 rows is saved
    // without a question. The Simple question comes only when Advanced did not ask.
    if (tabVisible(Advanced) && !AdvCert() && m_models[0]->rowCount() == 0) {
        asked = true;
        save = confirm(QString::fromUtf8("Vil tú goyma veiðuváttanina?"));
    }
    if (!asked && tabVisible(Simple) && !SimpleCert() && m_models[1]->rowCount() == 0 && m_models[2]->rowCount() == 0)
        save = confirm(QString::fromUtf8("Vil tú goyma veiðuváttanina?"));
    if (!save)
        return true;
    // A missing country blocks the close. Without asking, it is written to stderr; otherwise the
    // error box shows it. Either way the window stays open.
    if (!mayAsk) {
        const QString error = CheckImportCountry();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "Ledgrin: the open certificate is not saved: %s\n", error.toLocal8Bit().constData());
            return false;
        }
    } else if (countryError(QString())) {
        return false;
    }
    // Each visible tab is saved, so a new certificate saves both kinds.
    if (tabVisible(Advanced))
        SaveAdvanced(QString());
    if (tabVisible(Simple))
        SaveSimple(QString());
    return true;
}

void TdfrmShowSertificate::tryClose()
{
    // Work in progress or a close already running keeps this from starting again.
    if (m_busy || m_closing)
        return;
    m_closing = true;
    bool close = false;
    // An exception while saving is shown, and the window stays open, because close stays false.
    guarded([&] { close = FormCloseQuery(); });
    m_closing = false;
    if (close)
        done(QDialog::Accepted);
}

// Lifts m_busy for one close attempt. It is put back only if the window is still open, and the
// result is true when the window closed or was accepted.
bool TdfrmShowSertificate::closeThroughQuery()
{
    const bool wasBusy = m_busy;
    m_busy = false;
    tryClose();
    m_busy = wasBusy && isVisible();
    return !isVisible() || result() == QDialog::Accepted;
}

void TdfrmShowSertificate::endWithTheProgram()
{
    // Work under way (a download) keeps the window as its close would; it ends with the loops.
    if (m_busy || m_closing || !isVisible())
        return;
    m_closing = true;
    bool closed = false;
    try {
        // closeQuery(false) never asks. Any exception is written to stderr, and the window then
        // stays.
        closed = closeQuery(false);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Ledgrin: the open certificate could not be saved: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Ledgrin: the open certificate could not be saved\n");
    }
    std::fflush(stderr);
    m_closing = false;
    if (closed)
        done(QDialog::Accepted);
}

void TdfrmShowSertificate::reject()
{
    // Rejecting runs the same save path as closing. In this file the dialog is only finished with
    // Accepted.
    tryClose();
}

void TdfrmShowSertificate::keyPressEvent(QKeyEvent *event)
{
    // Escape ends a cell's edit or closes a pick list, which take it before it comes here; no key
    // closes the window itself, so a second Escape after a cell's never loses it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TdfrmShowSertificate::closeEvent(QCloseEvent *event)
{
    // The close is ignored here; tryClose calls done itself when closing is allowed.
    event->ignore();
    tryClose();
}

// Catches every exception, of any type, and shows it.
void TdfrmShowSertificate::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        ShowUnhandledError();
    }
}

// ---- toolbar

void TdfrmShowSertificate::SendRequest()
{
    // The country is checked before the message is asked for, so nothing is saved or sent without
    // one.
    if (countryError(QStringLiteral(" ")))
        return;
    QString message;
    // Cancelling the message sends and saves nothing.
    if (!MessageToFVEKeeper::ask(&message, this))
        return;
    // Each visible tab is saved with the message before sending.
    if (tabVisible(Advanced))
        SaveAdvanced(message);
    if (tabVisible(Simple))
        SaveSimple(message);
    TAdvSertificate *adv = AdvCert();
    TSimpleSertificate *simple = SimpleCert();
    // A kind with nothing to send is passed as null. Advanced needs rows; Simple needs products
    // and vessels both, so 3 products with no vessel are not sent.
    if (adv && adv->Rows.Count() == 0)
        adv = nullptr;
    if (simple && (simple->Products.Count() == 0 || simple->Vessels.Count() == 0))
        simple = nullptr;
    const bool advancedSent = adv != nullptr;
    const bool simpleSent = simple != nullptr;
    const bool ok = SendCertificatesToFVE(m_context, simple, adv, this);
    refreshPictures();
    // On failure the window stays open and Sent stays false.
    if (!ok)
        return;
    MessageToFVEKeeper::sendSucceeded();
    // Sent makes the next close skip the question and the save.
    Sent = true;
    if (tabVisible(Advanced) && !advancedSent)
        ShowInfoDialog(QString::fromUtf8("ADVANCE veiðuváttanin varð ikki send, tí hon innihelt ongar linjur."));
    if (tabVisible(Simple) && !simpleSent)
        ShowInfoDialog(QString::fromUtf8("SIMPLE veiðuváttanin varð ikki send, tí hon innihelt ongar linjur."));
    done(QDialog::Accepted);
}

void TdfrmShowSertificate::PrintPreview()
{
    if (countryError(QString()))
        return;
    QAction *print = m_print;
    // The action stays disabled while the preview runs. The Enable guard turns it back on at every
    // exit, including a throw from the save.
    print->setEnabled(false);
    struct Enable
    {
        QAction *a;
        ~Enable() { a->setEnabled(true); }
    } enableAgain{print};
    TGenericSertificate *c = nullptr;
    // Only the active tab is saved and previewed.
    if (activeTab() == Advanced) {
        SaveAdvanced(QString());
        c = AdvCert();
    } else {
        SaveSimple(QString());
        c = SimpleCert();
    }
    // The preview is emitted only when something is connected to it; otherwise the certificate's
    // number is logged.
    if (isSignalConnected(QMetaMethod::fromSignal(&TdfrmShowSertificate::previewRequested)))
        emit previewRequested(c);
    else
        qInfo("Ledgrin: no print-out is installed for the preview of certificate %d", c ? c->Number : 0);
    refreshPictures();
}

void TdfrmShowSertificate::TitleClick(EditorGrid grid, int column)
{
    const int g = int(grid);
    const bool modified = grid == EditorGrid::Rows ? RowsModified
                          : grid == EditorGrid::Products ? ProductsModified : VesselsModified;
    // Unsaved edits in the clicked grid are saved first, so the sort works on the certificate's
    // current list. For rows and products, a missing country stops the click; for vessels it is
    // not checked here.
    if (modified) {
        if (grid == EditorGrid::Rows && countryError(QStringLiteral(" ")))
            return;
        if (grid == EditorGrid::Products && countryError(QString()))
            return;
        if (grid == EditorGrid::Rows)
            SaveAdvanced(QString());
        else
            SaveSimple(QString());
    }
    // A new certificate whose kind was never saved has no list to sort.
    const bool haveList = grid == EditorGrid::Rows ? AdvCert() != nullptr : SimpleCert() != nullptr;
    if (!haveList)
        return;
    Sort &sort = m_sort[g];
    // A second click on the same column flips the direction; a new column starts ascending. Column
    // 2 gives ascending, again descending, then column 3 ascending.
    sort.ascending = sort.column == column ? !sort.ascending : true;
    sort.column = column;
    const QString field = QString::fromLatin1(m_models[g]->column(column).field);
    bool sorted = false;
    switch (grid) {
    case EditorGrid::Rows: sorted = SortRowsBy(AdvCert()->Rows, field, sort.ascending); break;
    case EditorGrid::Products: sorted = SortProductsBy(SimpleCert()->Products, field, sort.ascending); break;
    case EditorGrid::Vessels: sorted = SortVesselsBy(SimpleCert()->Vessels, field, sort.ascending); break;
    }
    // When the list was not sorted, the grid is left as it is.
    if (!sorted)
        return;
    // The grid is refilled from the sorted list and matches it again, so its modified flag is
    // cleared.
    m_models[g]->clearLines();
    switch (grid) {
    case EditorGrid::Rows: FillRows(AdvCert()->Rows); RowsModified = false; break;
    case EditorGrid::Products: FillProducts(SimpleCert()->Products); ProductsModified = false; break;
    case EditorGrid::Vessels: FillVessels(SimpleCert()->Vessels); VesselsModified = false; break;
    }
}

void TdfrmShowSertificate::SetProductCode()
{
    // A single shared dialog. A cancel changes nothing.
    TdfrmRegProduct &dialog = TdfrmRegProduct::Shared();
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    // Applies to the Advanced rows grid or the Simple products grid, following the active tab. The
    // model is then told which rows changed.
    EditorGridModel *m = m_models[activeTab() == Advanced ? 0 : 1];
    m->rowsChanged(ApplyProductCode(m->dataset(), dialog.code(), dialog.allLines()));
}

void TdfrmShowSertificate::MultiplyWeights()
{
    // The dialog offers the grid's distinct species and product codes. Weights are then multiplied
    // by the factor for the checked values, by species or by product code as the dialog says.
    EditorGridModel *m = m_models[activeTab() == Advanced ? 0 : 1];
    TdfrmMultiplyFactor dialog(this);
    dialog.setValues(DistinctValues(m->dataset(), QStringLiteral("Species")),
                     DistinctValues(m->dataset(), QStringLiteral("ProductCode")));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    // The :: prefix calls the free function, not this member of the same name.
    m->rowsChanged(::MultiplyWeights(m->dataset(), dialog.bySpecies() ? QStringLiteral("Species")
                                                                      : QStringLiteral("ProductCode"),
                                     dialog.checkedValues(), dialog.factor()));
}
