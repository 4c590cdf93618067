#include "frmshowsertificate.h"

#include "editordialogs.h"
#include "editorlogic.h"
#include "frmmain.h"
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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");
const QString CrLf = QStringLiteral("\r\n");
const char *const A = "_A";
const char *const S = "_S";

EditorPreviewHook &previewHook()
{
    static EditorPreviewHook hook;
    return hook;
}

QString name(const char *base, const char *suffix)
{
    return QString::fromLatin1(base) + QString::fromLatin1(suffix);
}

QString dateText(TDateTime value)
{
    return value == 0 ? QString() : FormatDateDMY(QString(), value);
}

TDateTime dateOrZero(const QString &text)
{
    return text.trimmed().isEmpty() ? TDateTime(0) : StrToDateTimeDMY(text.trimmed(), QString());
}

int intOrZero(const QString &text)
{
    return text.trimmed().isEmpty() ? 0 : StrToInt(text.trimmed());
}

// One entry per memo line that holds something: a trailing line break or an empty line between
// two entries would be stored as an empty entry and print as a blank line.
QStringList memoLines(const QPlainTextEdit *memo)
{
    QStringList lines;
    for (const QString &line : memo->toPlainText().split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            lines << line;
    return lines;
}

// The lookup list that F9 opens in a field of the transport box, by the field's name on either
// tab; -1 for every other field.
int F9PickList(const QString &objectName)
{
    const QString base = objectName.left(objectName.size() - 2);
    if (!objectName.endsWith(QLatin1String("_A")) && !objectName.endsWith(QLatin1String("_S")))
        return -1;
    if (base == QLatin1String("memTransportCompay"))
        return LookupTables::TransportCompanies;
    if (base == QLatin1String("edtTransporDeparturePlace"))
        return LookupTables::DeparturePlaces;
    if (base == QLatin1String("edtTransportVesselname") || base == QLatin1String("edtTransportFlight")
        || base == QLatin1String("edtTransportTruck"))
        return LookupTables::TransportVessels;
    return -1;
}

QString memoText(const QPlainTextEdit *memo)
{
    return memo->toPlainText().replace(QLatin1Char('\n'), CrLf);
}

void setMemo(QPlainTextEdit *memo, QString text)
{
    memo->setPlainText(text.replace(CrLf, QStringLiteral("\n")));
}

QPixmap pictureOf(const TSignatureUserList &list, const QString &guid)
{
    const TSignatureUser *p = guid.isEmpty() ? nullptr : list.FindByGuid(guid);
    return p ? QPixmap::fromImage(p->Image) : QPixmap();
}

QGroupBox *group(QWidget *parent, const QString &caption)
{
    auto *box = new QGroupBox(caption, parent);
    // The sections keep their own background under any style.
    box->setAutoFillBackground(true);
    return box;
}

} // namespace

void SetEditorPreviewHook(EditorPreviewHook hook)
{
    previewHook() = std::move(hook);
}

