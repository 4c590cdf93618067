#pragma once
// The certificate editor "Veiðiváttan": one tab per kind ("Advanced" with catch rows, "Simple"
// with product and vessel lines), the header, transport, exporter and importer fields, and the
// toolbar that imports sale lines, previews, sends, sets product codes and multiplies weights.
// Opened empty it edits a new pair (one certificate of each kind); opened on an open certificate
// only the tab of its kind shows.
//
// The window holds the ids of its certificates, never pointers into the global list: a modal
// window opened on the way (the settings window during a send) may read that list again.
#include "editorgrids.h"

#include "certificate/core/CertTypes.h"
#include "certificate/core/certificateform.h"

#include <QDialog>

#include <functional>
#include <memory>

class CertContext;
class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class XDBGrid;

class TdfrmShowSertificate : public QDialog
{
    Q_OBJECT
public:
    enum Tab { Advanced = 0, Simple = 1 };

    explicit TdfrmShowSertificate(CertContext &context, QWidget *parent = nullptr);
    ~TdfrmShowSertificate() override;

    // Loads the certificate (none: a new pair), shows the window modally and gives true: every
    // way of closing counts as OK, so the caller refreshes its lists.
    bool ShowCertificate(TGenericSertificate *certificate);
    // The loading alone.
    void LoadCertificate(TGenericSertificate *certificate);

    // The closing rules: saves as they say; false keeps the window open (the country error).
    bool FormCloseQuery();
    // Empty when a country button is checked, else "-Land skal veljast ovast til høgru".
    QString CheckImportCountry() const;
    void SaveAdvanced(const QString &message);
    void SaveSimple(const QString &message);
    void SendRequest();
    void PrintPreview();
    // A left click on a grid's column title: saves a modified grid's kind, sorts its list by the
    // column and refills the grid.
    void TitleClick(EditorGrid grid, int column);
    void SetProductCode();
    void MultiplyWeights();

    // Lines added to a grid (the import and the loading); GridsLocked is cleared meanwhile.
    void FillRows(const TRowAdvancedList &rows);
    void FillProducts(const TProductSimpleList &products);
    void FillVessels(const TVesselSimpleList &vessels);
    void UpdateTabCaptions();

    bool tabVisible(Tab tab) const;
    Tab activeTab() const;
    EditorGridModel *model(EditorGrid grid) const;
    XDBGrid *view(EditorGrid grid) const;
    TAdvSertificate *AdvCert() const;
    TSimpleSertificate *SimpleCert() const;
    CertContext &context() const { return m_context; }
    // The window's closing is refused while this is set (a download runs).
    void setBusy(bool busy) { m_busy = busy; }
    bool busy() const { return m_busy; }
    // Closes through the closing rules from outside (the program is about to end); true when
    // the window closed.
    bool closeThroughQuery();
    // The program ends (a signal) with the window open: it closes as its own close does, saving
    // what that saves, without a box (a question takes its default answer); what it cannot save
    // and why goes to stderr.
    void endWithTheProgram();

    // The import's working lists: the lines of the latest import.
    TRowAdvancedList ImportRows;
    TVesselSimpleList ImportVessels;
    TProductSimpleList ImportProducts;

