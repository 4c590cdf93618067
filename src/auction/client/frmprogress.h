#pragma once
// The wait window ("Bíða..."): a bold label and a progress bar that its callers drive. The
// sale-list download steps it once per answer (16 steps of 10 up to 160) and closes it when the
// sale-list frame is shown; the price report (opcode 216) shows it at 50 until the answer comes.
#include <QDialog>

class QLabel;
class QProgressBar;

class TdfrmProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TdfrmProgress(QWidget *parent = nullptr);

    void SetLabel(const QString &text);
    // The bar's maximum and the amount one StepIt adds.
    void SetRange(int maximum, int step);
    void SetPosition(int position);
    // One step further, never past the maximum.
    void StepIt();
    // The bar at a number of steps done (the download chain's count), never past the maximum.
    void ShowSteps(int stepsDone);
    // The bar at its maximum.
    void Finish();

    int Position() const;
    int Maximum() const;

private:
    QLabel *m_label;
    QProgressBar *m_bar;
    int m_step = 1;
};
