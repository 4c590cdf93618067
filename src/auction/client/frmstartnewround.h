#pragma once
// "Byrja nýggja boðrundu": the auction holder sets up a bid round and sends it (342). The dialog
// stays open after OK; the server's 342 closes it.
//
// It keeps no article or line of the merged sale list (rebuilt on every refresh, also while the
// dialog is open): the article by its key, the vessel rows as copies with their line ids.
#include "auction/session/newround.h"

#include <QDialog>
#include <functional>
#include <optional>

class AuctionSession;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QWidget;

class TdfrmStartNewRound : public QDialog
{
    Q_OBJECT
public:
    TdfrmStartNewRound(AuctionSession &session, NewRoundMemory &memory, QWidget *parent = nullptr);

    void SetSampled(bool value) { m_values.Sampled = value; }
    void SetMainSpecies(bool value) { m_values.MainSpecies = value; }
    void SetRemainingQty(double value) { m_values.RemainingQty = value; }
    void SetQuantity(double value) { m_values.Quantity = value; }
    void SetFirstBuyerDefault(bool value) { m_firstBuyerDefault = value; }
    // The stop price SetStopPrice shows when the dialog opens.
    void SetOpeningStopPrice(double value) { m_openingStopPrice = value; }
    void SetShipsLayout(bool show);
    // Looks the article up in the session's merged list now; not there: no vessels.
    void SetArticle(const std::optional<NewRoundArticleKey> &key);
    void CheckRememberedShips();
    void CheckLines(const QStringList &lineIds);
    void UpdateLotText();
    void SetStopPrice(double price);
    void SetTexts(const QString &lotText, const QString &price, const QString &down, const QString &up);

    const NewRoundVessels &Vessels() const { return m_vessels; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void btnOkClick();
    void fillShips();
    void rowChanged(int row, bool checked);
    void setAllRows(bool checked);
    void showIntervallUp();
    NewRoundFields fields() const;

    AuctionSession &m_session;
    NewRoundMemory &m_memory;
    NewRoundValues m_values;
    bool m_firstBuyerDefault = false;
    double m_openingStopPrice = 0;
    std::optional<NewRoundArticleKey> m_article;
    NewRoundVessels m_vessels;
    bool m_filling = false;

    QLineEdit *m_edtLot;
    QLineEdit *m_edtPrice;
    QLineEdit *m_edtIntervallDown;
    QLineEdit *m_edtIntervallUp;
    QLabel *m_label1;
    QCheckBox *m_chkFirstBuyer;
    QWidget *m_panPrices;
    QWidget *m_panStopPrice;
    QLineEdit *m_edtStopPrice;
    QWidget *m_panShips;
    QTreeWidget *m_lvShips;
};

// Shows the dialog modally, filled as the opening says, and frees it afterwards.
void OpenNewRoundDialog(AuctionSession &session, NewRoundMemory &memory, QWidget *parent,
                        const NewRoundOpening &opening);

// "&OK" (default, btnOk, runs onOk) and "&Angra" (btnCancel, rejects) at the foot of the layout.
void addOkCancelButtons(QDialog *dialog, QBoxLayout *layout, const std::function<void()> &onOk);
