#pragma once
// The settings window "Uppsetan": the web services, the exporter, the default import country and
// the signature pictures of exporter and importers, over the settings and the picture lists of
// the context. Every change is saved at once.
#include <QDialog>

#include <functional>

class CertContext;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TSignatureUserList;

class TdfrmSettings : public QDialog
{
    Q_OBJECT
public:
    enum Tab { WebServices, Exporter, Country, Signatures };

    explicit TdfrmSettings(CertContext &context, QWidget *parent = nullptr);

    void setActiveTab(Tab tab);
    // Hides every tab but these; the first becomes the active one.
    void showOnlyTabs(const QList<Tab> &tabs);
    bool tabVisible(Tab tab) const;

    // Gets the focus when the window is shown.
    QWidget *FocusControl = nullptr;
    // While set, closing saves the exporter tab first and refuses to close while a field is empty.
    bool ExporterRequired = false;
    int UserSignatureIndex = -1;
    int ImporterSignatureIndex = -1;

    // The exporter tab's "Goym": raises EAppError for a blank name, address or signature.
    void saveExporter();
    void saveFVE();
    void saveKavrin();
    void testFVE();
    void testKavrin();

    // The file chosen to load as a signature picture; empty when cancelled. Tests replace it.
    using FileChooser = std::function<QString(QWidget *parent)>;
    static void setFileChooser(FileChooser chooser);

    // Loads a JPEG file as exporter (importer false) or importer picture; raises on a bad file.
    void loadSignature(bool importer, const QString &fileName);
    void deleteSignature(bool importer);
    void showSignature(bool importer, int index);

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Panel;
    void buildWebServices(QWidget *page);
    void buildExporter(QWidget *page);
    void buildCountry(QWidget *page);
    void buildSignatures(QWidget *page);
    void fillFromSettings();
    void refreshPanel(bool importer);
    void useSignatureClicked(bool importer, bool checked);
    void setHttps(bool on);
    // Runs a button's work and shows what it raises in the error box.
    void guarded(const std::function<void()> &work);
    TSignatureUserList &signatures(bool importer);
    QString signatureFile(bool importer) const;
    int &indexOf(bool importer) { return importer ? ImporterSignatureIndex : UserSignatureIndex; }

    CertContext &m_context;
    QTabWidget *m_tabs;
    QList<QWidget *> m_pages; // in Tab order
    QList<QString> m_pageTitles;
    QLineEdit *m_fveUrl, *m_userKey, *m_kavrinUrl, *m_name, *m_address, *m_signature;
    QCheckBox *m_sendUpdates, *m_attachPdf, *m_useHttps, *m_countryIsSet;
    QGroupBox *m_countryGroup;
    QRadioButton *m_eu, *m_uk, *m_japan;
    struct PanelWidgets
    {
        QLabel *picture = nullptr;
        QLabel *position = nullptr;
        QCheckBox *use = nullptr;
        QAction *load = nullptr, *prior = nullptr, *next = nullptr, *remove = nullptr;
    } m_panels[2];
    QAction *m_testA = nullptr, *m_testS = nullptr;
};
