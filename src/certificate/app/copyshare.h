#pragma once
// "Vel parameterar til avriting": a share of an open certificate's weights copied into a new
// certificate or into another open certificate of the same kind.
#include "certlists.h"

#include <QDialog>

class CertContext;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class QWidget;
class TGenericSertificate;
class TGenericSertificateList;

class TdfrmSelectFishToCopy : public QDialog
{
    Q_OBJECT
public:
    // Lists the open certificates of the source's kind but the source, by number descending.
    TdfrmSelectFishToCopy(const TGenericSertificate &source, const TGenericSertificateList &certificates,
                          QWidget *parent = nullptr);

    double factor() const { return m_factor; }
    bool intoNew() const;
    QString newRemark() const;
    // The certificate the share is copied into; null when none is selected.
    CertRef target() const;
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sortTargets(int column);
    void updateRemark();
    void updatePanels();

    QString m_sourceRemark;
    double m_factor = 0;
    bool m_ascending = true; // of lvCopyTo
    QRadioButton *m_new;
    QRadioButton *m_copyTo;
    QLineEdit *m_factorEdit;
    QLineEdit *m_remark;
    QGroupBox *m_remarkGroup;
    QWidget *m_copyFromPanel;
    QTreeWidget *m_targets;
};

// Copies the share after the dialog's OK, in one save: into a new open certificate when the target
// is null (returns its number), or added into exactly the chosen certificate (returns 0), which
// must still be open. The certificates are read again.
int CopyShare(CertContext &context, const TGenericSertificate &source, double factor, const QString &newRemark,
              const CertRef &target);
