/*
 * Builds the settings window's tabs and connects their controls to the context's settings and
 * picture lists. It builds the web services, exporter, country and signature pages, then appends
 * the lookup-table and tools pages, and finally loads every field from the settings. The country
 * tab and the signature panels write to the settings or picture files as soon as they are clicked;
 * the web-service and exporter fields are written only by their "Goym" buttons, or by done while
 * ExporterRequired is set. Button work runs through guarded, which turns a thrown error into the
 * error box. Each signature panel keeps a current index into its list, and every panel action sets
 * or corrects that index and then calls refreshPanel to redraw.
 */
#include "frmsettings.h"

#include <algorithm>

#include "certprint.h"
#include "ledgrinservices.h"
#include "lookuptabs.h"
#include "repairtool.h"

#include "certificate/core/JpegDecoder.h"
#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/ui/filedialog.h"

#include <QAction>
#include <QCheckBox>
#include <QRegularExpression>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The caption of every error box this window opens.
const QString ErrorCaption = QString::fromUtf8("Feilboð");

// A function-local static, so the test seam exists on first use. It is empty until setFileChooser
// fills it, and while it is empty the load action falls back to the file dialog.
TdfrmSettings::FileChooser &chooser()
{
    static TdfrmSettings::FileChooser current;
    return current;
}

