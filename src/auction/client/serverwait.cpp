#include "serverwait.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TformServerWait::TformServerWait(std::function<void()> endProgram, QWidget *parent)
    : QDialog(parent), m_endProgram(std::move(endProgram))
{
    setObjectName(QStringLiteral("formServerWait"));
    setWindowTitle(QStringLiteral("Bíða..."));
    // No close button: the window goes when the server answers, or ends the program.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblServerWait"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    // Busy: how long the wait lasts is not known.
    auto *bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("progressServerWait"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    auto *button = new QPushButton(QStringLiteral("&Enda forritið"), this);
    button->setObjectName(QStringLiteral("btnEndProgram"));
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &TformServerWait::endProgram);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(bar);
    layout->addWidget(button, 0, Qt::AlignRight);
    SetServer(QString());
    resize(460, 150);
}

void TformServerWait::SetServer(const QString &address)
{
    // "á" stays with the address when the line breaks.
    m_label->setText(QStringLiteral("Forritið bíðar eftir svari frá servaranum á\u00A0%1.\nTú kanst bíða, ella enda forritið.")
                         .arg(address));
}

void TformServerWait::SetWanted(bool wanted)
{
    m_wanted = wanted;
    follow();
}

void TformServerWait::follow()
{
    if (!m_wanted || m_blocked || m_ended) {
        hide();
        return;
    }
    if (isVisible())
        return;
    show();
    raise();
    activateWindow();
}

bool TformServerWait::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
        m_blocked = event->type() == QEvent::WindowBlocked;
        // Not from within the show that found it blocked.
        QMetaObject::invokeMethod(this, &TformServerWait::follow, Qt::QueuedConnection);
    }
    return QDialog::event(event);
}

void TformServerWait::endProgram()
{
    if (m_ended)
        return;
    m_ended = true;
    hide();
    if (m_endProgram)
        m_endProgram();
}

void TformServerWait::keyPressEvent(QKeyEvent *event)
{
    // Escape would only hide the window and leave the user waiting without a word: it ends the
    // program, as the button does.
    if (event->key() == Qt::Key_Escape) {
        endProgram();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TformServerWait::closeEvent(QCloseEvent *event)
{
    // Closed by the window system (Alt+F4): the same as the button.
    if (isVisible() && !m_ended) {
        event->ignore();
        endProgram();
        return;
    }
    QDialog::closeEvent(event);
}