    bool Sent = false;
    bool RowsModified = false, ProductsModified = false, VesselsModified = false;
    bool GridsLocked = true;

signals:
    // The preview button has saved the certificate of the active tab: show its print-out over
    // this window. Without a receiver the button only saves.
    void previewRequested(TGenericSertificate *certificate);

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool closeQuery(bool mayAsk);
    struct Sort
    {
        int column = -1;
        bool ascending = true;
    };
    // The boxes both tabs have, each tab its own.
    struct CommonFields
    {
        QLineEdit *documentNo = nullptr, *authorityName = nullptr, *authorityAddress = nullptr,
                  *authorityPhone = nullptr, *authorityEmail = nullptr;
        QLineEdit *exporterName = nullptr, *exporterAddress = nullptr, *exporterSignature = nullptr,
                  *exporterDate = nullptr;
        QLabel *exporterPicture = nullptr;
        QLineEdit *validationName = nullptr, *validationSignature = nullptr, *validationSignDate = nullptr;
        QLineEdit *transportVessel = nullptr, *transportFlight = nullptr, *transportTruck = nullptr,
                  *transportRailway = nullptr, *transportOther = nullptr;
        QPlainTextEdit *containers = nullptr, *transportCompanies = nullptr;
        QComboBox *departureCountry = nullptr;
        QLineEdit *departurePlace = nullptr;
        QPlainTextEdit *importer = nullptr;
        QLineEdit *importerDate = nullptr, *importerSeal = nullptr;
        QPlainTextEdit *productCnCode = nullptr;
        QLabel *importerPicture = nullptr;
    };
    struct AdvancedFields
    {
        CommonFields common;
        QLineEdit *shipDate = nullptr, *area = nullptr, *position = nullptr;
        QLineEdit *portDate = nullptr, *port = nullptr, *vesselName = nullptr, *callSign = nullptr, *imo = nullptr,
                  *master = nullptr, *weight = nullptr;
    };
    struct SimpleFields
    {
        CommonFields common;
        QLineEdit *description = nullptr;
        QComboBox *management = nullptr;
    };

    QWidget *buildAdvancedTab();
    QWidget *buildSimpleTab();
    QWidget *buildHeader(CommonFields &fields, const char *suffix, bool readOnly, const char *emailLabel);
    QWidget *buildExporter(CommonFields &fields, const char *suffix, const QString &caption);
    QWidget *buildValidation(CommonFields &fields, const char *suffix, const QString &caption);
    QWidget *buildTransport(CommonFields &fields, const char *suffix, const QString &caption);
    QWidget *buildImporter(CommonFields &fields, const char *suffix, const QString &caption);
    QWidget *gridPanel(EditorGrid grid, const QString &caption, QWidget *above = nullptr);
    QAction *toolAction(const char *name, const QString &caption, const QString &hint);
    void connectChecks();
    void checkField(QLineEdit *edit, const std::function<void()> &check);
    bool beforeRowPost(int row, int field, const QVariant &value);
    void gridPosted(EditorGrid grid);
    void clearFields();
    CommonFields &fields(Tab tab) { return tab == Advanced ? m_advanced.common : m_simple.common; }
    const CommonFields &fields(Tab tab) const { return tab == Advanced ? m_advanced.common : m_simple.common; }
    // The form of that tab: the fields above the tabs with the tab's own.
    void showForm(const CertificateForm &form, Tab tab);
    CertificateForm readForm(Tab tab) const;
    void newDefaults(CommonFields &fields);
    void saveCertificate(TGenericSertificate &c, Tab tab);
    void store(std::unique_ptr<TGenericSertificate> &pending, TGenericSertificate *c);
    void refreshPictures();
    void importerChanged(const CommonFields &fields);
    // The pick list that F9 opens in that field, or -1.
    int pickListOf(const QObject *field) const;
    void pick(int kind, QWidget *target, bool withAddress);
    void tryClose();
    void guarded(const std::function<void()> &work);
    bool countryError(const QString &separator);

    CertContext &m_context;
    QTabWidget *m_pages = nullptr;
    QAction *m_print = nullptr;
    QLineEdit *m_invoice = nullptr, *m_remark = nullptr;
    AdvancedFields m_advanced;
    SimpleFields m_simple;
    QScrollArea *m_scroll[2] = {};
    EditorGridModel *m_models[3] = {};
    XDBGrid *m_views[3] = {};
    QRadioButton *m_country[3] = {};
    QButtonGroup *m_countries = nullptr;
    Sort m_sort[3];
    QString m_advId, m_simpleId;
    int m_occurrence = 0; // of the certificate shown, among those with its id
    std::unique_ptr<TGenericSertificate> m_pendingAdv, m_pendingSimple; // drawn, not yet stored
    QString m_exporterGuid, m_importerGuid;
    bool m_checking = false;
    bool m_busy = false;
    bool m_closing = false;
};
