// What ./run demo shows of the inspection exchange, in one process: the demo's certificates
// (resources/ledgrin) sent with the first user key of the inspection stand-in's demo scenario
// (resources/standins/fve-demo.json), which the demo writes into Ledgrin's settings, through the
// same road the demo takes by the keyboard (the open list's first certificate, the fourth entry of
// its popup menu, then "Svar"), and the answer that confirms it.
#include "certificate/app/certoperations.h"
#include "certificate/app/frmmain.h"
#include "certificate/app/ledgrincontroller.h"
#include "certificate/app/modalrunner.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certfiles.h"
#include "standins/fve_service/fveservice.h"
#include "support/fixtures.h"
#include "support/testdoubles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeView>
#include <QtTest>

namespace {

// Builds an absolute path under the repository's resources folder by stepping two levels up from
// the test data path; cleanPath folds the ".." segments so the path can be copied from and
// compared.
QString resource(const QString &relative)
{
    return QDir::cleanPath(fixtures::dataPath(QStringLiteral("../../resources/") + relative));
}

} // namespace

class TestDemoExchange : public QObject
{
    Q_OBJECT
private slots:
    void demoCertificateSentAndConfirmed();
};

void TestDemoExchange::demoCertificateSentAndConfirmed()
{
    const QString scenarioPath = resource(QStringLiteral("standins/fve-demo.json"));
    const QJsonObject scenario = QJsonDocument::fromJson(fixtures::readAll(scenarioPath)).object();
    const QString key = scenario.value(QStringLiteral("userKeys")).toArray().first().toString();
    QVERIFY(!key.isEmpty());
    InspectionService inspection;
    QString error;
    QVERIFY2(inspection.loadScenarioFile(scenarioPath, &error), qPrintable(error));
    // Port 0 lets the system pick a free port; inspection.url() then reports the real address,
    // which is written into the settings further down.
    QVERIFY(inspection.listen(0));

    ProgramFolder folder;
    QVERIFY(QFile::copy(resource(QStringLiteral("ledgrin/demo-data.xml")), folder.file(certfiles::Data)));
    QVERIFY(QFile::copy(resource(QStringLiteral("ledgrin/demo-signatureuser.xml")), folder.file(certfiles::SignatureUser)));
    // QFile::copy carries over the source permissions, so the copies are made owner-writable to
    // let the context save the certificate's new status back into these files.
    for (const char *name : {certfiles::Data, certfiles::SignatureUser})
        QFile::setPermissions(folder.file(QString::fromLatin1(name)), QFile::ReadOwner | QFile::WriteOwner);
    CertContext context(folder.path());
    context.LoadAllData();
    context.Settings().SetExporterName(QString::fromUtf8("Fiskavirkið P/F"));
    context.Settings().SetExporterAddress(QString::fromUtf8("Vestara Bryggja 1, FO-100 Tórshavn"));
    context.Settings().SetFveUrl(inspection.url());
    context.Settings().SetFveUserKey(key);

    // The prompter answers message boxes from a queue filled with answer(); lastText() holds the
    // text of the latest message, and scriptEmpty() confirms that every queued answer was used.
    ScopedPrompter prompter;
    LedgrinController controller(context);
    TdfrmMain &window = controller.mainWindow();
    window.RefreshAllLists();
    QTreeView *open = window.listView(CertList::Open);
    QVERIFY(window.listModel(CertList::Open)->rowCount() > 0);
    open->setCurrentIndex(window.listModel(CertList::Open)->index(0, 0));
    const QString id = window.listModel(CertList::Open)->certificateId(0);

    // The popup menu as the open list shows it: its fourth entry that can be chosen sends.
    auto *popup = window.findChild<QMenu *>(QStringLiteral("PopupMenu1"));
    QVERIFY(popup);
    // Emitting aboutToShow lets the menu refresh which entries are enabled, as it does before it
    // is shown. Only then does the count of enabled entries match what the keyboard reaches.
    QMetaObject::invokeMethod(popup, "aboutToShow");
    QList<QAction *> enabled;
    for (QAction *a : popup->actions())
        if (!a->isSeparator() && a->isEnabled())
            enabled << a;
    QVERIFY(enabled.size() >= 4);
    QCOMPARE(enabled[3]->text(), QString::fromUtf8("Send valdu veiðuváttan til Fiskiveiðueftirlitið"));

    QStringList dialogs;
    // Each modal dialog is handed to this lambda instead of being executed. It records the title,
    // fills any memo field and accepts; that memo text must reappear on the saved certificate.
    ScopedModalRunner runner([&](QDialog &dialog) {
        dialogs << dialog.windowTitle();
        if (auto *memo = dialog.findChild<QPlainTextEdit *>())
            memo->setPlainText(QStringLiteral("Demo: sent from ./run demo"));
        return int(QDialog::Accepted);
    });
    // Answers are used in queue order: Yes to the question whether to really send, then Ok to the
    // message that the request was sent.
    prompter->answer(mrYes); // send it for real
    prompter->answer(mrOk);  // sent
    enabled[3]->trigger();
    QCOMPARE(prompter.get().lastText(), QString::fromUtf8("Umbøn til veiðuváttan er nú send til FVE. \r\n"
                                                            "Veiðuváttanin er nú í yvirlitinum, ið bíða eftir góðtøku."));
    QCOMPARE(inspection.keptRequests().size(), 1);
    QCOMPARE(inspection.keptRequests()[0].id, id);

    prompter->answer(mrOk); // the counts
    controller.findChild<QAction *>(QStringLiteral("acFVESendeReceive"))->trigger();
    // Both the memo dialog and the period dialog opened exactly once, in this order, across
    // sending and receiving.
    QCOMPARE(dialogs, (QStringList{QStringLiteral("Tekstboð til FVE"), QString::fromUtf8("Vel tíðarskeið")}));
    QCOMPARE(prompter.get().lastText(),
             QString::fromUtf8("Svar frá FVE:\r\n1 umbønir góðtiknar.\r\n0 umbønir avvístar."));
    QVERIFY(prompter.get().scriptEmpty());
    QCOMPARE(prompter.get().unexpected, 0);

    QVERIFY(window.listModel(CertList::Confirmed)->rowOfId(id) >= 0);
    // A fresh context reads the files from disk, proving the confirmed status, validation number
    // and memo were saved and not only held in memory.
    CertContext reread(folder.path());
    reread.LoadAllData();
    const TGenericSertificate *sent = reread.Certificates().FindById(id);
    QVERIFY(sent);
    QCOMPARE(int(sent->Status), int(csConfirmed));
    QVERIFY(!sent->ValidationNo.isEmpty());
    QCOMPARE(sent->Message, QStringLiteral("Demo: sent from ./run demo"));
}

QTEST_MAIN(TestDemoExchange)
#include "tst_demoexchange.moc"
