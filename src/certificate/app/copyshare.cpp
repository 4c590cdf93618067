/*
 * Copies a share of a certificate's weights, scaled by a factor, either into a new open
 * certificate with its own remark or added into an open certificate of the same type that already
 * exists. The dialog lists the possible targets and keeps the new remark in step with the factor
 * text. It also blocks keys that cannot form a factor and, on OK, checks the factor and the target
 * before keeping the factor. CopyShare then reads the stored certificates again and finds the
 * source and the target by CertRef. For a new certificate it goes through CopyToNewCertificate
 * with a change that sets the remark and scales the weights; otherwise it merges the lines into
 * the target and saves it.
 */
#include "copyshare.h"

#include "certoperations.h"

#include "certificate/core/CertTypes.h"
#include "certificate/core/certcontext.h"
#include "certificate/core/certenums.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString ErrorCaption = QString::fromUtf8("Feilboð");

// What an item of the target list holds besides its texts: the certificate it stands for.
enum TargetRole { IdRole = Qt::UserRole, NumberRole, OccurrenceRole };

// Only the number column has a sort key (its integer); by another column every item is equal,
// and the (stable) sort leaves the order as it is.
class TargetItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Sorted by column 0, items numbered 7 and 12 compare as 7 < 12. By column 3, the comparison
    // is false both ways, so no item moves.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        // Without a tree, the comparison falls back to the number column.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return column == 0 && data(0, NumberRole).toInt() < other.data(0, NumberRole).toInt();
    }
};

// The characters a factor is typed with, Backspace, Enter and Delete (127).
bool factorKeyAllowed(const QString &text)
{
    if (text.isEmpty())
        return true; // keys without a character (arrows, Home) only move the cursor
    const QChar c = text.at(0);
    // Enter characters are allowed so the key still reaches the default OK button; any other
    // refused key is swallowed by the event filter with a beep.
    return c.isDigit() || c == u',' || c == u'.' || c == u'\b' || c == u'\r' || c == u'\n' || c.unicode() == 127;
}

void scale(TGenericSertificate &c, double factor)
{
    // Scales every weight in place: the rows of an advanced certificate, or the products and
    // vessels of a simple one. For example, a factor of 0.5 turns a 200 kg row into 100 kg. An
    // object of neither class is left unchanged.
    if (auto *a = dynamic_cast<TAdvSertificate *>(&c))
        for (TRowAdvanced *r : a->Rows)
            r->Weight *= factor;
    if (auto *s = dynamic_cast<TSimpleSertificate *>(&c)) {
        for (TProductSimple *p : s->Products)
            p->Weight *= factor;
        for (TVesselSimple *v : s->Vessels)
            v->Weight *= factor;
    }
}

// Merges the source's lines into the target, scaled. For example, a target row of 100 kg with the
// same key as a 40 kg source row becomes 120 kg at a factor of 0.5. A source line with no match is
// copied with its weight scaled.
void addInto(TGenericSertificate &target, const TGenericSertificate &source, double factor)
{
    auto *ta = dynamic_cast<TAdvSertificate *>(&target);
    auto *sa = dynamic_cast<const TAdvSertificate *>(&source);
    if (ta && sa) {
        for (const TRowAdvanced *r : sa->Rows) {
            // Rows match on species, licence and both trip dates. Products match by species only,
            // and vessels by ship id and licence.
            if (TRowAdvanced *same = ta->Rows.FindByLicence(r->Species, r->LicensNo, r->TripStart, r->TripEnd)) {
                same->Weight += r->Weight * factor;
            } else {
                auto *copy = new TRowAdvanced(*r);
                copy->Weight *= factor;
                ta->Rows.Add(copy);
            }
        }
        // Advanced into advanced ends here. Mixed kinds fall through to the simple check and raise
        // CertError before any line changes.
        return;
    }
    auto *ts = dynamic_cast<TSimpleSertificate *>(&target);
    auto *ss = dynamic_cast<const TSimpleSertificate *>(&source);
    if (!ts || !ss)
        throw CertError(QString::fromUtf8("Ein partur kann bara avritast í eina veiðuváttan av sama slag"));
    for (const TProductSimple *p : ss->Products) {
        if (TProductSimple *same = ts->Products.FindBySpecies(p->Species)) {
            same->Weight += p->Weight * factor;
        } else {
            auto *copy = new TProductSimple(*p);
            copy->Weight *= factor;
            ts->Products.Add(copy);
        }
    }
    for (const TVesselSimple *v : ss->Vessels) {
        if (TVesselSimple *same = ts->Vessels.Find(v->ShipId, v->LicensNo)) {
            same->Weight += v->Weight * factor;
        } else {
            auto *copy = new TVesselSimple(*v);
            copy->Weight *= factor;
            ts->Vessels.Add(copy);
        }
    }
}

} // namespace

