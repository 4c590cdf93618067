/*
 * Wraps a label and a progress bar whose range starts at 0; every position change except Finish
 * goes through SetPosition, which clamps it to 0..maximum.
 */
#include "frmprogress.h"

#include "auction/session/salelistchain.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TdfrmProgress::TdfrmProgress(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dfrmProgress"));
    setWindowTitle(salelisttexts::WaitCaption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_label = new QLabel(salelisttexts::WaitLabel, this);
    m_label->setObjectName(QStringLiteral("Label1"));
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addWidget(m_bar);
    resize(320, 90);
}

void TdfrmProgress::SetLabel(const QString &text) { m_label->setText(text); }

void TdfrmProgress::SetRange(int maximum, int step)
{
    // A negative maximum becomes 0, an empty range where every position clamps to 0.
    m_bar->setRange(0, qMax(0, maximum));
    m_step = step;
}

void TdfrmProgress::SetPosition(int position) { m_bar->setValue(qBound(0, position, m_bar->maximum())); }

// From 155 with a step of 10 and a maximum of 160, StepIt lands at 160, not 165.
void TdfrmProgress::StepIt() { SetPosition(m_bar->value() + m_step); }

// ShowSteps(17) with a step of 10 asks for 170 and shows 160.
void TdfrmProgress::ShowSteps(int stepsDone) { SetPosition(stepsDone * m_step); }

void TdfrmProgress::Finish() { m_bar->setValue(m_bar->maximum()); }

int TdfrmProgress::Position() const { return m_bar->value(); }

int TdfrmProgress::Maximum() const { return m_bar->maximum(); }
