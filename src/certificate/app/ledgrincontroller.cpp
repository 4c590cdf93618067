/*
 * Connects the main window's actions and signals to the certificate operations and to the other
 * windows. Each action's triggered signal runs its work through guarded, so an exception ends in
 * the error box rather than in the event loop. The main window is made on first use by
 * mainWindow(), which also connects its edit and preview requests. Each editor is a modal local of
 * the request that opens it, and its preview signal is connected before it is shown.
 * previewCertificate uses m_previewing and the preview action's enabled state to refuse a second
 * preview while one is open, and the destructor drops the window before the actions it shows.
 */
#include "ledgrincontroller.h"

#include "certoperations.h"
#include "certprint.h"
#include "frmmain.h"
#include "frmshowsertificate.h"
#include "ledgrinapp.h"

#include "certificate/core/certcontext.h"

#include <QAction>
#include <QScopeGuard>

namespace {

// What a handler raises is shown here, never let into the event loop.
void guarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        // Called inside the catch block, because ShowUnhandledError rethrows the exception in
        // flight to find out its kind.
        ShowUnhandledError();
    }
}

// The action gets owner as its QObject parent, so no one deletes it by hand; the hint becomes the
// tooltip and the name becomes the object name.
QAction *namedAction(QObject *owner, const char *name, const QString &text, const QString &hint)
{
    auto *a = new QAction(text, owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    return a;
}

} // namespace

// The owner is the controller (m_actions(this)), so every action lives exactly as long as the
// controller does.
LedgrinActions::LedgrinActions(QObject *owner)
    : newCertificate(namedAction(owner, "acNewCertificate", QString::fromUtf8("Nýggj"),
                                 QString::fromUtf8("Stovna nýggja veiðuváttan"))),
      deleteCertificate(namedAction(owner, "acDeleteLedgrin", QStringLiteral("Strika"),
                                    QString::fromUtf8("Strika valdu veiðuváttan"))),
      copyRejected(namedAction(owner, "acCopyRejected", QStringLiteral("Avrita"),
                               QString::fromUtf8("Avrita veiðuváttan til nýggja veiðiváttan"))),
      copyFrom(namedAction(owner, "acCopyFrom", QStringLiteral("Avrita %"),
                           QString::fromUtf8("Avrita ávísa prosent nøgd frá valdu veiðiváttan"))),
      fveSendReceive(namedAction(owner, "acFVESendeReceive", QStringLiteral("Svar"),
                                 QString::fromUtf8("Svar uppá umbøn ið er send til FVE"))),
      sendSelected(namedAction(owner, "acSendSelected", QStringLiteral("Send"),
                               QString::fromUtf8("Send valdu veiðuváttan til Fiskiveiðueftirlitið"))),
      printPreview(namedAction(owner, "acPrintPreview", QStringLiteral("Vís"),
                               QString::fromUtf8("Vís útskrift av veiðuváttan (preview)"))),
      printDirect(namedAction(owner, "acPrintDirect", QStringLiteral("Prenta"),
                              QString::fromUtf8("Prenta valdu veiðuváttan til valdan prentara"))),
      printWord(namedAction(owner, "acPrintShowWithWord", QStringLiteral("Word"),
                            QString::fromUtf8("Vís valdu veiðuváttan við MS Word")))
{
}

LedgrinController::LedgrinController(CertContext &context, QObject *parent)
    : QObject(parent), m_context(context), m_actions(this)
{
    // The operations reach the main window through mainWindow(), so they would make it if it did
    // not exist yet.
    connectGuarded(m_actions.newCertificate, [this] { newCertificate(); });
    connectGuarded(m_actions.deleteCertificate, [this] { deleteSelected(mainWindow(), m_context); });
    connectGuarded(m_actions.copyRejected, [this] { copySelected(mainWindow(), m_context); });
    connectGuarded(m_actions.copyFrom, [this] { copyShareOfSelected(mainWindow(), m_context); });
    connectGuarded(m_actions.sendSelected, [this] { sendSelected(mainWindow(), m_context); });
    connectGuarded(m_actions.fveSendReceive, [this] { fetchAnswers(mainWindow(), m_context); });
    connectGuarded(m_actions.printPreview, [this] {
        // When nothing is selected there is no certificate, and the action does nothing.
        if (const TGenericSertificate *certificate = mainWindow().SelectedCertificate(true))
            previewCertificate(certificate->Id, certificate->Occurrence);
    });
    connectGuarded(m_actions.printDirect, [this] { printSelected(mainWindow(), m_context); });
    connectGuarded(m_actions.printWord, [this] { showSelectedInWord(mainWindow(), m_context); });
}

