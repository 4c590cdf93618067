/*
 * Builds the winner window: two large bold labels for the winner and the extra info, a price row,
 * a hidden closing label and an Ok button. Fill resets the texts and any countdown. StartCountdown
 * arms a one-second single-shot timer. Each CountdownTick shows the rounded seconds left,
 * subtracts 1000 ms, and then either re-arms the timer or accepts the dialog.
 */
#include "winnerform.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
QLabel *boldLabel(QWidget *parent, const char *name, int pixels)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // The winner and the lot are texts of the server and of other users: shown as typed.
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(pixels);
    label->setFont(f);
    return label;
}
}

TformHagstaBod::TformHagstaBod(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("formHagstaBod"));
    setWindowTitle(QStringLiteral("Hægsta boð"));
    // Window modality together with open() in ShowResult blocks the main window without running a
    // nested loop.
    setWindowModality(Qt::WindowModal);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setStyleSheet(QStringLiteral("#formHagstaBod { border: 2px solid black; }"));

    m_winner = boldLabel(this, "lblwinner", 24);
    m_extra = boldLabel(this, "lblExtrainfo", 24);
    m_price = new QLabel(this);
    m_price->setObjectName(QStringLiteral("lblPrice"));
    m_price->setTextFormat(Qt::PlainText);
    m_closing = new QLabel(this);
    m_closing->setObjectName(QStringLiteral("lblCloseing"));
    m_closing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_closing->hide();
    m_ok = new QPushButton(QStringLiteral("&Ok"), this);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *priceRow = new QHBoxLayout;
    priceRow->addWidget(new QLabel(QStringLiteral("Prísur:"), this));
    priceRow->addWidget(m_price, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_closing, 1);
    bottom->addWidget(m_ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_winner);
    layout->addWidget(m_extra);
    layout->addLayout(priceRow);
    layout->addLayout(bottom);

    // Single-shot: each tick re-arms the timer itself, so a direct call to CountdownTick cannot
    // leave two pending ticks.
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &TformHagstaBod::CountdownTick);
    // A countdown must not close the window the next time it is shown.
    connect(this, &QDialog::finished, &m_timer, &QTimer::stop);
}

void TformHagstaBod::Fill(const QString &winner, const QString &extraInfo, const QString &price)
{
    m_timer.stop();
    m_remainingMs = 0;
    m_closing->hide();
    m_winner->setText(winner);
    m_extra->setText(extraInfo);
    m_price->setText(price);
}

// For ms 2500 the ticks show lround of 2.5, 1.5 and 0.5, which is "3", "2" and "1 sek.", and the
// window accepts at the fourth tick. A value of ms ≤ 0 shows "0 sek." (or a negative count) once,
// then closes.
void TformHagstaBod::StartCountdown(int ms)
{
    m_remainingMs = ms;
    m_timer.start();
}

void TformHagstaBod::CountdownTick()
{
    // The stop comes first so that a direct call cancels the pending timeout.
    m_timer.stop();
    m_closing->setText(QString::number(std::lround(m_remainingMs / 1000.0)) + QStringLiteral(" sek."));
    m_closing->show();
    m_remainingMs -= 1000;
    if (m_remainingMs > 0)
        m_timer.start();
    else
        accept();
}

void TformHagstaBod::ShowResult()
{
    // A window that is already visible is only brought to the front, keeping its current texts and
    // countdown.
    if (isVisible()) {
        raise();
        return;
    }
    open();
}