// The source's remark is kept so updateRemark can rebuild the new remark from it each time the
// factor text changes.
TdfrmSelectFishToCopy::TdfrmSelectFishToCopy(const TGenericSertificate &source,
                                             const TGenericSertificateList &certificates, QWidget *parent)
    : QDialog(parent), m_sourceRemark(source.Remark)
{
    setObjectName(QStringLiteral("TdfrmSelectFishToCopy"));
    setWindowTitle(QStringLiteral("Vel parameterar til avriting"));
    auto *layout = new QVBoxLayout(this);

    auto *from = new QGroupBox(QStringLiteral("Avrita frá"), this);
    QFont bold = from->font();
    bold.setBold(true);
    from->setFont(bold);
    auto *fromLayout = new QVBoxLayout(from);
    auto *number = new QLabel(QString::number(source.Number), from);
    number->setObjectName(QStringLiteral("lblNumberCopyFrom"));
    auto *remark = new QLabel(source.Remark, from);
    remark->setObjectName(QStringLiteral("lblRemarkCopyFrom"));
    remark->setTextFormat(Qt::PlainText);
    fromLayout->addWidget(number);
    fromLayout->addWidget(remark);
    layout->addWidget(from);

    m_new = new QRadioButton(QString::fromUtf8("Til nýggja veiðiváttan"), this);
    m_new->setObjectName(QStringLiteral("rbNew"));
    m_new->setChecked(true);
    m_copyTo = new QRadioButton(QString::fromUtf8("Til verandi opna veiðiváttan"), this);
    m_copyTo->setObjectName(QStringLiteral("rbCopyTo"));
    layout->addWidget(m_new);
    layout->addWidget(m_copyTo);

    auto *factorGroup = new QGroupBox(QStringLiteral("Falda allar linjur við hesum faktori"), this);
    auto *factorLayout = new QVBoxLayout(factorGroup);
    // The default factor is written with a decimal comma; accept parses it with
    // TryParseCommaNumber.
    m_factorEdit = new QLineEdit(QStringLiteral("1,00"), factorGroup);
    m_factorEdit->setObjectName(QStringLiteral("edtFactor"));
    // Digits and the two separators only.
    m_factorEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,.]*")), this));
    m_factorEdit->installEventFilter(this);
    factorLayout->addWidget(m_factorEdit);
    layout->addWidget(factorGroup);

    m_remarkGroup = new QGroupBox(QString::fromUtf8("Viðmerking til nýggja váttan"), this);
    m_remarkGroup->setObjectName(QStringLiteral("rgRemark"));
    auto *remarkLayout = new QVBoxLayout(m_remarkGroup);
    m_remark = new QLineEdit(m_remarkGroup);
    m_remark->setObjectName(QStringLiteral("edtNewRemark"));
    remarkLayout->addWidget(m_remark);
    layout->addWidget(m_remarkGroup);

    m_copyFromPanel = new QWidget(this);
    m_copyFromPanel->setObjectName(QStringLiteral("panCopyFrom"));
    auto *panelLayout = new QVBoxLayout(m_copyFromPanel);
    auto *choose = new QLabel(QString::fromUtf8("Vel hvørja av opnu veiðiváttaninum avritast skal á"), m_copyFromPanel);
    choose->setFont(bold);
    panelLayout->addWidget(choose);
    m_targets = new QTreeWidget(m_copyFromPanel);
    m_targets->setObjectName(QStringLiteral("lvCopyTo"));
    m_targets->setRootIsDecorated(false);
    m_targets->setHeaderLabels({QStringLiteral("Nummar"), QStringLiteral("Stovna tann"), QStringLiteral("Slag"),
                                QStringLiteral("Fakturanummar"), QString::fromUtf8("Viðmerking"), QStringLiteral("Kg")});
    for (const TGenericSertificate *c : certificates) {
        // Only open certificates of the source's CertType are offered, and never the source
        // itself, which matches what addInto accepts.
        if (c->Status != csOpen || c == &source || c->CertType != source.CertType)
            continue;
        auto *item = new TargetItem(m_targets);
        item->setText(0, QString::number(c->Number));
        item->setData(0, NumberRole, c->Number);
        item->setData(0, IdRole, c->Id);
        item->setData(0, OccurrenceRole, c->Occurrence);
        item->setText(1, FormatDateDMY(QStringLiteral("hh:nn"), c->RegDate));
        item->setText(2, CertTypeToStr(c->CertType));
        // An invoice number below 1 shows as blank.
        item->setText(3, c->InvoiceNo < 1 ? QString() : QString::number(c->InvoiceNo));
        item->setText(4, c->Remark);
        item->setText(5, FormatNumber(0, CertTotalWeight(c)));
    }
    // Every title click flips the direction and makes its column the sort column.
    m_targets->header()->setSectionsClickable(true);
    m_targets->header()->setSortIndicatorShown(true);
    connect(m_targets->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        m_ascending = !m_ascending;
        sortTargets(column);
    });
    // Starting descending by number lists the highest numbers first; the first title click flips
    // the order to ascending.
    m_ascending = false;
    sortTargets(0);
    // No target is preselected, so copying into an existing certificate needs an explicit choice
    // before OK passes.
    m_targets->clearSelection();
    panelLayout->addWidget(m_targets);
    layout->addWidget(m_copyFromPanel);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Angra"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_factorEdit, &QLineEdit::textChanged, this, [this] { updateRemark(); });
    connect(m_new, &QRadioButton::toggled, this, [this] { updatePanels(); });
    // These first calls fill the remark and show only the panel for the default choice, a new
    // certificate.
    updateRemark();
    updatePanels();
}

