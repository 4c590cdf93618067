// Ledgrin's ending on a signal, with the program as main() starts it (a child process running
// RunLedgrin on a data folder of the test's own, started by the auction client): a signal while a
// question of the start is open ends the start, the main window never shown; with the certificate
// editor open it saves what the editor's own close saves; with the user-interface thread held by
// long work the watch ends the program, data.xml as last saved; a write past a file-size limit
// fails as one on a full disk does, and the program lives on.
#include "certificate/app/frmmain.h"
#include "certificate/app/frmshowsertificate.h"
#include "certificate/app/ledgrinapp.h"
#include "certificate/core/SignatureUser.h"
#include "certificate/core/certcontext.h"
#include "shared/apppaths.h"
#include "standins/market_service/marketservice.h"
#include "support/fixtures.h"

#include "certfixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolBar>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

namespace {

// What the child does once the program runs; the test reads its lines.
const char *const Role = "LEDGRIN_ENDING";
const char *const Folder = "LEDGRIN_FOLDER";
const QString Typed = QStringLiteral("4242");

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// In the child, from the application's making on: a look every 20 ms at what is open.
// "question": prints BOX when a modal window comes up. Every role prints MAIN when the main window
// shows; "editor" and "limit" then open the editor of certificate 9 and type a number in its
// invoice field (TYPED), "limit" with a file-size limit set and the editor closed by its own close
// (its save fails: BOX); "question" opens a new certificate instead, types the number, picks a country and closes
// the editor by its own close, which asks whether to save (BOX); "busy" holds the user-interface
// thread (BUSY).
void actInTheChild()
{
    AppPaths::setProgramFolder(qEnvironmentVariable(Folder));
    auto *look = new QTimer(QCoreApplication::instance());
    QObject::connect(look, &QTimer::timeout, look, [look] {
        static bool mainShown = false, editorAsked = false, typed = false, boxTold = false;
        const QString role = qEnvironmentVariable(Role);
        QWidget *modal = QApplication::activeModalWidget();
        auto *editor = qobject_cast<TdfrmShowSertificate *>(modal);
        if (modal && !editor && !boxTold) {
            boxTold = true;
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                std::printf("TEXT %s\n", box->text().simplified().toUtf8().constData());
            say("BOX");
        }
        TdfrmMain *main = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<TdfrmMain *>(w); m && m->isVisible())
                main = m;
        if (!main)
            return;
        if (!mainShown) {
            mainShown = true;
            say("MAIN");
        }
        if (role == QLatin1String("busy")) {
            look->stop();
            say("BUSY");
            std::this_thread::sleep_for(std::chrono::minutes(2));
            return;
        }
        const bool asking = role == QLatin1String("question");
        if (role != QLatin1String("editor") && role != QLatin1String("limit") && !asking)
            return;
        if (!editorAsked) {
            editorAsked = true;
            if (asking) {
                for (QToolBar *bar : main->findChildren<QToolBar *>())
                    for (QAction *action : bar->actions())
                        if (action->objectName() == QLatin1String("acNewCertificate"))
                            QTimer::singleShot(0, action, [action] { action->trigger(); });
                return;
            }
            QTimer::singleShot(0, main, [main] { emit main->editRequested(certfixture::certificateId(9), 0); });
            return;
        }
        if (editor && !typed) {
            typed = true;
            auto *invoice = editor->findChild<QLineEdit *>(QStringLiteral("edtInvoiceNo"));
            invoice->setFocus();
            invoice->selectAll();
            QTest::keyClicks(invoice, Typed);
            if (role == QLatin1String("limit")) {
                rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = 4096;
                ::setrlimit(RLIMIT_FSIZE, &limit);
                QTimer::singleShot(0, editor, [editor] { editor->close(); });
            }
            if (asking) {
                editor->findChild<QRadioButton *>(QStringLiteral("rgrpUK"))->setChecked(true);
                QTimer::singleShot(0, editor, [editor] { editor->close(); });
            }
            say("TYPED");
        }
    });
    look->start(20);
}