TdfrmShowSertificate::TdfrmShowSertificate(CertContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_lookups(LookupTables::shared(context.folder()))
{
    setObjectName(QStringLiteral("dfrmShowSertificate"));
    setWindowTitle(QString::fromUtf8("Veiðiváttan"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    auto *layout = new QVBoxLayout(this);
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("ToolBar1"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolbar->addAction(toolAction("acImportFromKavrin", QStringLiteral("Innles frá Kavrin"),
                                  QString::fromUtf8("Trýst her um tú ynskir at innlesa tíni keyp á Kavrin")));
    toolbar->addAction(toolAction("acPrint", QString::fromUtf8("Vís veiðiváttan"),
                                  QString::fromUtf8("Vís utskrift av veiðiváttan (preview)")));
    toolbar->addAction(toolAction("acSendRequestTOFVE", QString::fromUtf8("Send umbøn til FVE"),
                                  QString::fromUtf8("Send umbøn til veiðuváttan til Fiskiveiðueftirlitið")));
    toolbar->addAction(toolAction("acSetProduct", QString::fromUtf8("Áset produktkotu"),
                                  QString::fromUtf8("Áset produktu fyri linjunar")));
    toolbar->addAction(toolAction("acMultiply", QStringLiteral("Falda við faktori"),
                                  QStringLiteral("Falda vektirnar við ásettum faktori")));
    layout->addWidget(toolbar);

    auto *top = new QHBoxLayout;
    auto *invoiceBox = group(this, QString::fromUtf8("Tilknýt fakturanummar"));
    auto *invoice = new QLineEdit(invoiceBox);
    invoice->setObjectName(QStringLiteral("edtInvoiceNo"));
    invoice->installEventFilter(this);
    (new QVBoxLayout(invoiceBox))->addWidget(invoice);
    top->addWidget(invoiceBox);
    auto *remarkBox = group(this, QString::fromUtf8("Viðmerking"));
    auto *remark = new QLineEdit(remarkBox);
    remark->setObjectName(QStringLiteral("edtRemark"));
    (new QVBoxLayout(remarkBox))->addWidget(remark);
    top->addWidget(remarkBox, 2);
    auto *countryBox = group(this, QStringLiteral("Land"));
    auto *countryLayout = new QHBoxLayout(countryBox);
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
    m_pages->addTab(buildAdvancedTab(), QStringLiteral("Advanced"));
    m_pages->addTab(buildSimpleTab(), QStringLiteral("Simple"));
    layout->addWidget(m_pages, 1);

    connectChecks();
    connect(findChild<QAction *>(QStringLiteral("acImportFromKavrin")), &QAction::triggered, this,
            [this] { guarded([this] { ImportFromKavrin(*this); }); });
    connect(findChild<QAction *>(QStringLiteral("acPrint")), &QAction::triggered, this,
            [this] { guarded([this] { PrintPreview(); }); });
    connect(findChild<QAction *>(QStringLiteral("acSendRequestTOFVE")), &QAction::triggered, this,
            [this] { guarded([this] { SendRequest(); }); });
    connect(findChild<QAction *>(QStringLiteral("acSetProduct")), &QAction::triggered, this,
            [this] { guarded([this] { SetProductCode(); }); });
    connect(findChild<QAction *>(QStringLiteral("acMultiply")), &QAction::triggered, this,
            [this] { guarded([this] { MultiplyWeights(); }); });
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

QLineEdit *TdfrmShowSertificate::edit(const char *base, const char *suffix) const
{
    return findChild<QLineEdit *>(name(base, suffix));
}

QPlainTextEdit *TdfrmShowSertificate::memo(const char *base, const char *suffix) const
{
    return findChild<QPlainTextEdit *>(name(base, suffix));
}

QComboBox *TdfrmShowSertificate::combo(const char *base, const char *suffix) const
{
    return findChild<QComboBox *>(name(base, suffix));
}

QLabel *TdfrmShowSertificate::picture(const char *base, const char *suffix) const
{
    return findChild<QLabel *>(name(base, suffix));
}

// ---- building the tabs

namespace {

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

FormBuilder formIn(QGroupBox *box, const char *suffix)
{
    return {box, new QFormLayout(box), suffix};
}

QPushButton *pickButton(QWidget *parent, const char *objectName, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setMaximumWidth(caption.size() > 2 ? 60 : 30);
    return b;
}

} // namespace

QWidget *TdfrmShowSertificate::buildHeader(const char *suffix, bool readOnly, const char *emailLabel)
{
    auto *box = group(nullptr, QString());
    FormBuilder f = formIn(box, suffix);
    f.line("edtDocumentNO", QStringLiteral("Document number"), readOnly);
    f.line("edtAuthorityName", QStringLiteral("Validateing authority"), readOnly);
    f.line("edtAuthorityAddress", QStringLiteral("Address"), readOnly);
    f.line("edtAuthorityPhone", QStringLiteral("Tel."), readOnly);
    f.line("edtAuthorityEmail", QString::fromLatin1(emailLabel), readOnly);
    return box;
}

QWidget *TdfrmShowSertificate::buildExporter(const char *suffix, const QString &caption)
{
    auto *box = group(nullptr, caption);
    auto *h = new QHBoxLayout(box);
    auto *fields = new QWidget(box);
    auto *form = new QFormLayout(fields);
    FormBuilder f{fields, form, suffix};
    f.line("edtExporterName", QStringLiteral("Name"));
    f.line("edtExporterAddress", QStringLiteral("Address"));
    f.line("edtExporterSignature", QStringLiteral("Signature"));
    f.line("edtExporterDate", QStringLiteral("Date"));
    h->addWidget(fields, 1);
    auto *img = new QLabel(box);
    img->setObjectName(name("imgSignature", suffix));
    img->setFixedSize(170, 50);
    img->setScaledContents(true);
    img->setFrameShape(QFrame::Box);
    h->addWidget(img, 0, Qt::AlignBottom);
    return box;
}

QWidget *TdfrmShowSertificate::buildValidation(const char *suffix, const QString &caption)
{
    auto *box = group(nullptr, caption);
    FormBuilder f = formIn(box, suffix);
    f.line("edtAuthorityValidationName", QStringLiteral("Name/title"));
    f.line("edtAuthorityValidationSignature", QStringLiteral("Signature"));
    f.line("edtAuthorityValidationSigndate", QStringLiteral("Date"), true);
    return box;
}

QWidget *TdfrmShowSertificate::buildTransport(const char *suffix, const QString &caption)
{
    auto *box = group(nullptr, caption);
    FormBuilder f = formIn(box, suffix);
    auto pickTo = [&](const char *button, const QString &text, QWidget *target, int kind, bool withAddress) {
        QPushButton *b = pickButton(box, button, text);
        connect(b, &QPushButton::clicked, this, [this, target, kind, withAddress] {
            guarded([&] { pick(kind, target, withAddress); });
        });
        return b;
    };
    auto *vessel = new QLineEdit(box), *flight = new QLineEdit(box), *truck = new QLineEdit(box);
    auto *company = new QPlainTextEdit(box);
    auto *place = new QLineEdit(box);
    const QPair<QWidget *, const char *> named[] = {{vessel, "edtTransportVesselname"}, {flight, "edtTransportFlight"},
                                                    {truck, "edtTransportTruck"}, {company, "memTransportCompay"},
                                                    {place, "edtTransporDeparturePlace"}};
    for (const auto &[w, base] : named) {
        w->setObjectName(name(base, suffix));
        w->installEventFilter(this);
    }
    company->setTabChangesFocus(true);
    company->setMaximumHeight(70);
    f.add(QStringLiteral("Vessel name and flag"), vessel,
          pickTo(suffix == A ? "btnVessel_A" : "btnVessel_S", QStringLiteral(".."), vessel, LookupTables::TransportVessels, false));
    f.add(QStringLiteral("Flight number/airway bill number"), flight,
          pickTo(suffix == A ? "btnFlight_A" : "btnFlight_S", QStringLiteral(".."), flight, LookupTables::TransportVessels, false));
    f.add(QStringLiteral("Truck nationality and reg number."), truck,
          pickTo(suffix == A ? "btnTruck_A" : "btnTruck_S", QStringLiteral(".."), truck, LookupTables::TransportVessels, false));
    f.line("edtTransportRailway", QStringLiteral("Railway bill number"));
    f.line("edtTransportOther", QStringLiteral("Other transport documents"));
    f.memo("memContainers", QStringLiteral("Container number(s)"));
    f.add(QStringLiteral("Name and address of the transport company"), company,
          pickTo(suffix == A ? "btnTransportCompany_A" : "btnTransportCompany_S", QStringLiteral("Vel.."), company,
                 LookupTables::TransportCompanies, true));
    f.add(QStringLiteral("Port/airport/other place og departure:"), place,
          pickTo(suffix == A ? "btnDeparturePlace_A" : "btnDeparturePlace_S", QStringLiteral(".."), place,
                 LookupTables::DeparturePlaces, false));
    auto *country = new QComboBox(box);
    country->setObjectName(name("cbTransportCountry", suffix));
    country->setEditable(true);
    country->addItems({QStringLiteral("Faroe Islands"), QStringLiteral("Iceland"), QStringLiteral("Greenland")});
    country->setCurrentIndex(-1);
    f.add(QStringLiteral("Country"), country, nullptr);
    return box;
}

QWidget *TdfrmShowSertificate::buildImporter(const char *suffix, const QString &caption)
{
    auto *box = group(nullptr, caption);
    auto *h = new QHBoxLayout(box);
    auto *fields = new QWidget(box);
    FormBuilder f{fields, new QFormLayout(fields), suffix};
    auto *importer = new QPlainTextEdit(fields);
    importer->setObjectName(name("memNameAddressImporter", suffix));
    importer->setTabChangesFocus(true);
    importer->setMaximumHeight(70);
    QPushButton *b = pickButton(fields, suffix == A ? "btnImporter_A" : "btnImporter_S", QStringLiteral("Vel.."));
    connect(b, &QPushButton::clicked, this, [this, importer] {
        guarded([&] { pick(LookupTables::Importers, importer, true); });
    });
    f.add(QStringLiteral("Name and address of importer"), importer, b);
    f.line("edtImporterDecDate", QStringLiteral("Date"));
    f.line("edtSeal", QStringLiteral("Seal"));
    f.memo("memProductCNCode", QStringLiteral("Product CN code"));
    h->addWidget(fields, 1);
    auto *img = new QLabel(box);
    img->setObjectName(name("imgSignatureImporter", suffix));
    img->setFixedSize(170, 50);
    img->setScaledContents(true);
    img->setFrameShape(QFrame::Box);
    img->hide();
    h->addWidget(img, 0, Qt::AlignBottom);
    connect(importer, &QPlainTextEdit::textChanged, this, [this, suffix] { importerChanged(suffix); });
    return box;
}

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
        const bool number = column.type != DataPacketTable::FieldType::String && !column.isDate;
        setup.alignment = number ? Qt::AlignRight : Qt::AlignLeft;
        view->setColumnSetup(c, setup);
    }
    // The grid has marked the column and reopened the dataset; the editor sorts the certificate's
    // list and refills the grid from it.
    connect(view, &XDBGrid::titleClicked, this, [this, grid](int column, Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            guarded([&] { TitleClick(grid, column); });
    });
    m_models[g]->posted = [this, grid] { gridPosted(grid); };
    if (grid == EditorGrid::Rows)
        m_models[g]->beforePost = [this](int row, int field, const QVariant &value) {
            return beforeRowPost(row, field, value);
        };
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

QScrollArea *scrollPage(QWidget *content, const char *objectName)
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QString::fromLatin1(objectName));
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

} // namespace

QWidget *TdfrmShowSertificate::buildAdvancedTab()
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->addWidget(buildHeader(A, true, "Email"), 0, 0, 1, 2);
    grid->addWidget(gridPanel(EditorGrid::Rows, QStringLiteral("2. Fishing vessels")), 1, 0, 1, 2);
    auto *atSea = group(content, QStringLiteral("6. If transshipment at sea"));
    FormBuilder sea = formIn(atSea, "");
    sea.line("edtTransshipmentShipDate", QStringLiteral("Date"));
    sea.line("edtTransshipmentArea", QStringLiteral("Area"));
    sea.line("edtTransshipmentPos", QStringLiteral("Position"));
    grid->addWidget(atSea, 2, 0);
    auto *inPort = group(content, QStringLiteral("7. If transshipment within a port "));
    FormBuilder port = formIn(inPort, "");
    port.line("edtTransshipmentPortDate", QStringLiteral("Date"));
    port.line("edtTransshipmentPortname", QStringLiteral("Portname"));
    port.line("edtTransshipmentVesselname", QStringLiteral("Name of receiving vessel"));
    port.line("edtTransshipmentCallsign", QStringLiteral("Call sign"));
    port.line("edtTransshipmentIMO", QStringLiteral("IMO/Lloyds No"));
    port.line("edtTransshipmentMaster", QStringLiteral("Name of master of receiving vessel"));
    port.line("edtTransshipmentWeight", QStringLiteral("Estimated weight (kg)"));
    grid->addWidget(inPort, 2, 1);
    grid->addWidget(buildExporter(A, QStringLiteral("8. Name and address of exporter")), 3, 0);
    grid->addWidget(buildValidation(A, QStringLiteral("9. Authority validation")), 3, 1);
    grid->addWidget(buildTransport(A, QStringLiteral("10. Transport details, country of exportation")), 4, 0);
    grid->addWidget(buildImporter(A, QStringLiteral("11. Importer declaration")), 4, 1);
    m_scroll[Advanced] = scrollPage(content, "sbAdvanced");
    m_scroll[Advanced]->setProperty("tabName", QStringLiteral("tsAdvanced"));
    return m_scroll[Advanced];
}

QWidget *TdfrmShowSertificate::buildSimpleTab()
{
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    grid->addWidget(buildHeader(S, false, "Fax."), 0, 0, 1, 2);
    auto *description = new QLineEdit;
    description->setObjectName(QStringLiteral("edtDescrOfProduct"));
    grid->addWidget(gridPanel(EditorGrid::Products, QStringLiteral("1. Description of product"), description), 1, 0);
    auto *reference = group(content, QStringLiteral("2. Refrence of applicable conservation and management measures"));
    auto *management = new QComboBox(reference);
    management->setObjectName(QStringLiteral("cpManagement"));
    management->setEditable(true);
    management->addItems({QString::fromUtf8("Fiskidagaskipan undir Føroyum (Effort)"),
                          QString::fromUtf8("Kvotuskipan - allar leiðir (Quota)"),
                          QString::fromUtf8("Fiskiloyvi- allar leiðir (Licence)")});
    (new QVBoxLayout(reference))->addWidget(management);
    grid->addWidget(reference, 2, 0);
    grid->addWidget(gridPanel(EditorGrid::Vessels, QStringLiteral("3. List of vessels who have provided the catch")), 1,
                    1, 2, 1);
    grid->addWidget(buildExporter(S, QStringLiteral("4. Name of exporter")), 3, 0);
    grid->addWidget(buildValidation(S, QStringLiteral("5. Flag state authority validation")), 3, 1);
    grid->addWidget(buildTransport(S, QStringLiteral("6. Transport details, country of exportation")), 4, 0);
    grid->addWidget(buildImporter(S, QStringLiteral("7. Importer declaration")), 4, 1);
    m_scroll[Simple] = scrollPage(content, "sbSimple");
    return m_scroll[Simple];
}

// ---- field checks

void TdfrmShowSertificate::connectChecks()
{
    // Checked when editing ends. The error box takes the focus from the field, which ends the
    // editing once more: the guard keeps that from opening a second box under the first.
    auto dateCheck = [this](QLineEdit *e) {
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            checkField(e, [e] { e->setText(NormalizeDateText(e->text())); });
        });
    };
    for (const char *base : {"edtTransshipmentShipDate", "edtTransshipmentPortDate"})
        dateCheck(edit(base));
    for (const char *suffix : {A, S})
        for (const char *base : {"edtExporterDate", "edtImporterDecDate"})
            dateCheck(edit(base, suffix));
    QLineEdit *imo = edit("edtTransshipmentIMO");
    connect(imo, &QLineEdit::editingFinished, this, [this, imo] { checkField(imo, [imo] { CheckImoText(imo->text()); }); });
    QLineEdit *weight = edit("edtTransshipmentWeight");
    connect(weight, &QLineEdit::editingFinished, this, [this, weight] {
        checkField(weight, [weight] {
            if (weight->text().trimmed().isEmpty())
                return;
            double value = 0;
            if (!ValidateNumberEdit(weight, value, 0))
                throw EAppError(QStringLiteral("feilur"));
        });
    });
}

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
    UpdateTabCaptions();
}

