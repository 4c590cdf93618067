#pragma once
// The one place that knows Ledgrin's windows: it owns the actions that lead from the main window
// to the operations and to the other windows, makes the main window, and opens the editor and the
// print preview on request. The windows know only the context and, for the main window, the
// actions it shows; they ask for another window by a signal and never include each other.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CertContext;
class QAction;
class QWidget;
class TdfrmMain;
class TdfrmShowSertificate;
class TGenericSertificate;

// The main window's toolbar and popup actions whose work lies outside it, named as the window
// has always named them.
struct LedgrinActions
{
    explicit LedgrinActions(QObject *owner);

    QAction *newCertificate;
    QAction *deleteCertificate;
    QAction *copyRejected;
    QAction *copyFrom;
    QAction *fveSendReceive;
    QAction *sendSelected;
    QAction *printPreview;
    QAction *printDirect;
    QAction *printWord;
};

class LedgrinController : public QObject
{
    Q_OBJECT
public:
    explicit LedgrinController(CertContext &context, QObject *parent = nullptr);
    ~LedgrinController() override;

    CertContext &context() const { return m_context; }
    const LedgrinActions &actions() const { return m_actions; }

    // The main window, made at the first call (its creation checks the exporter's data and
    // signature, which may open the settings).
    TdfrmMain &mainWindow();
    // The main window when made, else none.
    TdfrmMain *existingMainWindow() const { return m_main.get(); }

    // The editor on a new pair of certificates, after the exporter checks; the open and waiting
    // lists are refreshed after it.
    void newCertificate();
    // The editor on the certificate of that id and occurrence, modal; false when there is no
    // such certificate. Every way of closing the editor gives true.
    bool editCertificate(const QString &id, int occurrence);
    // The print preview of a stored certificate by id; while one is open the preview action is
    // off and another request does nothing.
    void previewCertificate(const QString &id, int occurrence);
    // The print preview of a certificate the editor has just saved, over the editor.
    void previewFromEditor(const TGenericSertificate *certificate, QWidget *editor);

private:
    void connectGuarded(QAction *action, std::function<void()> work);
    void openFromList(const QString &id, int occurrence);
    void connectPreview(TdfrmShowSertificate &editor);

    CertContext &m_context;
    LedgrinActions m_actions;
    std::unique_ptr<TdfrmMain> m_main;
    bool m_previewing = false;
};