struct Child
{
    QProcess process;
    QByteArray out, err;

    bool waitForLine(const QByteArray &line)
    {
        const auto seen = [&] {
            out += process.readAllStandardOutput();
            err += process.readAllStandardError();
            return out.startsWith(line + '\n') || out.contains('\n' + line + '\n');
        };
        return fixtures::waitFor([&] { return seen() || process.state() == QProcess::NotRunning; }, 120000) && seen();
    }
    QString why()
    {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return QStringLiteral("exit %1/%2: ").arg(int(process.exitStatus())).arg(process.exitCode())
             + QString::fromLocal8Bit(out + err);
    }
    ~Child()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

} // namespace

class TestLedgrinEnding : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<QTemporaryDir>();
        m_market = std::make_unique<MarketService>();
        QString error;
        QVERIFY2(m_market->loadScenario(QJsonObject{{"hello", "market here"}}, &error), qPrintable(error));
        QVERIFY(m_market->listen(0));
        certfixture::prepareFolderForWindow(m_folder->path());
        certfixture::writeCertificates(m_folder->path(), certfixture::smallSet());
        CertContext context(m_folder->path());
        context.Settings().SetKavrinUrl(m_market->url());
    }

    void cleanup()
    {
        m_market.reset();
        m_folder.reset();
    }

    // The refused picture's question of the main window's making: the signal ends the start.
    void signalDuringAStartQuestionEndsTheStart()
    {
        const QString pictures = m_folder->filePath(QStringLiteral("signatureuser.xml"));
        CreateSignatureUserFile(pictures);
        // As a file written before pictures were checked on their way in holds it.
        AddSignaturePicture("no picture at all", true, pictures);
        Child child;
        start(child, "question");
        QVERIFY2(child.waitForLine("BOX"), qPrintable(child.why()));
        QVERIFY2(child.out.contains("Vil tú skráseta eina nýggja mynd nú?"), qPrintable(child.why()));
        QVERIFY(::kill(pid_t(child.process.processId()), SIGTERM) == 0);
        QVERIFY2(child.process.waitForFinished(60000), qPrintable(child.why()));
        const QString why = child.why();
        QVERIFY2(child.process.exitStatus() == QProcess::NormalExit && child.process.exitCode() == 0, qPrintable(why));
        QVERIFY2(!child.out.contains("MAIN"), qPrintable(why));
        QVERIFY2(child.err.contains("Ledgrin: signal 15: the program ends"), qPrintable(why));
    }

    // The number typed in the open editor is saved, as closing the editor saves it.
    void signalSavesTheOpenEditor_data()
    {
        QTest::addColumn<int>("signo");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signalSavesTheOpenEditor()
    {
        QFETCH(int, signo);
        Child child;
        start(child, "editor");
        QVERIFY2(child.waitForLine("TYPED"), qPrintable(child.why()));
        QVERIFY(::kill(pid_t(child.process.processId()), signo) == 0);
        QVERIFY2(child.process.waitForFinished(60000), qPrintable(child.why()));
        QVERIFY2(child.process.exitStatus() == QProcess::NormalExit && child.process.exitCode() == 0, qPrintable(child.why()));
        QCOMPARE(invoiceOf9(), Typed.toInt());
    }

    // The editor's own close asks whether to save a certificate without lines; a signal while the
    // question stands answers it as the editor's close without a box does: the typed number is saved
    // (in each form the new editor shows, as its close saves them).
    void signalDuringTheEditorsQuestionSaves()
    {
        Child child;
        start(child, "question");
        QVERIFY2(child.waitForLine("BOX"), qPrintable(child.why()));
        QVERIFY2(child.out.contains("Vil tú goyma veiðuváttanina?"), qPrintable(child.why()));
        QVERIFY(::kill(pid_t(child.process.processId()), SIGTERM) == 0);
        QVERIFY2(child.process.waitForFinished(60000), qPrintable(child.why()));
        QVERIFY2(child.process.exitStatus() == QProcess::NormalExit && child.process.exitCode() == 0, qPrintable(child.why()));
        CertContext context(m_folder->path());
        context.LoadAllData();
        int saved = 0;
        for (int i = 0; i < context.Certificates().Count(); ++i)
            saved += context.Certificates()[i]->InvoiceNo == Typed.toInt();
        QVERIFY2(saved > 0, qPrintable(child.why()));
    }

    // Long work holds the user-interface thread: the watch ends the program with the signal's
    // status; data.xml is as it was last saved, whole.
    void signalEndsABusyProgram()
    {
        const QByteArray before = fixtures::readAll(m_folder->filePath(QStringLiteral("data.xml")));
        Child child;
        start(child, "busy");
        QVERIFY2(child.waitForLine("BUSY"), qPrintable(child.why()));
        QVERIFY(::kill(pid_t(child.process.processId()), SIGTERM) == 0);
        QVERIFY2(child.process.waitForFinished(60000), qPrintable(child.why()));
        QVERIFY2(child.process.exitStatus() == QProcess::NormalExit && child.process.exitCode() == 128 + SIGTERM,
                 qPrintable(child.why()));
        QCOMPARE(fixtures::readAll(m_folder->filePath(QStringLiteral("data.xml"))), before);
    }

    // Under a file-size limit the editor's save fails as on a full disk: a box says so, data.xml is
    // whole as before, and the program runs on until the signal ends it.
    void fileSizeLimitFailsTheSaveOnly()
    {
        const QByteArray before = fixtures::readAll(m_folder->filePath(QStringLiteral("data.xml")));
        QVERIFY(before.size() > 4096);
        Child child;
        start(child, "limit");
        QVERIFY2(child.waitForLine("BOX"), qPrintable(child.why()));
        QVERIFY2(child.out.contains("data.xml kundi ikki goymast: fílan er ov stór"), qPrintable(child.why()));
        QCOMPARE(child.process.state(), QProcess::Running);
        QCOMPARE(fixtures::readAll(m_folder->filePath(QStringLiteral("data.xml"))), before);
        QVERIFY(::kill(pid_t(child.process.processId()), SIGTERM) == 0);
        QVERIFY2(child.process.waitForFinished(60000), qPrintable(child.why()));
        QVERIFY2(child.process.exitStatus() == QProcess::NormalExit, qPrintable(child.why()));
        QCOMPARE(fixtures::readAll(m_folder->filePath(QStringLiteral("data.xml"))), before);
    }

private:
    void start(Child &child, const char *role)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), m_folder->path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder->filePath(QStringLiteral("config")));
        environment.insert(QString::fromLatin1(Role), QString::fromLatin1(role));
        environment.insert(QString::fromLatin1(Folder), m_folder->path());
        child.process.setProcessEnvironment(environment);
        child.process.start(QCoreApplication::applicationFilePath(),
                            {"/usr:1234", "/pwd:toskur", QString::fromUtf8("/name:Jóan"), "/startup:Bidmoor"});
        QVERIFY(child.process.waitForStarted());
    }

    int invoiceOf9() const
    {
        CertContext context(m_folder->path());
        context.LoadAllData();
        const TGenericSertificate *c = context.Certificates().FindById(certfixture::certificateId(9), 0);
        return c ? c->InvoiceNo : -1;
    }

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<MarketService> m_market;
};

int main(int argc, char **argv)
{
    // The child is Ledgrin itself, started as the program is.
    if (qEnvironmentVariableIsSet(Role)) {
        qAddPreRoutine(actInTheChild);
        return RunLedgrin(argc, argv);
    }
    QApplication app(argc, argv);
    TestLedgrinEnding test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ledgrinending.moc"