bool TdfrmShowSertificate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString objectName = watched->objectName();
        if (objectName == QLatin1String("edtInvoiceNo") && !(key->modifiers() & Qt::ControlModifier)) {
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
            const int kind = F9PickList(objectName);
            if (kind >= 0) {
                auto *target = qobject_cast<QWidget *>(watched);
                guarded([&] { pick(kind, target, kind == LookupTables::TransportCompanies); });
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdfrmShowSertificate::pick(int kind, QWidget *target, bool withAddress)
{
    QString pickedName, pickedAddress;
    if (!PickFromLookup(*m_lookups, LookupTables::Kind(kind), this, &pickedName, &pickedAddress))
        return;
    if (auto *m = qobject_cast<QPlainTextEdit *>(target))
        setMemo(m, withAddress ? pickedName + CrLf + pickedAddress : pickedName);
    else if (auto *e = qobject_cast<QLineEdit *>(target))
        e->setText(pickedName);
    refreshPictures();
}

void TdfrmShowSertificate::importerChanged(const char *suffix)
{
    picture("imgSignatureImporter", suffix)->setVisible(!memo("memNameAddressImporter", suffix)->toPlainText().trimmed().isEmpty());
}

void TdfrmShowSertificate::refreshPictures()
{
    // Looked up by guid every time: the lists are read anew when a picture is loaded.
    const QPixmap exporter = pictureOf(m_context.UserSignatures(), m_exporterGuid);
    const QPixmap importer = pictureOf(m_context.ImporterSignatures(), m_importerGuid);
    for (const char *suffix : {A, S}) {
        picture("imgSignature", suffix)->setPixmap(exporter);
        picture("imgSignatureImporter", suffix)->setPixmap(importer);
    }
}

void TdfrmShowSertificate::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = m_scroll[activeTab()]->verticalScrollBar();
    bar->setValue(bar->value() - event->angleDelta().y());
    event->accept();
}

// ---- loading

TAdvSertificate *TdfrmShowSertificate::AdvCert() const
{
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
    return m_pages->isTabVisible(tab);
}

TdfrmShowSertificate::Tab TdfrmShowSertificate::activeTab() const
{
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
    for (QLineEdit *e : findChildren<QLineEdit *>())
        if (!qobject_cast<QComboBox *>(e->parentWidget()))
            e->clear();
    for (QPlainTextEdit *m : findChildren<QPlainTextEdit *>())
        m->clear();
    for (const char *suffix : {A, S})
        combo("cbTransportCountry", suffix)->setCurrentIndex(-1);
    for (EditorGridModel *m : m_models)
        m->clearLines();
}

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
        edit("edtInvoiceNo")->setText(QString::number(certificate->InvoiceNo));
        edit("edtRemark")->setText(certificate->Remark);
        m_country[std::min(int(certificate->ImportCountry), 2)]->setChecked(true);
        m_exporterGuid = certificate->ExporterSignatureImageId;
        m_importerGuid = certificate->ImporterSignatureImageId;
        m_occurrence = certificate->Occurrence;
        if (adv) {
            m_advId = adv->Id;
            FillRows(adv->Rows);
            loadAdvanced(*adv);
        } else {
            m_simpleId = simple->Id;
            FillProducts(simple->Products);
            FillVessels(simple->Vessels);
            loadSimple(*simple);
        }
    } else {
        m_pages->setTabVisible(Advanced, true);
        m_pages->setTabVisible(Simple, true);
        m_pages->setCurrentIndex(Advanced);
        const TSignatureUser *exporter = m_context.UserSignatures().GetActive();
        const TSignatureUser *importer = m_context.ImporterSignatures().GetActive();
        m_exporterGuid = exporter ? exporter->Guid : QString();
        m_importerGuid = importer ? importer->Guid : QString();
        newDefaults(A);
        newDefaults(S);
        combo("cpManagement")->setCurrentIndex(0);
        TSettings &settings = m_context.Settings();
        if (settings.GetImportCountryIsSet()) {
            m_country[std::min(int(settings.GetImportCountry()), 2)]->setChecked(true);
        } else {
            // An exclusive group cannot uncheck its last checked button.
            m_countries->setExclusive(false);
            for (QRadioButton *b : m_country)
                b->setChecked(false);
            m_countries->setExclusive(true);
        }
    }
    RowsModified = ProductsModified = VesselsModified = false;
    for (const char *suffix : {A, S})
        importerChanged(suffix);
    refreshPictures();
    UpdateTabCaptions();
}