void TdfrmSelectFishToCopy::sortTargets(int column)
{
    const Qt::SortOrder order = m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    // The indicator is set before sorting because TargetItem reads the tree's sortColumn, which
    // follows this indicator, to compare items.
    m_targets->header()->setSortIndicator(column, order); // the items compare by this column
    m_targets->sortItems(column, order);
}

bool TdfrmSelectFishToCopy::eventFilter(QObject *watched, QEvent *event)
{
    // A refused key press on the factor field is swallowed with a beep; every other event goes
    // through as usual.
    if (watched == m_factorEdit && event->type() == QEvent::KeyPress
        && !factorKeyAllowed(static_cast<QKeyEvent *>(event)->text())) {
        QApplication::beep();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TdfrmSelectFishToCopy::showEvent(QShowEvent *event)
{
    // The remark is rebuilt each time the dialog is shown, replacing any edit the user made in an
    // earlier showing.
    updateRemark();
    QDialog::showEvent(event);
}

void TdfrmSelectFishToCopy::updateRemark()
{
    // For example, the remark "Lot A" with the factor text "0,50" gives "Lot A (faktorur: 0,50)".
    m_remark->setText(m_sourceRemark + QStringLiteral(" (faktorur: ") + m_factorEdit->text() + QStringLiteral(")"));
}

void TdfrmSelectFishToCopy::updatePanels()
{
    m_remarkGroup->setVisible(m_new->isChecked());
    m_copyFromPanel->setVisible(!m_new->isChecked());
}

bool TdfrmSelectFishToCopy::intoNew() const
{
    return m_new->isChecked();
}

QString TdfrmSelectFishToCopy::newRemark() const
{
    return m_remark->text();
}

CertRef TdfrmSelectFishToCopy::target() const
{
    // Only the first selected item counts; an empty selection gives a null CertRef.
    const QList<QTreeWidgetItem *> selected = m_targets->selectedItems();
    if (selected.isEmpty())
        return {};
    const QTreeWidgetItem *item = selected.first();
    // Only open certificates are offered.
    return {item->data(0, IdRole).toString(), item->data(0, OccurrenceRole).toInt(), item->data(0, NumberRole).toInt(),
            csOpen};
}

void TdfrmSelectFishToCopy::accept()
{
    // The checks run in order: the text parses as a comma number, it is not zero, the user
    // confirms a factor of 1, a target is chosen when copying into an existing certificate, and a
    // final confirmation. Any failure or refusal keeps the dialog open, and m_factor is set only
    // when every check passes.
    double value = 0;
    if (!TryParseCommaNumber(value, m_factorEdit->text(), false)) {
        ShowErrorDialog(m_factorEdit->text() + QStringLiteral(" er ikki eitt kommatal"), ErrorCaption);
        return;
    }
    if (value == 0) {
        ShowErrorDialog(QStringLiteral("Faktorur kann ikki verða 0"), ErrorCaption);
        return;
    }
    if (value == 1
        && !Confirm(QString::fromUtf8("Faktorurin tú hevur valt at falda við, er 1 t.v.s. at vektinar verða ikki "
                                      "broyttar, er hetta rætt?")))
        return;
    if (m_copyTo->isChecked() && target().isNull()) {
        ShowErrorDialog(QString::fromUtf8("Ongin veiðiváttan at avrita til er vald."), ErrorCaption);
        return;
    }
    if (!Confirm(QString::fromUtf8("Vil tú veruliga avrita valdu veiðiváttan við faktorinum ") + FormatNumber(2, value) +
                 QStringLiteral("?")))
        return;
    m_factor = value;
    QDialog::accept();
}

// Returns the new certificate's number when the target is null. When the lines are added into an
// existing certificate it returns 0.
int CopyShare(CertContext &context, const TGenericSertificate &source, double factor, const QString &newRemark,
              const CertRef &target)
{
    // Read from the file, so the share is of the certificate as stored; another hand may have
    // changed the file since the dialog showed it, so each certificate is taken only while it is
    // still the one chosen.
    auto stored = context.store().LoadCertificates();
    const TGenericSertificate *from = stored->FindChosen(CertRef::of(source));
    // A source that no longer matches its chosen reference raises the changed-meanwhile text
    // before anything is written.
    if (!from)
        throw CertError(ChangedMeanwhileText(source.Number, context.store().path()));
    if (target.isNull()) {
        // The change runs on the copy before it is saved: the remark is replaced, the weights are
        // scaled, and RequireSaneWeights checks the result.
        return CopyToNewCertificate(context, from, [&](TGenericSertificate &copy) {
            copy.Remark = newRemark;
            scale(copy, factor);
            RequireSaneWeights(&copy);
        });
    }
    TGenericSertificate *into = stored->FindChosen(target);
    if (!into)
        throw CertError(ChangedMeanwhileText(target.number, context.store().path()));
    // The target from the fresh reading is merged and checked, then saved. The certificates are
    // reloaded afterwards so the window shows the merged weights.
    addInto(*into, *from, factor);
    RequireSaneWeights(into);
    context.store().UpdateCertificate(into);
    context.ReloadCertificates();
    return 0;
}