// Creates a line edit under the given parent and gives it the Latin-1 object name.
QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// autoDefault is turned off so that the button never becomes the dialog's Enter-key default.
// Pressing Enter in a field then does not press a "Goym" or "Royn samband" button.
QPushButton *button(const QString &caption, const char *name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Plain text, so a caption containing characters such as '<' is never read as rich text.
QLabel *plainLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// Replaces the static chooser for every later load. An empty function brings back the file dialog.
void TdfrmSettings::setFileChooser(FileChooser c)
{
    chooser() = std::move(c);
}

// Pages are added in a fixed order. The four named pages come first, so m_pages[WebServices]
// through m_pages[Signatures] match the Tab values. The lookup-table pages and the tools page
// follow, with m_pageTitles kept parallel to m_pages.
TdfrmSettings::TdfrmSettings(CertContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setObjectName(QStringLiteral("dfrmSettings"));
    setWindowTitle(QStringLiteral("Uppsetan"));
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    // Titles and object names go pair by pair; both arrays must keep the order of the Tab
    // enumeration and the same length.
    const QStringList titles{QString::fromUtf8("Markamót"), QStringLiteral("Name and address of exporter"),
                             QStringLiteral("Land"), QStringLiteral("Undirskriftir")};
    const char *names[] = {"tsWebServices", "tsExporter", "tsCountry", "tsSignatures"};
    for (int i = 0; i < titles.size(); ++i) {
        auto *page = new QWidget;
        page->setObjectName(QString::fromLatin1(names[i]));
        m_pages << page;
        m_pageTitles << titles[i];
        m_tabs->addTab(page, titles[i]);
    }
    buildWebServices(m_pages[WebServices]);
    buildExporter(m_pages[Exporter]);
    buildCountry(m_pages[Country]);
    buildSignatures(m_pages[Signatures]);
    // addLookupTabs adds its own tabs and returns their pages. Their titles are read back from the
    // tab widget, because only it knows them.
    for (QWidget *page : addLookupTabs(context.lookupTables(), m_tabs)) {
        m_pages << page;
        m_pageTitles << m_tabs->tabText(m_tabs->indexOf(page));
    }
    QWidget *tools = AddToolsTab(context, m_tabs);
    m_pages << tools;
    m_pageTitles << m_tabs->tabText(m_tabs->indexOf(tools));

    auto *close = button(QStringLiteral("Lat aftur"), "btnClose", this);
    // The close button goes through done, so a set ExporterRequired still gets its check before
    // the window closes.
    connect(close, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(bottom);
    resize(640, 460);

    // Runs last because it touches widgets from every page, including the test actions built in
    // buildSignatures.
    fillFromSettings();
}

// Two group boxes, FVE and Kavrin, each with its own URL field and its own "Goym" and "Royn
// samband" buttons.
void TdfrmSettings::buildWebServices(QWidget *page)
{
    auto *fve = new QGroupBox(QStringLiteral("FVE"), page);
    m_fveUrl = edit("edtFVEURL", fve);
    m_userKey = edit("edtUserkey", fve);
    m_sendUpdates = new QCheckBox(QStringLiteral("Send teldupost tá støða broytist:"), fve);
    m_sendUpdates->setObjectName(QStringLiteral("chkSendUpdates"));
    m_attachPdf = new QCheckBox(QString::fromUtf8("Viðheft PDF fílu við veiðiváttan:"), fve);
    m_attachPdf->setObjectName(QStringLiteral("chkAttachPDFFile"));
    m_useHttps = new QCheckBox(QStringLiteral("Brúka http(s) kryptering"), fve);
    m_useHttps->setObjectName(QStringLiteral("chkUseHTTPS"));
    auto *saveFve = button(QStringLiteral("Goym"), "btnSaveFVE", fve);
    auto *testFve = button(QStringLiteral("Royn samband"), "btnTestFVE", fve);
    auto *fveForm = new QFormLayout(fve);
    fveForm->addRow(QStringLiteral("URL:"), m_fveUrl);
    fveForm->addRow(plainLabel(QString::fromUtf8("Brúkaralykilin ið gevur tær atgongd til markamótið hjá "
                                                 "Fiskiveiðieftirlitinum:"),
                               fve));
    fveForm->addRow(QStringLiteral("User key:"), m_userKey);
    fveForm->addRow(m_sendUpdates);
    fveForm->addRow(m_attachPdf);
    fveForm->addRow(m_useHttps);
    auto *fveButtons = new QHBoxLayout;
    fveButtons->addStretch();
    fveButtons->addWidget(saveFve);
    fveButtons->addWidget(testFve);
    fveForm->addRow(fveButtons);

    auto *kavrin = new QGroupBox(QStringLiteral("Kavrin"), page);
    m_kavrinUrl = edit("edtKavrinURL", kavrin);
    auto *saveKavrin = button(QStringLiteral("Goym"), "btnSaveKavrin", kavrin);
    auto *testKavrin = button(QStringLiteral("Royn samband"), "btnTestKavrin", kavrin);
    auto *kavrinForm = new QFormLayout(kavrin);
    kavrinForm->addRow(QStringLiteral("URL:"), m_kavrinUrl);
    auto *kavrinButtons = new QHBoxLayout;
    kavrinButtons->addStretch();
    kavrinButtons->addWidget(saveKavrin);
    kavrinButtons->addWidget(testKavrin);
    kavrinForm->addRow(kavrinButtons);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(fve);
    layout->addWidget(kavrin);
    layout->addStretch();

    // toggled fires on user clicks and on setChecked calls that change the state. The attach-PDF
    // box only means something while updates are sent, so it is shown and enabled only then.
    // Unchecking updates also unticks it, so the next saveFVE stores false.
    connect(m_sendUpdates, &QCheckBox::toggled, this, [this](bool on) {
        m_attachPdf->setEnabled(on);
        m_attachPdf->setVisible(on);
        if (!on)
            m_attachPdf->setChecked(false);
    });
    // clicked rather than toggled: only a user's click rewrites the URL. The setChecked in
    // fillFromSettings, which derives the box from the URL, leaves the URL alone.
    connect(m_useHttps, &QCheckBox::clicked, this, [this](bool on) { setHttps(on); });
    // The test buttons do not save the fields first; only the "Goym" buttons call saveFVE and
    // saveKavrin.
    connect(saveFve, &QPushButton::clicked, this, [this] { guarded([this] { saveFVE(); }); });
    connect(testFve, &QPushButton::clicked, this, [this] { guarded([this] { testFVE(); }); });
    // The local QPushButton pointers named saveKavrin and testKavrin hide the member functions
    // inside this scope, so the calls need this->.
    connect(saveKavrin, &QPushButton::clicked, this, [this] { guarded([this] { this->saveKavrin(); }); });
    connect(testKavrin, &QPushButton::clicked, this, [this] { guarded([this] { this->testKavrin(); }); });
}

// Name, address and signing staff member of the exporter. They are saved only by this page's
// "Goym", or by done while ExporterRequired is set.
void TdfrmSettings::buildExporter(QWidget *page)
{
    m_name = edit("edtName", page);
    m_address = edit("edtAddress", page);
    m_signature = edit("edtSignature", page);
    auto *save = button(QStringLiteral("Goym"), "btnSaveExporter", page);
    auto *form = new QFormLayout(page);
    form->addRow(QStringLiteral("Navn:"), m_name);
    form->addRow(QStringLiteral("Addressa:"), m_address);
    form->addRow(plainLabel(QString::fromUtf8("Navnið á starvsfólkinum, sum undirskrivar vegna útflytara"), page));
    form->addRow(QString::fromUtf8("Starvsfólk"), m_signature);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    form->addRow(buttons);
    connect(save, &QPushButton::clicked, this, [this] { guarded([this] { saveExporter(); }); });
}

// The checkbox turns the default import country on or off and hides or shows the radio group with
// it. Each click is written to the settings at once.
void TdfrmSettings::buildCountry(QWidget *page)
{
    m_countryIsSet = new QCheckBox(QStringLiteral("Aktivera forvalt móttøkuland"), page);
    m_countryIsSet->setObjectName(QStringLiteral("chkDefaultImportCountryIsSet"));
    m_countryGroup = new QGroupBox(QStringLiteral("Land"), page);
    m_countryGroup->setObjectName(QStringLiteral("grpLand"));
    m_eu = new QRadioButton(QStringLiteral("EU"), m_countryGroup);
    m_eu->setObjectName(QStringLiteral("rgrpEU"));
    m_uk = new QRadioButton(QStringLiteral("UK"), m_countryGroup);
    m_uk->setObjectName(QStringLiteral("rgrpUK"));
    m_japan = new QRadioButton(QStringLiteral("Japan"), m_countryGroup);
    m_japan->setObjectName(QStringLiteral("rgrpJAPAN"));
    auto *group = new QVBoxLayout(m_countryGroup);
    group->addWidget(m_eu);
    group->addWidget(m_uk);
    group->addWidget(m_japan);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_countryIsSet);
    layout->addWidget(m_countryGroup);
    layout->addStretch();
    // clicked, not toggled, so the setChecked calls in fillFromSettings do not write to the
    // settings through this path.
    connect(m_countryIsSet, &QCheckBox::clicked, this, [this](bool on) {
        guarded([&] {
            m_countryGroup->setVisible(on);
            m_context.Settings().SetImportCountryIsSet(on);
        });
    });
    // Pairs each radio button with the country it stores. The loop wires all three alike.
    const std::pair<QRadioButton *, TCertImportCountry> countries[] = {{m_eu, icEU}, {m_uk, icUK}, {m_japan, icJapan}};
    // The structured binding is copied into the capture by name (country = country), because a
    // C++17 lambda cannot capture a structured binding directly.
    for (const auto &[radio, country] : countries)
        connect(radio, &QRadioButton::clicked, this,
                [this, country = country] { guarded([&] { m_context.Settings().SetImportCountry(country); }); });
}

// Builds two identical panels, p 0 for the exporter and p 1 for the importer. The name arrays are
// indexed by p and, for actions, by the slot load, prior, next, remove. The test-print box and the
// size hints follow the panels.
void TdfrmSettings::buildSignatures(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    const char *panelTitles[] = {"Exporter signature mynd", "Importer signature mynd"};
    const char *pictureNames[] = {"imgSignature", "imgSignatureImporter"};
    const char *positionNames[] = {"lblSignatureIndexCaption", "lblSignatureImporterIndexCaption"};
    const char *useNames[] = {"chkUseSignature", "chkUseSignatureImporter"};
    const char *actionNames[2][4] = {{"acLoadSignature", "acPrior", "acNext", "acDeleteSignature"},
                                     {"acLoadSignatureImporter", "acPriorImporter", "acNextImporter",
                                      "acDeleteSignatureImporter"}};
    const QString hints[4] = {QStringLiteral("Vel eina mynd við undirskriftini"),
                              QStringLiteral("Blaða til myndina aftanfyri"),
                              QStringLiteral("Blaða til myndina fammanfyri"), QStringLiteral("Strika valdu mynd")};
    const QString captions[4] = {QStringLiteral("Les inn..."), QStringLiteral("<"), QStringLiteral(">"),
                                 QStringLiteral("Strika")};
    for (int p = 0; p < 2; ++p) {
        const bool importer = p == 1;
        PanelWidgets &w = m_panels[p];
        auto *box = new QGroupBox(QString::fromLatin1(panelTitles[p]), page);
        w.picture = new QLabel(box);
        w.picture->setObjectName(QString::fromLatin1(pictureNames[p]));
        w.picture->setFixedSize(170, 50);
        w.picture->setFrameShape(QFrame::Box);
        w.picture->setScaledContents(true);
        w.position = new QLabel(box);
        w.position->setObjectName(QString::fromLatin1(positionNames[p]));
        w.use = new QCheckBox(QStringLiteral("Brúka hesa undirskriftina"), box);
        w.use->setObjectName(QString::fromLatin1(useNames[p]));
        auto *buttons = new QHBoxLayout;
        // Addresses of the panel's four action members, in the order of captions and hints, so the
        // loop can store each new action in its member.
        QAction **actions[4] = {&w.load, &w.prior, &w.next, &w.remove};
        for (int a = 0; a < 4; ++a) {
            auto *action = new QAction(captions[a], this);
            action->setObjectName(QString::fromLatin1(actionNames[p][a]));
            action->setToolTip(hints[a]);
            *actions[a] = action;
            auto *tool = new QToolButton(box);
            tool->setDefaultAction(action);
            buttons->addWidget(tool);
        }
        buttons->addStretch();
        auto *grid = new QVBoxLayout(box);
        auto *row = new QHBoxLayout;
        row->addWidget(w.picture);
        auto *side = new QVBoxLayout;
        side->addWidget(w.position);
        side->addWidget(w.use);
        row->addLayout(side);
        row->addStretch();
        grid->addLayout(row);
        grid->addLayout(buttons);
        layout->addWidget(box);

        // The test seam, or else the open-file dialog filtered to JPG. An empty name means cancel,
        // and nothing is loaded.
        connect(w.load, &QAction::triggered, this, [this, importer] {
            const QString file = chooser() ? chooser()(this)
                                           : AskFileName(this, FileDialogMode::Open, QString(), QStringLiteral("JPG (*.jpg)"));
            if (!file.isEmpty())
                guarded([&] { loadSignature(importer, file); });
        });
        // Stepping goes through showSignature, which ignores an index outside the list. At the
        // first or last picture the step does nothing, even apart from refreshPanel disabling the
        // button.
        connect(w.prior, &QAction::triggered, this, [this, importer] { showSignature(importer, indexOf(importer) - 1); });
        connect(w.next, &QAction::triggered, this, [this, importer] { showSignature(importer, indexOf(importer) + 1); });
        connect(w.remove, &QAction::triggered, this, [this, importer] { guarded([&] { deleteSignature(importer); }); });
        connect(w.use, &QCheckBox::clicked, this,
                [this, importer](bool on) { guarded([&] { useSignatureClicked(importer, on); }); });
    }
    // The MB figure is MaxBytes divided by 1,048,576 in integer arithmetic. A bound of 5,242,880
    // bytes shows as 5, and any remainder below a whole MB is dropped from the hint.
    auto *hintsLabel = plainLabel(QString::fromUtf8("- Bara jpg mynd kann nýtast.\n"
                                                    "- Støddin á myndini, má ikki verða meira enn %1 MB.\n"
                                                    "- Myndin sæst best við hædd 50pix og vídd 170pix. (50x170)")
                                      .arg(jpegbounds::MaxBytes / (1024 * 1024)),
                                  page);
    layout->addWidget(hintsLabel);
    auto *test = new QGroupBox(QStringLiteral("Royn undirskriftinar"), page);
    auto *testLayout = new QHBoxLayout(test);
    // The two test prints; refreshPanel enables them only while the exporter panel shows a
    // picture.
    m_testA = new QAction(QStringLiteral("Advanced"), this);
    m_testA->setObjectName(QStringLiteral("acTestSignatureA"));
    m_testS = new QAction(QStringLiteral("Simple"), this);
    m_testS->setObjectName(QStringLiteral("acTestSignatureS"));
    for (QAction *a : {m_testA, m_testS}) {
        auto *tool = new QToolButton(test);
        tool->setDefaultAction(a);
        testLayout->addWidget(tool);
    }
    testLayout->addStretch();
    layout->addWidget(test);
    // The test print shows the exporter tab's fields and the pictures shown on this tab.
    const auto testPrint = [this](TCertType kind) {
        // The pictures are taken at each panel's current index, which is the picture being looked
        // at and not necessarily the active one. An index outside its list leaves that picture's
        // guid empty.
        SignatureTestPrint print;
        print.kind = kind;
        print.exporterName = m_name->text();
        print.exporterAddress = m_address->text();
        print.exporterSign = m_signature->text();
        const TSignatureUserList &exporters = m_context.UserSignatures();
        if (UserSignatureIndex >= 0 && UserSignatureIndex < exporters.Count())
            print.exporterPicture = exporters.GetItem(UserSignatureIndex)->Guid;
        const TSignatureUserList &importers = m_context.ImporterSignatures();
        if (ImporterSignatureIndex >= 0 && ImporterSignatureIndex < importers.Count())
            print.importerPicture = importers.GetItem(ImporterSignatureIndex)->Guid;
        PreviewSignatureTest(m_context, print, this);
    };
    // testPrint is copied into the slot. The inner lambda captures by reference, which holds
    // because guarded runs it before returning.
    connect(m_testA, &QAction::triggered, this, [this, testPrint] { guarded([&] { testPrint(ctAdvanced); }); });
    connect(m_testS, &QAction::triggered, this, [this, testPrint] { guarded([&] { testPrint(ctSimple); }); });
    layout->addStretch();
}

// Loads every control from the settings and lists. It clears FocusControl and ExporterRequired, so
// a caller must set those after the window is built.
void TdfrmSettings::fillFromSettings()
{
    TSettings &s = m_context.Settings();
    m_userKey->setText(s.GetFveUserKey());
    m_name->setText(s.GetExporterName());
    m_address->setText(s.GetExporterAddress());
    m_signature->setText(s.GetExporterSignature());
    m_kavrinUrl->setText(s.GetKavrinUrl());
    m_fveUrl->setText(s.GetFveUrl());
    m_sendUpdates->setChecked(s.GetFveSendStatusUpdates());
    m_attachPdf->setChecked(s.GetFveAttachPdfFile());
    // Repeats what the toggled slot does, because setChecked emits toggled only on a change. If
    // the box was already unchecked, the slot would not run and the attach-PDF box would keep its
    // state.
    m_attachPdf->setEnabled(m_sendUpdates->isChecked());
    m_attachPdf->setVisible(m_sendUpdates->isChecked());
    if (!m_sendUpdates->isChecked())
        m_attachPdf->setChecked(false);
    m_useHttps->setChecked(m_fveUrl->text().trimmed().toLower().contains(QStringLiteral("https")));
    FocusControl = nullptr;
    ExporterRequired = false;

    const bool countrySet = s.GetImportCountryIsSet();
    m_countryIsSet->setChecked(countrySet);
    m_countryGroup->setVisible(countrySet);
    s.SetImportCountryIsSet(countrySet);
    const TCertImportCountry country = s.GetImportCountry();
    (country == icUK ? m_uk : country == icJapan ? m_japan : m_eu)->setChecked(true);
    s.SetImportCountry(country);

    // The exporter panel opens on the active picture; -1 when there is none, and refreshPanel then
    // shows an empty panel.
    UserSignatureIndex = m_context.UserSignatures().IndexOfActive();
    const TSignatureUserList &importers = m_context.ImporterSignatures();
    // With no active importer picture the panel opens on the last one. An empty list gives Count()
    // - 1, which is -1, and an empty panel.
    ImporterSignatureIndex = importers.IndexOfActive() >= 0 ? importers.IndexOfActive() : importers.Count() - 1;
    refreshPanel(false);
    refreshPanel(true);
}

// m_pages holds the named pages at their Tab values, so the enum indexes it directly.
void TdfrmSettings::setActiveTab(Tab tab)
{
    m_tabs->setCurrentWidget(m_pages[tab]);
}

void TdfrmSettings::showOnlyTabs(const QList<Tab> &tabs)
{
    // The lookup-table pages follow the named tabs and have no Tab value of their own: compare by
    // index, never by casting an index past the enumeration.
    for (int i = 0; i < m_pages.size(); ++i) {
        // Only the first four pages can match a Tab. The lookup-table and tools pages always end
        // up hidden here. An empty list hides every page and leaves the current page as it is.
        const bool shown = std::any_of(tabs.begin(), tabs.end(), [i](Tab t) { return int(t) == i; });
        m_tabs->setTabVisible(m_tabs->indexOf(m_pages[i]), shown);
    }
    if (!tabs.isEmpty())
        setActiveTab(tabs.first());
}

// Looks the page up by widget, since hidden tabs keep their index in the tab widget.
bool TdfrmSettings::tabVisible(Tab tab) const
{
    return m_tabs->isTabVisible(m_tabs->indexOf(m_pages[tab]));
}

// Focus is set after the base class has shown the window, so the widget is visible and can take
// it.
void TdfrmSettings::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FocusControl)
        FocusControl->setFocus();
}