void TdfrmShowSertificate::newDefaults(const char *suffix)
{
    TSettings &settings = m_context.Settings();
    edit("edtExporterName", suffix)->setText(settings.GetExporterName());
    edit("edtExporterAddress", suffix)->setText(settings.GetExporterAddress());
    edit("edtExporterSignature", suffix)->setText(settings.GetExporterSignature());
    edit("edtExporterDate", suffix)->setText(FormatDateDMY(QString(), NowDateTime()));
}

void TdfrmShowSertificate::loadCommon(const TGenericSertificate &c, const char *suffix)
{
    edit("edtDocumentNO", suffix)->setText(c.ValidationNo);
    edit("edtAuthorityName", suffix)->setText(c.ValidationName);
    edit("edtAuthorityAddress", suffix)->setText(c.ValidationAddress);
    edit("edtAuthorityPhone", suffix)->setText(c.ValidationTel);
    edit("edtAuthorityEmail", suffix)->setText(c.ValidationEmail);
    edit("edtExporterName", suffix)->setText(c.ExporterName);
    edit("edtExporterAddress", suffix)->setText(c.ExporterAddress);
    edit("edtExporterSignature", suffix)->setText(c.ExporterSign);
    edit("edtExporterDate", suffix)->setText(FormatDateDMY(QString(), c.ExporterSignDate));
    edit("edtAuthorityValidationName", suffix)->setText(c.ValidationEmployee);
    edit("edtAuthorityValidationSignature", suffix)->setText(c.ValidationSign);
    edit("edtAuthorityValidationSigndate", suffix)->setText(dateText(c.ValidationSignDate));
    edit("edtTransportVesselname", suffix)->setText(c.TransportVessel);
    edit("edtTransportFlight", suffix)->setText(c.TransportFlight);
    edit("edtTransportTruck", suffix)->setText(c.TransportTruck);
    edit("edtTransportRailway", suffix)->setText(c.TransportRailway);
    edit("edtTransportOther", suffix)->setText(c.TransportOther);
    memo("memContainers", suffix)->setPlainText(c.Containers.join(QLatin1Char('\n')));
    memo("memTransportCompay", suffix)->setPlainText(c.TransportCompanies.join(QLatin1Char('\n')));
    combo("cbTransportCountry", suffix)->setEditText(c.DepartureCountry);
    edit("edtTransporDeparturePlace", suffix)->setText(c.DeparturePlace);
    setMemo(memo("memNameAddressImporter", suffix), c.ImporterNameAndAddress);
    edit("edtImporterDecDate", suffix)->setText(dateText(c.ImporterDate));
    edit("edtSeal", suffix)->setText(c.ImporterSeal);
    setMemo(memo("memProductCNCode", suffix), c.ImporterProdCnCode);
}

