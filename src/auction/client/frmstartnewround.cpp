/*
 * Runs the new-round dialog: prices and intervals for a lot, an optional stop price, and, for an
 * article with vessel lines, a checkable ship list. The check states live in m_vessels and
 * fillShips writes them into the list after each change, with m_filling keeping those writes from
 * coming back as user clicks. OpenNewRoundDialog sets the opening values, runs the dialog modally
 * and deletes it; OK checks the fields with checkNewRound, sends tcActivateNewLot and stores the
 * article and checked lines in the NewRoundMemory.
 */
#include "frmstartnewround.h"

#include "auction/net/qlxtypes.h"
#include "auction/session/auctionsession.h"
#include "shared/ui/Pelmor_ui.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLineEdit *numberEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // Leaving the field writes the number back with 2 decimals or reports a bad one.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit] {
        double value = 0;
        ValidateNumberEdit(edit, value, 2);
    });
    return edit;
}

} // namespace

TdfrmStartNewRound::TdfrmStartNewRound(AuctionSession &session, NewRoundMemory &memory, QWidget *parent)
    : QDialog(parent), m_session(session), m_memory(memory)
{
    setObjectName(QStringLiteral("dfrmStartNewRound"));
    setWindowTitle(QStringLiteral("Byrja nýggja boðrundu"));
    // The dialog is not deleted on close: OpenNewRoundDialog deletes it after exec, through a
    // QPointer in case it is already gone.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *layout = new QVBoxLayout(this);
    m_panPrices = new QWidget(this);
    m_panPrices->setObjectName(QStringLiteral("panPrices"));
    auto *prices = new QVBoxLayout(m_panPrices);
    m_edtLot = new QLineEdit(m_panPrices);
    m_edtLot->setObjectName(QStringLiteral("edtLot"));
    m_edtLot->setMaxLength(100);
    m_edtLot->setStyleSheet(QStringLiteral("color: red;"));
    prices->addWidget(m_edtLot);

    auto *form = new QFormLayout;
    m_edtPrice = numberEdit(m_panPrices, "edtPrice");
    form->addRow(QStringLiteral("Byrjunar prísur:"), m_edtPrice);
    m_edtIntervallDown = numberEdit(m_panPrices, "edtIntervallDown");
    form->addRow(QStringLiteral("Intervall niður:"), m_edtIntervallDown);
    m_edtIntervallUp = numberEdit(m_panPrices, "edtIntervallUp");
    m_label1 = new QLabel(QStringLiteral("Intervall upp:"), m_panPrices);
    m_label1->setObjectName(QStringLiteral("Label1"));
    form->addRow(m_label1, m_edtIntervallUp);
    prices->addLayout(form);

    m_chkFirstBuyer = new QCheckBox(QStringLiteral("Steðga tá fyrsti keypari er við"), m_panPrices);
    m_chkFirstBuyer->setObjectName(QStringLiteral("chkStopPriceCountFirstBuyer"));
    // clicked, not toggled: a setChecked from code does not reach this, so FormShow calls
    // showIntervallUp itself.
    connect(m_chkFirstBuyer, &QCheckBox::clicked, this, [this] { showIntervallUp(); });
    prices->addWidget(m_chkFirstBuyer);

    m_panStopPrice = new QWidget(m_panPrices);
    m_panStopPrice->setObjectName(QStringLiteral("panStopPrice"));
    auto *stop = new QFormLayout(m_panStopPrice);
    stop->setContentsMargins(0, 0, 0, 0);
    m_edtStopPrice = numberEdit(m_panStopPrice, "edtStopPrice");
    stop->addRow(QStringLiteral("Teljari steðgar við:"), m_edtStopPrice);
    // Hidden until SetStopPrice fills it; fields() reports whether it is shown.
    m_panStopPrice->hide();
    prices->addWidget(m_panStopPrice);
    prices->addStretch();
    layout->addWidget(m_panPrices);

    m_panShips = new QWidget(this);
    m_panShips->setObjectName(QStringLiteral("panShips"));
    auto *ships = new QVBoxLayout(m_panShips);
    ships->setContentsMargins(0, 0, 0, 0);
    m_lvShips = new QTreeWidget(m_panShips);
    m_lvShips->setObjectName(QStringLiteral("lvShips"));
    m_lvShips->setRootIsDecorated(false);
    // The columns keep their widths ("Kg eftir" too); what the dialog has over is left empty.
    m_lvShips->header()->setStretchLastSection(false);
    m_lvShips->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *all = new QAction(QStringLiteral("Vel alt"), m_lvShips);
    all->setObjectName(QStringLiteral("miSelectAll"));
    connect(all, &QAction::triggered, this, [this] { setAllRows(true); });
    auto *none = new QAction(QStringLiteral("Vel onki"), m_lvShips);
    none->setObjectName(QStringLiteral("miSelectNone"));
    connect(none, &QAction::triggered, this, [this] { setAllRows(false); });
    m_lvShips->addActions({all, none});
    // Only the check column counts, and only changes the user makes: m_filling is set while
    // fillShips writes the states.
    connect(m_lvShips, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        if (!m_filling && column == 0)
            rowChanged(m_lvShips->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
    // A press on a row hands it to spreadFrom, then the list and lot text are drawn again from
    // m_vessels.
    connect(m_lvShips, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *item) {
        const int row = m_lvShips->indexOfTopLevelItem(item);
        m_vessels.spreadFrom(row);
        fillShips();
        UpdateLotText();
    });
    ships->addWidget(m_lvShips);
    m_panShips->hide();
    layout->addWidget(m_panShips, 1);

    addOkCancelButtons(this, layout, [this] { btnOkClick(); });
    SetShipsLayout(false);
}

// Also used by the quota line dialog; OK only runs onOk and does not accept the dialog itself,
// while cancel rejects it.
void addOkCancelButtons(QDialog *dialog, QBoxLayout *layout, const std::function<void()> &onOk)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("&OK"), dialog);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, dialog, onOk);
    auto *cancel = new QPushButton(QStringLiteral("&Angra"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TdfrmStartNewRound::SetShipsLayout(bool show)
{
    m_panShips->setVisible(show);
    resize(show ? 520 : 360, show ? 600 : 265);
}

void TdfrmStartNewRound::SetArticle(const std::optional<NewRoundArticleKey> &key)
{
    // Reset first, so a missing key, no merged sale list or an article not found leaves no article
    // and no vessel rows.
    m_article.reset();
    m_vessels = NewRoundVessels();
    const TMergedSaleList *list = m_session.saleLists().mergedSaleList();
    const TArticle *article = key && list ? findArticle(*list, *key) : nullptr;
    if (article) {
        m_article = key;
        m_vessels = NewRoundVessels::of(*article);
    }
    // Hidden while its columns and rows are rebuilt, and shown again after fillShips.
    m_lvShips->hide();
    m_lvShips->clear();
    QStringList headers{QStringLiteral("Skip")};
    // Example: two sample columns give five columns, Skip, the two samples, Kg and Kg eftir; all
    // but the ship column are 51 pixels wide with right-aligned headers.
    headers << m_vessels.SampleColumns << QStringLiteral("Kg") << QStringLiteral("Kg eftir");
    m_lvShips->setColumnCount(int(headers.size()));
    m_lvShips->setHeaderLabels(headers);
    m_lvShips->setColumnWidth(0, 200);
    for (int c = 1; c < headers.size(); ++c) {
        m_lvShips->setColumnWidth(c, 51);
        m_lvShips->headerItem()->setTextAlignment(c, Qt::AlignRight);
    }
    fillShips();
    m_lvShips->show();
}

void TdfrmStartNewRound::fillShips()
{
    // Set for the whole loop so that setCheckState does not reach rowChanged through itemChanged.
    m_filling = true;
    for (int r = 0; r < m_vessels.Rows.size(); ++r) {
        const NewRoundVessel &row = m_vessels.Rows.at(r);
        QTreeWidgetItem *item = m_lvShips->topLevelItem(r);
        // Rows are created only where the list has none yet; a row that exists keeps its texts and
        // gets only its check state written again.
        if (!item) {
            item = new QTreeWidgetItem(m_lvShips);
            QStringList cells{row.Caption};
            cells << row.Samples << row.Kg << row.KgLeft;
            for (int c = 0; c < cells.size(); ++c) {
                item->setText(c, cells.at(c));
                if (c > 0)
                    item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            }
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

void TdfrmStartNewRound::rowChanged(int row, bool checked)
{
    // The model changes first and the whole list is redrawn from it, followed by the lot text.
    m_vessels.click(row, checked);
    fillShips();
    UpdateLotText();
}

void TdfrmStartNewRound::setAllRows(bool checked)
{
    m_vessels.setAll(checked);
    fillShips();
    UpdateLotText();
}

void TdfrmStartNewRound::CheckRememberedShips()
{
    CheckLines(m_memory.LineIds);
}

void TdfrmStartNewRound::CheckLines(const QStringList &lineIds)
{
    // Does not touch the lot text; OpenNewRoundDialog calls UpdateLotText after it.
    m_vessels.checkLines(lineIds);
    fillShips();
}

void TdfrmStartNewRound::UpdateLotText()
{
    // Without an article the lot text set by SetTexts is left as it is.
    if (m_article)
        m_edtLot->setText(m_vessels.lotText());
}

void TdfrmStartNewRound::SetStopPrice(double price)
{
    m_edtStopPrice->setText(newRoundPriceText(price));
    m_panStopPrice->show();
}

void TdfrmStartNewRound::SetTexts(const QString &lotText, const QString &price, const QString &down,
                                  const QString &up)
{
    m_edtLot->setText(lotText);
    m_edtPrice->setText(price);
    m_edtIntervallDown->setText(down);
    m_edtIntervallUp->setText(up);
}

void TdfrmStartNewRound::showIntervallUp()
{
    const bool show = !m_chkFirstBuyer->isChecked();
    m_edtIntervallUp->setVisible(show);
    m_label1->setVisible(show);
}

void TdfrmStartNewRound::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show from code sets the fields; a spontaneous one from the window system, such as a
    // restore, keeps what the user typed.
    if (!event->spontaneous())
        FormShow();
}

void TdfrmStartNewRound::FormShow()
{
    NewRoundFields f = fields();
    prepareNewRoundShow(f, m_values, m_session.settings().mainSpeciesSamplePrice());
    m_edtPrice->setText(f.Price);
    m_edtIntervallDown->setText(f.IntervallDown);
    // setChecked does not fire clicked, so the interval-up field is shown or hidden here by hand.
    m_chkFirstBuyer->setChecked(m_firstBuyerDefault);
    showIntervallUp();
    m_edtPrice->setFocus();
    m_edtPrice->selectAll();
    // So after FormShow the stop price pane is always shown, holding the opening stop price.
    SetStopPrice(m_openingStopPrice);
}

NewRoundFields TdfrmStartNewRound::fields() const
{
    NewRoundFields f;
    f.LotText = m_edtLot->text();
    f.Price = m_edtPrice->text();
    f.IntervallDown = m_edtIntervallDown->text();
    f.IntervallUp = m_edtIntervallUp->text();
    f.StopPrice = m_edtStopPrice->text();
    // isHidden, not isVisible: it tells whether the pane itself was hidden, which holds even
    // before the dialog is on screen.
    f.StopPriceShown = !m_panStopPrice->isHidden();
    f.FirstBuyerStops = m_chkFirstBuyer->isChecked();
    return f;
}

void TdfrmStartNewRound::btnOkClick()
{
    // A ships text goes with the lot only for an article with two or more lines checked; otherwise
    // it is empty.
    const QString ships = m_article && m_vessels.checkedCount() >= 2 ? m_vessels.shipsText() : QString();
    // The prompts of the checks run nested loops: the server's 342 may close and free the dialog
    // while one is open.
    QPointer<TdfrmStartNewRound> self(this);
    const NewRoundOk ok = checkNewRound(fields(), m_values, ships);
    if (!self)
        return;
    // When the checks refuse the lot, the field named by ok.Focus gets the cursor with its text
    // selected, and nothing is sent.
    if (!ok.Lot) {
        QLineEdit *focus = nullptr;
        switch (ok.Focus) {
        case NewRoundFocus::Price: focus = m_edtPrice; break;
        case NewRoundFocus::IntervallDown: focus = m_edtIntervallDown; break;
        case NewRoundFocus::IntervallUp: focus = m_edtIntervallUp; break;
        case NewRoundFocus::StopPrice: focus = m_edtStopPrice; break;
        case NewRoundFocus::None: break;
        }
        if (focus) {
            focus->setFocus();
            focus->selectAll();
        }
        return;
    }
    // The dialog stays open after sending; OK does not close it here.
    m_session.SendRequest(tcActivateNewLot, 0, 0, 0, newRoundPayload(*ok.Lot));
    // Stored for the next dialog, where CheckRememberedShips checks these line ids again.
    m_memory.Article = m_article;
    m_memory.LineIds = m_vessels.checkedLineIds();
}

void OpenNewRoundDialog(AuctionSession &session, NewRoundMemory &memory, QWidget *parent,
                        const NewRoundOpening &opening)
{
    // Held through a QPointer because the dialog can be freed while it runs; the setters below run
    // before exec, while it still exists.
    QPointer<TdfrmStartNewRound> dialog = new TdfrmStartNewRound(session, memory, parent);
    dialog->SetSampled(opening.Sampled);
    dialog->SetMainSpecies(opening.MainSpecies);
    dialog->SetQuantity(opening.Quantity);
    dialog->SetRemainingQty(opening.RemainingQty);
    dialog->SetFirstBuyerDefault(opening.FirstBuyerStops);
    dialog->SetOpeningStopPrice(opening.StopPrice);
    // The texts come before SetArticle, which does not write the lot text; when ships are shown,
    // UpdateLotText later replaces it with the vessels' lot text.
    dialog->SetTexts(opening.LotText, opening.Price, opening.IntervallDown, opening.IntervallUp);
    dialog->SetArticle(opening.Article);
    // The ship list is shown only when asked for and the article has vessel rows.
    const bool ships = opening.ShowShips && !dialog->Vessels().Rows.isEmpty();
    dialog->SetShipsLayout(ships);
    if (ships) {
        dialog->CheckLines(opening.LineIds);
        dialog->UpdateLotText();
    }
    dialog->exec();
    // Deleting through the QPointer does nothing when the dialog was already freed.
    delete dialog.data();
}