// Every close route through done comes here, including the close button and a reject. When
// ExporterRequired is set and a field is blank, the error is shown and the window stays open.
// After a successful save, saveExporter clears the flag, so later closes pass straight through.
void TdfrmSettings::done(int result)
{
    if (ExporterRequired) {
        try {
            saveExporter();
        } catch (const std::exception &e) {
            ShowErrorDialog(QString::fromUtf8(e.what()), ErrorCaption);
            return;
        }
    }
    QDialog::done(result);
}

// EAbort is dropped without a box; any other std::exception shows its text. Exceptions of other
// types are not caught here.
void TdfrmSettings::guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()), ErrorCaption);
    }
}

// The first blank field is the one reported, in the order name, address, signature. Nothing is
// saved unless all three hold text. Blankness is judged on trimmed text, but the text is stored as
// typed.
void TdfrmSettings::saveExporter()
{
    if (m_name->text().trimmed().isEmpty())
        throw EAppError(QStringLiteral("Navn skal ásetast"));
    if (m_address->text().trimmed().isEmpty())
        throw EAppError(QStringLiteral("Addressa skal ásetast"));
    if (m_signature->text().trimmed().isEmpty())
        throw EAppError(QStringLiteral("Signaturur skal ásetast"));
    TSettings &s = m_context.Settings();
    s.SetExporterName(m_name->text());
    s.SetExporterAddress(m_address->text());
    s.SetExporterSignature(m_signature->text());
    ExporterRequired = false;
}