void TdfrmShowSertificate::loadAdvanced(const TAdvSertificate &c)
{
    loadCommon(c, A);
    edit("edtTransshipmentShipDate")->setText(dateText(c.TransshipmentShipDate));
    edit("edtTransshipmentArea")->setText(c.TransshipmentArea);
    edit("edtTransshipmentPos")->setText(c.TransshipmentPosition);
    edit("edtTransshipmentPortDate")->setText(dateText(c.TransshipmentPortDate));
    edit("edtTransshipmentPortname")->setText(c.TransshipmentPort);
    edit("edtTransshipmentVesselname")->setText(c.ReceivingVesselName);
    edit("edtTransshipmentCallsign")->setText(c.ReceivingVesselCallSign);
    edit("edtTransshipmentIMO")->setText(c.ReceivingVesselImo == 0 ? QString() : QString::number(c.ReceivingVesselImo));
    edit("edtTransshipmentMaster")->setText(c.ReceivingVesselMaster);
    edit("edtTransshipmentWeight")->setText(c.TransshipmentWeight == 0 ? QString() : FormatNumber(0, c.TransshipmentWeight));
}

void TdfrmShowSertificate::loadSimple(const TSimpleSertificate &c)
{
    loadCommon(c, S);
    edit("edtDescrOfProduct")->setText(c.ProdDescription);
    combo("cpManagement")->setEditText(c.Management);
}

