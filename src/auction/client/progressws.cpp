/*
 * Implements the export's window as an ExportHost. progressShown sets the bar's range and shows
 * the window, and each progressStep updates the labels and the bar and then lets pending events
 * run. Error and information messages close the window before their box appears. The file name is
 * asked through SaveFileAsker::current(), which is a save dialog unless another asker has been
 * set.
 */
#include "progressws.h"

#include "shared/Pelmor_dialogs.h"
#include "shared/ui/filedialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace {

class FileDialogAsker : public SaveFileAsker
{
public:
    QString ask(QWidget *parent, const QString &proposedName, const QString &filter) override
    {
        // No extension is added to a name typed without one.
        return AskFileName(parent, FileDialogMode::Save, QString(), filter, proposedName);
    }
};

// Null means the built-in dialog asker. setCurrent stores the pointer without owning it, so the
// asker must outlive every call made through it.
SaveFileAsker *g_asker = nullptr;

// Every label shows plain text, so a message with markup is shown as it stands.
QLabel *label(QWidget *parent, const char *name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

SaveFileAsker &SaveFileAsker::current()
{
    // One function-local asker, made on first use and kept for the run.
    static FileDialogAsker dialog;
    return g_asker ? *g_asker : dialog;
}

void SaveFileAsker::setCurrent(SaveFileAsker *asker) { g_asker = asker; }

TdfrmProgressWS::TdfrmProgressWS(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmProgressWS"));
    setWindowTitle(QStringLiteral("Bíða..."));
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(32, 32));
    m_label1 = label(this, "Label1");
    m_label2 = label(this, "Label2");
    auto *progress = label(this, "lblProgress", QStringLiteral("Progress"));
    QFont bold = progress->font();
    bold.setBold(true);
    progress->setFont(bold);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    auto *texts = new QVBoxLayout;
    texts->addWidget(m_label1);
    texts->addWidget(m_label2);
    texts->addWidget(progress);
    texts->addWidget(m_bar);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);
    resize(380, 140);
    // Centred on the primary screen's free area. With no screen, the window stays where the system
    // places it.
    if (QScreen *s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// A box is the run's word on how it went: the progress window is gone before it shows, so it does
// not stand under the box saying the work goes on.
void TdfrmProgressWS::showError(const QString &text)
{
    close();
    ShowErrorDialog(text, QStringLiteral("Feilboð"));
}

void TdfrmProgressWS::showInformation(const QString &text)
{
    close();
    ShowInfoDialog(text);
}

QString TdfrmProgressWS::askFileName(const QString &proposedName)
{
    return SaveFileAsker::current().ask(this, proposedName, QStringLiteral("XML (*.xml)"));
}

void TdfrmProgressWS::progressShown(int maximum)
{
    // The bar runs from 0 to maximum, and the positions given to progressStep are read against
    // this range.
    m_bar->setRange(0, maximum);
    m_bar->setValue(0);
    show();
    raise();
}

void TdfrmProgressWS::progressStep(int position, const QString &label)
{
    m_label1->setText(label);
    // The second label is emptied at every step, so only the first label carries the step's text.
    m_label2->clear();
    m_bar->setValue(position);
    // The main window goes on handling the server's packets between the steps.
    QCoreApplication::processEvents();
}

void TdfrmProgressWS::progressClosed() { close(); }