// Stores the four FVE fields as they stand, without checks.
void TdfrmSettings::saveFVE()
{
    TSettings &s = m_context.Settings();
    s.SetFveUrl(m_fveUrl->text());
    s.SetFveUserKey(m_userKey->text());
    s.SetFveSendStatusUpdates(m_sendUpdates->isChecked());
    s.SetFveAttachPdfFile(m_attachPdf->isChecked());
}

void TdfrmSettings::saveKavrin()
{
    m_context.Settings().SetKavrinUrl(m_kavrinUrl->text());
}

// Only an empty result from the connection test shows the success box; this method shows nothing
// for a non-empty one.
void TdfrmSettings::testFVE()
{
    if (TestFVEConnection(m_context).isEmpty())
        ShowInfoDialog(QString::fromUtf8("Sambandið til FVE er íordan"));
}

void TdfrmSettings::testKavrin()
{
    if (TestKavrinConnection(m_context).isEmpty())
        ShowInfoDialog(QString::fromUtf8("Sambandið til Kavrin er íordan"));
}

void TdfrmSettings::setHttps(bool on)
{
    // Only the scheme changes: the path of a web service may be case-sensitive, so the rest of
    // the address stays as typed. An address without an http(s) scheme is left alone.
    QString url = m_fveUrl->text().trimmed();
    static const QRegularExpression scheme(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = scheme.match(url);
    if (match.hasMatch())
        url.replace(0, match.capturedLength(), on ? QStringLiteral("https://") : QStringLiteral("http://"));
    m_fveUrl->setText(url);
}

// The importer list or the exporter (user) list, matching the panel.
TSignatureUserList &TdfrmSettings::signatures(bool importer)
{
    return importer ? m_context.ImporterSignatures() : m_context.UserSignatures();
}

// The file behind each panel's pictures, passed to every call that changes that list on disk.
QString TdfrmSettings::signatureFile(bool importer) const
{
    return m_context.file(importer ? certfiles::SignatureImporter : certfiles::SignatureUser);
}

// Redraws one panel from its current index. An index past the end is pulled back to the last
// picture; with 3 pictures, index 5 becomes 2. The position reads one-based, so index 1 of 4 shows
// "2/4". Prior is enabled above index 0 and next below the last. The test prints follow the
// exporter panel only.
void TdfrmSettings::refreshPanel(bool importer)
{
    PanelWidgets &w = m_panels[importer ? 1 : 0];
    TSignatureUserList &list = signatures(importer);
    int &index = indexOf(importer);
    if (index >= list.Count())
        index = list.Count() - 1;
    const bool shown = index >= 0;
    if (shown) {
        const TSignatureUser *item = list.GetItem(index);
        w.picture->setPixmap(QPixmap::fromImage(list.Picture(item)));
        w.position->setText(QStringLiteral("%1/%2").arg(index + 1).arg(list.Count()));
        w.use->setChecked(item->Use);
    } else {
        w.picture->clear();
    }
    w.position->setVisible(shown);
    w.use->setVisible(shown);
    w.prior->setEnabled(index > 0);
    w.next->setEnabled(shown && index < list.Count() - 1);
    w.remove->setEnabled(shown);
    if (!importer) {
        m_testA->setEnabled(shown);
        m_testS->setEnabled(shown);
    }
}

// An index outside the list is ignored, so stepping past either end leaves the panel as it is.
void TdfrmSettings::showSignature(bool importer, int index)
{
    if (index < 0 || index >= signatures(importer).Count())
        return;
    indexOf(importer) = index;
    refreshPanel(importer);
}

// Checks in order: extension, file size, then the picture's content. Only then is the file read
// and added. The size check comes before any read, so an oversized file is never loaded.
void TdfrmSettings::loadSignature(bool importer, const QString &fileName)
{
    // Only the extension is compared, trimmed and in upper case: "a.jpg" and "a.JPG" pass,
    // "a.jpeg" fails.
    if (QFileInfo(fileName).suffix().trimmed().toUpper() != QLatin1String("JPG"))
        throw EAppError(QStringLiteral("Undirskriftin skal verða JPG mynd"));
    // Not read at all past the decoder's bound: a file of gigabytes is no picture to read whole.
    if (QFileInfo(fileName).size() > jpegbounds::MaxBytes)
        throw EAppError(QString::fromUtf8("Støddin kann ikki verða meira enn %1 MB.").arg(jpegbounds::MaxBytes / (1024 * 1024)));
    const QByteArray bytes = ReadWholeFile(fileName);
    // The rule for every picture that comes in; a photo takes a moment to check, and the window
    // keeps painting meanwhile.
    if (const QString why = CheckIncomingPictureWhileWaiting(bytes); !why.isEmpty())
        throw EAppError(why);
    const QString file = signatureFile(importer);
    // The flag is true only when this list holds no picture yet.
    AddSignaturePicture(bytes, signatures(importer).Count() == 0, file);
    if (importer)
        m_context.ReloadImporterSignatures();
    else
        m_context.ReloadUserSignatures();
    // After the list is read again from its file, the panel moves to its last picture.
    indexOf(importer) = signatures(importer).Count() - 1;
    refreshPanel(importer);
}

// Acts on the picture at the panel's index. Any other picture of the list is made inactive first,
// so at most one stays active. An importer may end with none; the exporter may not.
void TdfrmSettings::useSignatureClicked(bool importer, bool checked)
{
    PanelWidgets &w = m_panels[importer ? 1 : 0];
    TSignatureUserList &list = signatures(importer);
    const int index = indexOf(importer);
    if (index < 0 || index >= list.Count())
        return;
    // Unticking the exporter's picture is refused and the box is ticked again, with its signals
    // blocked.
    if (!importer && !checked) {
        ShowErrorDialog(QString::fromUtf8("Ein undirskrift skal altíð verða vald"), ErrorCaption);
        const QSignalBlocker block(w.use);
        w.use->setChecked(true);
        return;
    }
    const QString file = signatureFile(importer);
    list.ClearActive(file);
    TSignatureUser *item = list.GetItem(index);
    SetSignatureUserActive(item->Guid, checked, file);
    item->Use = checked;
}

// Refuses while any certificate still refers to the picture's guid, and names those certificates'
// numbers one per line. It also refuses the exporter's active picture, and asks before it deletes
// anything.
void TdfrmSettings::deleteSignature(bool importer)
{
    TSignatureUserList &list = signatures(importer);
    const int index = indexOf(importer);
    if (index < 0 || index >= list.Count())
        return;
    TSignatureUser *item = list.GetItem(index);
    QString users;
    const TGenericSertificateList &certificates = m_context.Certificates();
    // The certificates are scanned from last to first, so the numbers appear in reverse list
    // order.
    for (int i = certificates.Count() - 1; i >= 0; --i) {
        const TGenericSertificate *c = certificates.GetItem(i);
        const QString &id = importer ? c->ImporterSignatureImageId : c->ExporterSignatureImageId;
        if (id == item->Guid)
            users += QStringLiteral("\r\n") + QString::number(c->Number);
    }
    if (!users.isEmpty()) {
        ShowErrorDialog(QString::fromUtf8("Undirskriftin kann ikki strikast, tí hon er brúkt í veiðváttan:") + users,
                        ErrorCaption);
        return;
    }
    if (!importer && item->Use) {
        ShowErrorDialog(QString::fromUtf8("Tú kann ikki strika undirskriftina ið er vald at brúka"), ErrorCaption);
        return;
    }
    if (!Confirm(QString::fromUtf8("Vil tú veruliga strika valdu undiskrift?")))
        return;
    DeleteSignatureUser(item, signatureFile(importer));
    list.Remove(item);
    // After a delete, the importer panel shows the last picture and the exporter panel the first.
    // For example, 3 exporter pictures less one gives index 0; an emptied list gives -1.
    indexOf(importer) = importer ? list.Count() - 1 : (list.Count() > 0 ? 0 : -1);
    refreshPanel(importer);
}