void TdfrmShowSertificate::FillRows(const TRowAdvancedList &rows)
{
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
    m_pages->setTabText(Advanced, QStringLiteral("Advanced (%1)").arg(m_models[0]->rowCount()));
    m_pages->setTabText(Simple,
                        QStringLiteral("Simple (%1/%2)").arg(m_models[1]->rowCount()).arg(m_models[2]->rowCount()));
}

// ---- saving

QString TdfrmShowSertificate::CheckImportCountry() const
{
    for (const QRadioButton *b : m_country)
        if (b->isChecked())
            return {};
    return QString::fromUtf8("-Land skal veljast ovast til høgru");
}

bool TdfrmShowSertificate::countryError(const QString &separator)
{
    const QString error = CheckImportCountry();
    if (error.isEmpty())
        return false;
    ShowErrorDialog(QStringLiteral("Feilur:") + separator + CrLf + error, ErrorCaption);
    return true;
}

void TdfrmShowSertificate::saveCommon(TGenericSertificate &c, const char *suffix)
{
    // Everything is read before anything changes: a field that does not convert leaves the
    // certificate as it was.
    const int invoice = intOrZero(edit("edtInvoiceNo")->text());
    int country = -1;
    for (int i = 0; i < 3; ++i)
        if (m_country[i]->isChecked())
            country = i;
    if (country < 0)
        throw EAppError(QStringLiteral("Land skal veljast"));
    const TDateTime exporterDate = StrToDateTimeDMY(edit("edtExporterDate", suffix)->text().trimmed(), QString());
    const TDateTime importerDate = dateOrZero(edit("edtImporterDecDate", suffix)->text());

    c.SendStatusChange = m_context.Settings().GetFveSendStatusUpdates();
    c.AttachPdfFile = m_context.Settings().GetFveAttachPdfFile();
    c.InvoiceNo = invoice;
    c.Remark = edit("edtRemark")->text();
    c.ImportCountry = TCertImportCountry(country);
    if (c.ExporterSignatureImageId.isEmpty())
        if (const TSignatureUser *active = m_context.UserSignatures().GetActive())
            c.ExporterSignatureImageId = active->Guid;
    c.ExporterName = edit("edtExporterName", suffix)->text();
    c.ExporterAddress = edit("edtExporterAddress", suffix)->text();
    c.ExporterSign = edit("edtExporterSignature", suffix)->text();
    c.ExporterSignDate = exporterDate;
    c.TransportVessel = edit("edtTransportVesselname", suffix)->text();
    c.TransportFlight = edit("edtTransportFlight", suffix)->text();
    c.TransportTruck = edit("edtTransportTruck", suffix)->text();
    c.TransportRailway = edit("edtTransportRailway", suffix)->text();
    c.TransportOther = edit("edtTransportOther", suffix)->text();
    c.Containers = memoLines(memo("memContainers", suffix));
    c.TransportCompanies = memoLines(memo("memTransportCompay", suffix));
    c.DepartureCountry = combo("cbTransportCountry", suffix)->currentText();
    c.DeparturePlace = edit("edtTransporDeparturePlace", suffix)->text();
    c.ImporterNameAndAddress = memoText(memo("memNameAddressImporter", suffix));
    c.ImporterDate = importerDate;
    c.ImporterSeal = edit("edtSeal", suffix)->text();
    c.ImporterProdCnCode = memoText(memo("memProductCNCode", suffix));
    if (c.ImporterNameAndAddress.trimmed().isEmpty()) {
        c.ImporterSignatureImageId.clear();
    } else if (c.ImporterSignatureImageId.isEmpty()) {
        if (const TSignatureUser *active = m_context.ImporterSignatures().GetActive())
            c.ImporterSignatureImageId = active->Guid;
    }
}