LedgrinController::~LedgrinController()
{
    // The window shows the actions: it goes before them.
    m_main.reset();
}

void LedgrinController::connectGuarded(QAction *action, std::function<void()> work)
{
    // The work is moved into the connection and lives as long as it does; with the controller as
    // context object, the connection ends when the controller is destroyed.
    connect(action, &QAction::triggered, this, [work = std::move(work)] { guarded(work); });
}

TdfrmMain &LedgrinController::mainWindow()
{
    // Made and connected only once, so later calls add no duplicate connections.
    if (!m_main) {
        m_main = std::make_unique<TdfrmMain>(m_context, m_actions);
        connect(m_main.get(), &TdfrmMain::editRequested, this, [this](const QString &id, int occurrence) {
            // The reference capture of id and occurrence is sound because guarded runs the work at
            // once, inside the slot.
            guarded([&] { openFromList(id, occurrence); });
        });
        connect(m_main.get(), &TdfrmMain::previewRequested, this, [this](const QString &id, int occurrence) {
            guarded([&] { previewCertificate(id, occurrence); });
        });
    }
    return *m_main;
}

void LedgrinController::openFromList(const QString &id, int occurrence)
{
    // The lists are refreshed and the certificate followed only when the editor was opened; an
    // unknown id leaves the window as it is.
    if (editCertificate(id, occurrence)) {
        m_main->RefreshOpenList();
        m_main->RefreshWaitingList();
        m_main->FollowCertificate(id, occurrence);
    }
}

void LedgrinController::connectPreview(TdfrmShowSertificate &editor)
{
    // The editor is captured by reference. It is a local of newCertificate or editCertificate, and
    // its connections end when it is destroyed as the sender.
    connect(&editor, &TdfrmShowSertificate::previewRequested, this,
            [this, &editor](TGenericSertificate *saved) { previewFromEditor(saved, &editor); });
}

void LedgrinController::newCertificate()
{
    TdfrmMain &window = mainWindow();
    // The exporter checks run before the editor opens, so a new certificate starts from the
    // exporter's current data.
    window.CheckExporterData(true);
    window.CheckExporterSignature();
    TdfrmShowSertificate editor(m_context, &window);
    connectPreview(editor);
    // A null certificate opens the editor on a new pair; the lists change only when
    // ShowCertificate gives true.
    if (editor.ShowCertificate(nullptr)) {
        window.RefreshOpenList();
        window.RefreshWaitingList();
    }
}

bool LedgrinController::editCertificate(const QString &id, int occurrence)
{
    TGenericSertificate *certificate = m_context.Certificates().FindById(id, occurrence);
    if (!certificate)
        return false;
    TdfrmShowSertificate editor(m_context, &mainWindow());
    connectPreview(editor);
    return editor.ShowCertificate(certificate);
}

void LedgrinController::previewCertificate(const QString &id, int occurrence)
{
    const TGenericSertificate *certificate = m_context.Certificates().FindById(id, occurrence);
    // A request that comes while a preview is open, or one for an unknown certificate, is dropped.
    if (m_previewing || !certificate)
        return;
    m_previewing = true;
    m_actions.printPreview->setEnabled(false);
    // The scope guard clears the flag and turns the action back on even when PreviewCertificate
    // throws and guarded catches the exception higher up.
    const auto restore = qScopeGuard([this] {
        m_previewing = false;
        m_actions.printPreview->setEnabled(true);
    });
    PreviewCertificate(m_context, certificate, &mainWindow());
}

void LedgrinController::previewFromEditor(const TGenericSertificate *certificate, QWidget *editor)
{
    // The editor is the preview's parent, so the preview opens over the editor rather than over
    // the main window.
    PreviewCertificate(m_context, certificate, editor);
}