void TdfrmShowSertificate::store(std::unique_ptr<TGenericSertificate> &pending, TGenericSertificate *c)
{
    if (!pending) {
        m_context.store().UpdateCertificate(c);
        return;
    }
    m_context.store().AddCertificate(c);
    // Stored: from now on the certificate belongs to the global list and is found by its id.
    m_context.Certificates().Add(std::move(pending));
}

void TdfrmShowSertificate::SaveAdvanced(const QString &message)
{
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
    const TDateTime shipDate = dateOrZero(edit("edtTransshipmentShipDate")->text());
    const TDateTime portDate = dateOrZero(edit("edtTransshipmentPortDate")->text());
    const int imo = intOrZero(edit("edtTransshipmentIMO")->text());
    double weight = 0;
    if (!edit("edtTransshipmentWeight")->text().trimmed().isEmpty() && !ValidateNumberEdit(edit("edtTransshipmentWeight"), weight, 0))
        weight = 0;
    saveCommon(*c, A);
    c->Message = message;
    ReadRowsTable(m_models[0]->dataset(), c->Rows);
    c->TransshipmentShipDate = shipDate;
    c->TransshipmentPortDate = portDate;
    c->TransshipmentArea = edit("edtTransshipmentArea")->text();
    c->TransshipmentPosition = edit("edtTransshipmentPos")->text();
    c->TransshipmentPort = edit("edtTransshipmentPortname")->text();
    c->ReceivingVesselName = edit("edtTransshipmentVesselname")->text();
    c->ReceivingVesselCallSign = edit("edtTransshipmentCallsign")->text();
    c->ReceivingVesselImo = imo;
    c->ReceivingVesselMaster = edit("edtTransshipmentMaster")->text();
    c->TransshipmentWeight = weight;
    store(m_pendingAdv, c);
}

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
    saveCommon(*c, S);
    c->Message = message;
    ReadProductsTable(m_models[1]->dataset(), c->Products);
    ReadVesselsTable(m_models[2]->dataset(), c->Vessels);
    c->ProdDescription = edit("edtDescrOfProduct")->text();
    c->Management = combo("cpManagement")->currentText();
    store(m_pendingSimple, c);
}

// ---- closing

bool TdfrmShowSertificate::FormCloseQuery()
{
    if (Sent)
        return true;
    bool asked = false;
    bool save = true;
    if (tabVisible(Advanced) && !AdvCert() && m_models[0]->rowCount() == 0) {
        asked = true;
        save = Confirm(QString::fromUtf8("Vil tú goyma veiðuváttanina?"));
    }
    if (!asked && tabVisible(Simple) && !SimpleCert() && m_models[1]->rowCount() == 0 && m_models[2]->rowCount() == 0)
        save = Confirm(QString::fromUtf8("Vil tú goyma veiðuváttanina?"));
    if (!save)
        return true;
    if (countryError(QString()))
        return false;
    if (tabVisible(Advanced))
        SaveAdvanced(QString());
    if (tabVisible(Simple))
        SaveSimple(QString());
    return true;
}

void TdfrmShowSertificate::tryClose()
{
    if (m_busy || m_closing)
        return;
    m_closing = true;
    bool close = false;
    guarded([&] { close = FormCloseQuery(); });
    m_closing = false;
    if (close)
        done(QDialog::Accepted);
}

bool TdfrmShowSertificate::closeThroughQuery()
{
    const bool wasBusy = m_busy;
    m_busy = false;
    tryClose();
    m_busy = wasBusy && isVisible();
    return !isVisible() || result() == QDialog::Accepted;
}

void TdfrmShowSertificate::reject()
{
    tryClose();
}

void TdfrmShowSertificate::closeEvent(QCloseEvent *event)
{
    event->ignore();
    tryClose();
}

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
    if (countryError(QStringLiteral(" ")))
        return;
    QString message;
    if (!MessageToFVEKeeper::ask(&message, this))
        return;
    if (tabVisible(Advanced))
        SaveAdvanced(message);
    if (tabVisible(Simple))
        SaveSimple(message);
    TAdvSertificate *adv = AdvCert();
    TSimpleSertificate *simple = SimpleCert();
    if (adv && adv->Rows.Count() == 0)
        adv = nullptr;
    if (simple && (simple->Products.Count() == 0 || simple->Vessels.Count() == 0))
        simple = nullptr;
    const bool advancedSent = adv != nullptr;
    const bool simpleSent = simple != nullptr;
    const bool ok = SendCertificatesToFVE(m_context, simple, adv, this);
    refreshPictures();
    if (!ok)
        return;
    MessageToFVEKeeper::sendSucceeded();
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
    QAction *print = findChild<QAction *>(QStringLiteral("acPrint"));
    print->setEnabled(false);
    struct Enable
    {
        QAction *a;
        ~Enable() { a->setEnabled(true); }
    } enableAgain{print};
    TGenericSertificate *c = nullptr;
    if (activeTab() == Advanced) {
        SaveAdvanced(QString());
        c = AdvCert();
    } else {
        SaveSimple(QString());
        c = SimpleCert();
    }
    if (previewHook())
        previewHook()(m_context, c, this);
    else
        qInfo("Ledgrin: no print-out is installed for the preview of certificate %d", c ? c->Number : 0);
    refreshPictures();
}

void TdfrmShowSertificate::TitleClick(EditorGrid grid, int column)
{
    const int g = int(grid);
    const bool modified = grid == EditorGrid::Rows ? RowsModified
                          : grid == EditorGrid::Products ? ProductsModified : VesselsModified;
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
    sort.ascending = sort.column == column ? !sort.ascending : true;
    sort.column = column;
    const QString field = QString::fromLatin1(m_models[g]->column(column).field);
    bool sorted = false;
    switch (grid) {
    case EditorGrid::Rows: sorted = SortRowsBy(AdvCert()->Rows, field, sort.ascending); break;
    case EditorGrid::Products: sorted = SortProductsBy(SimpleCert()->Products, field, sort.ascending); break;
    case EditorGrid::Vessels: sorted = SortVesselsBy(SimpleCert()->Vessels, field, sort.ascending); break;
    }
    if (!sorted)
        return;
    m_models[g]->clearLines();
    switch (grid) {
    case EditorGrid::Rows: FillRows(AdvCert()->Rows); RowsModified = false; break;
    case EditorGrid::Products: FillProducts(SimpleCert()->Products); ProductsModified = false; break;
    case EditorGrid::Vessels: FillVessels(SimpleCert()->Vessels); VesselsModified = false; break;
    }
}

void TdfrmShowSertificate::SetProductCode()
{
    TdfrmRegProduct &dialog = TdfrmRegProduct::Shared();
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    EditorGridModel *m = m_models[activeTab() == Advanced ? 0 : 1];
    m->rowsChanged(ApplyProductCode(m->dataset(), dialog.code(), dialog.allLines()));
}

void TdfrmShowSertificate::MultiplyWeights()
{
    EditorGridModel *m = m_models[activeTab() == Advanced ? 0 : 1];
    TdfrmMultiplyFactor dialog(this);
    dialog.setValues(DistinctValues(m->dataset(), QStringLiteral("Species")),
                     DistinctValues(m->dataset(), QStringLiteral("ProductCode")));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    m->rowsChanged(::MultiplyWeights(m->dataset(), dialog.bySpecies() ? QStringLiteral("Species")
                                                                      : QStringLiteral("ProductCode"),
                                     dialog.checkedValues(), dialog.factor()));
}

// ---- the main window's side

void ConnectEditor(TdfrmMain &window, CertContext &context)
{
    TdfrmMain *w = &window;
    CertContext *c = &context;
    if (QAction *action = window.findChild<QAction *>(QStringLiteral("acNewCertificate")))
        QObject::connect(action, &QAction::triggered, w, [w, c] {
            try {
                w->CheckExporterData(true);
                w->CheckExporterSignature();
                TdfrmShowSertificate editor(*c, w);
                if (editor.ShowCertificate(nullptr)) {
                    w->RefreshOpenList();
                    w->RefreshWaitingList();
                }
            } catch (...) {
                ShowUnhandledError();
            }
        });
    window.editCertificate = [w, c](const QString &id, int occurrence) {
        TGenericSertificate *certificate = c->Certificates().FindById(id, occurrence);
        if (!certificate)
            return false;
        TdfrmShowSertificate editor(*c, w);
        return editor.ShowCertificate(certificate);
    };
}
