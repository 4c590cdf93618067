/*
 * Builds the settings dialog as tabbed pages: local options, the user's figures, a password
 * change, the compression switch, the sample start price, the six wait times and the sounds. The
 * constructor shows pages by the logged-in user's role, fills in the server settings the session
 * already holds, and asks the server for those of the pages shown. Each answer is written through
 * ApplyServerSetting into an edit. Edits and up-downs are kept in two vectors indexed by server
 * setting number (wait times 0 to 5, the sample price 6), which the page builders fill. Save
 * buttons send the edits' texts back through the session's settings, and setOptions and options()
 * carry the local check boxes in and out.
 */
#include "settingsform.h"

#include "auction/session/auctionsession.h"
#include "auction/session/rolelayout.h"
#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/apppaths.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QEvent>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The object names of one wait time's edit and up-down, and the caption of its row.
struct WaitTime
{
    const char *edit;
    const char *upDown;
    const char *label;
};

// Settings 0 to 5 in their order on the page "Bíðitíðir" (all in milliseconds).
const WaitTime kWaitTimes[] = {
    {"edtPriceIs0", "udPriceIs0", "Skilt: Bíða tá prísurin er komin niður á 0 ella MP:"},
    {"edtBeforeIncrementing", "udBeforeIncrementing", "Bíða tá keypari er við:"},
    {"edtDeterminWinner", "udDeterminWinner", "Bíða tá vinnari funnin:"},
    {"edtTimerNewRound", "udTimerNewRound", "Bíða áðrenn prísurin verður taldur:"},
    {"edtTimerCountPrice", "udTimerCountPrice", "Prís teiljari:"},
    {"edtWaitForMinpriceSample", "udWaitForMinpriceSample", "Stikk: bíða eftir keyparanum við minstaprís:"},
};
// The rows of kWaitTimes and the first entries of DefaultWaitTimes; wait time n is server setting
// n.
const int kWaitTimeCount = 6;
// The server setting number of the sample start price, after the six wait times; its edit and
// up-down sit at this index in the vectors.
const int kSamplePrice = 6;

QCheckBox *check(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}
QLabel *makeLabel(QWidget *parent, const char *name, const QString &text = {})
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    // Names come from the server: a name that looks like markup is shown as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}
QLineEdit *password(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
}
QPushButton *button(QWidget *parent, const char *name, const QString &text)
{
    // Not auto-default, so a button taking the focus does not take Enter from the dialog's default
    // button.
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}
QLineEdit *settingEditIn(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // Narrow enough for a millisecond or price figure beside its up-down.
    e->setMaximumWidth(90);
    return e;
}
// The edit, its up-down and the unit on one line.
QWidget *settingRow(QWidget *parent, QLineEdit *edit, TUpDown *upDown, const QString &unit)
{
    auto *row = new QWidget(parent);
    auto *l = new QHBoxLayout(row);
    // No margins, so the row lines up with the other fields of its form.
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    // The edit and up-down were made on the page; from here the row widget owns and lays them out.
    edit->setParent(row);
    upDown->setParent(row);
    l->addWidget(edit);
    l->addWidget(upDown);
    l->addWidget(new QLabel(unit, row));
    l->addStretch();
    return row;
}

} // namespace

// --- the up-down ---

TUpDown::TUpDown(QWidget *parent, const char *name, int minimum, int maximum)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum)
{
    // The position stays within minimum..maximum through setPosition. The buttons only emit
    // clicked(1) or clicked(-1), repeating while held, and the receiver decides what a step does.
    // They take no focus, so the edit keeps the keyboard.
    setObjectName(QLatin1String(name));
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("btnUp"));
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("btnDown"));
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down}) {
        b->setFixedSize(16, 11);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(m_up);
    l->addWidget(m_down);
    connect(m_up, &QToolButton::clicked, this, [this] { emit clicked(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit clicked(-1); });
}

void TUpDown::setPosition(int position)
{
    // Clamped to the range: with 0..30000, 30005 becomes 30000 and -1 becomes 0.
    m_position = qBound(m_minimum, position, m_maximum);
}

// --- the dialog ---

const QList<int> TformSettings::DefaultWaitTimes = {3000, 3000, 3000, 1000, 1000, 3000};

TformSettings::TformSettings(AuctionSession &session, std::function<bool()> compressing, QPlainTextEdit *bidWonMemo,
                             QWidget *parent)
    : QDialog(parent), m_session(session), m_compressing(std::move(compressing)), m_bidWonMemo(bidWonMemo)
{
    setObjectName(QStringLiteral("formSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));

    // The order of the addPage calls is the order of the tabs.
    addPage(buildSetupPage(), "tsSetup", QStringLiteral("Uppsetan"));

    // The user and password pages stay visible until showUser hides them for a role without user
    // pages.
    m_tsUser = new QWidget(m_pages);
    auto *userLayout = new QFormLayout(m_tsUser);
    m_numberCaption = makeLabel(m_tsUser, "Label4");
    m_lblNr = makeLabel(m_tsUser, "lblNr");
    m_lblNavn1 = makeLabel(m_tsUser, "lblNavn1");
    m_lblNavn2 = makeLabel(m_tsUser, "lblNavn2");
    m_lblUsrType = makeLabel(m_tsUser, "lblUsrType");
    m_kgThisYearCaption = makeLabel(m_tsUser, "Label9");
    m_lblKgThisYear = makeLabel(m_tsUser, "lblKgThisYear");
    m_krThisYearCaption = makeLabel(m_tsUser, "Label10");
    m_lblKrThisYear = makeLabel(m_tsUser, "lblKrThisYear");
    userLayout->addRow(m_numberCaption, m_lblNr);
    userLayout->addRow(makeLabel(m_tsUser, "Label5", QStringLiteral("Navn:")), m_lblNavn1);
    userLayout->addRow(makeLabel(m_tsUser, "Label6"), m_lblNavn2);
    userLayout->addRow(makeLabel(m_tsUser, "Label7", QStringLiteral("Slag:")), m_lblUsrType);
    userLayout->addRow(m_kgThisYearCaption, m_lblKgThisYear);
    userLayout->addRow(m_krThisYearCaption, m_lblKrThisYear);
    addPage(m_tsUser, "tsUser", QStringLiteral("Brúkari"));

    m_tsPassword = addPage(buildPasswordPage(), "tsPassword", QStringLiteral("Nýtt loyniorð"));

    auto *compression = new QWidget(m_pages);
    m_acCompression = new QAction(this);
    m_acCompression->setObjectName(QStringLiteral("acCompression"));
    connect(m_acCompression, &QAction::triggered, this, &TformSettings::switchCompression);
    auto *compressionButton = new QToolButton(compression);
    compressionButton->setObjectName(QStringLiteral("btnCompression"));
    compressionButton->setDefaultAction(m_acCompression);
    compressionButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *compressionLayout = new QVBoxLayout(compression);
    compressionLayout->addWidget(compressionButton, 0, Qt::AlignLeft);
    compressionLayout->addStretch();
    addPage(compression, "tsCompression", QStringLiteral("Compression"));

    QWidget *other = addPage(buildOtherPage(), "tsOther", QStringLiteral("Annað"));
    QWidget *waitTimes = addPage(buildWaitTimesPage(), "tsWaitTimes", QStringLiteral("Bíðitíðir"));

    auto *sound = new QWidget(m_pages);
    m_playHammer = check(sound, "chkPlayHammer", QStringLiteral("Spæl hamara tá onkur vinnur eitt boð"));
    m_playClaves = check(sound, "chkPlayClaves", QStringLiteral("Spæl klikk tá nýggj runda byrjar"));
    auto *soundLayout = new QVBoxLayout(sound);
    soundLayout->addWidget(m_playHammer);
    soundLayout->addWidget(m_playClaves);
    soundLayout->addStretch();
    addPage(sound, "tsSound", QStringLiteral("Ljóð"));

    auto *close = button(this, "btnClose", QStringLiteral("&Lat aftur"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addWidget(close, 0, Qt::AlignRight);

    // What the role may see, and the settings the pages shown ask the server for.
    const RoleLayout role = m_session.User() ? roleLayoutFor(*m_session.User()) : RoleLayout{};
    // A missing callback counts as not compressing. The button offers the opposite of the current
    // state.
    const bool compressingNow = m_compressing && m_compressing();
    m_acCompression->setText(compressingNow ? QStringLiteral("Deaktivera compression")
                                            : QStringLiteral("Aktivera compression"));
    m_acCompression->setVisible(role.compressionPage);
    m_acCompression->setEnabled(role.compressionPage);
    // Tabs are found by index at the time of the call; hidden tabs keep their place and their
    // widgets.
    m_pages->setTabVisible(m_pages->indexOf(compression), role.compressionPage);
    m_pages->setTabVisible(m_pages->indexOf(other), role.otherPage);
    m_pages->setTabVisible(m_pages->indexOf(waitTimes), role.waitTimesPage);
    // Settings the session already holds are shown at once; a null text means none has come yet.
    for (int n = 0; n < SessionSettings::ServerSettingCount; ++n)
        if (!m_session.settings().serverSetting(n).isNull())
            ApplyServerSetting(n, m_session.settings().serverSetting(n));
    // Only the settings of pages the role sees are asked for. The answers come later through
    // ApplyServerSetting.
    if (role.waitTimesPage)
        for (int n = 0; n < kWaitTimeCount; ++n)
            m_session.settings().requestServerSetting(n);
    if (role.otherPage)
        m_session.settings().requestServerSetting(kSamplePrice);
    resize(520, 360);
}

// Names the page and adds it as the last tab; returns it so the caller can keep it for showing or
// hiding.
QWidget *TformSettings::addPage(QWidget *page, const char *name, const QString &title)
{
    page->setObjectName(QLatin1String(name));
    m_pages->addTab(page, title);
    return page;
}

QWidget *TformSettings::buildSetupPage()
{
    auto *setup = new QWidget(m_pages);
    m_showWinnerForm = check(setup, "chkShowWinnerForm", QStringLiteral("Vís vinnaramynd"));
    m_enableLogging = check(setup, "chkEnableLogging", QStringLiteral("Logga boð"));
    // Starts checked, and its toggling enables or disables the colour and font buttons; options()
    // does not read it.
    auto *winners = check(setup, "CheckBox1", QStringLiteral("Uppboðsvinnarir rútur"));
    winners->setChecked(true);
    auto *color = button(setup, "btnColor", QStringLiteral("Litur"));
    auto *font = button(setup, "btnFont", QStringLiteral("Skrift"));
    connect(winners, &QCheckBox::toggled, color, &QWidget::setEnabled);
    connect(winners, &QCheckBox::toggled, font, &QWidget::setEnabled);
    connect(color, &QPushButton::clicked, this, &TformSettings::chooseColor);
    connect(font, &QPushButton::clicked, this, &TformSettings::chooseFont);
    auto *logDir = new QLabel(QStringLiteral("Mappa við logfílu..."), setup);
    logDir->setObjectName(QStringLiteral("lblLogDir"));
    logDir->setTextFormat(Qt::PlainText);
    logDir->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    logDir->setCursor(Qt::PointingHandCursor);
    // A label has no click signal: eventFilter turns a mouse release on it into opening the log
    // folder.
    logDir->installEventFilter(this);
    auto *winnerRow = new QHBoxLayout;
    winnerRow->addWidget(winners);
    winnerRow->addWidget(color);
    winnerRow->addWidget(font);
    winnerRow->addStretch();
    auto *l = new QVBoxLayout(setup);
    l->addWidget(m_showWinnerForm);
    l->addWidget(m_enableLogging);
    l->addLayout(winnerRow);
    l->addWidget(logDir);
    l->addStretch();
    return setup;
}

QWidget *TformSettings::buildPasswordPage()
{
    auto *page = new QWidget(m_pages);
    auto *l = new QFormLayout(page);
    // The three password edits are not kept as members; changePassword and clearPasswords find
    // them again by these object names.
    l->addRow(QStringLiteral("Gamla loyniorðið:"), password(page, "edtOldPassword"));
    l->addRow(QStringLiteral("Nýtt loyniorð:"), password(page, "edtNewPassword"));
    l->addRow(QStringLiteral("Nýggja loyniorðið umaftur:"), password(page, "edtRetypePassword"));
    auto *change = button(page, "btnChangePassword", QStringLiteral("Broyt loyiorð"));
    connect(change, &QPushButton::clicked, this, &TformSettings::changePassword);
    l->addRow(QString(), change);
    return page;
}

QWidget *TformSettings::buildOtherPage()
{
    auto *page = new QWidget(m_pages);
    m_hide0Balance = check(page, "chkHide0Balance", QStringLiteral("Goym 0 saldo keyparar."));
    m_startImmediately = check(page, "chkStartAuctionImmediately",
                               QStringLiteral("Byrja at telja prís beinanvegin tá nýggj runda verður aktivera"));
    auto *explain = new QLabel(QStringLiteral("Tá stikkaður fiskur verður seldir sum høvuðsfiskaslag, fer teljarin niðurum minstaprísin. "
                                              "Vel niðanfyri prísin ið byrja verður við, tá stikk verður selt sum høvuðsfiskaslag."),
                               page);
    explain->setWordWrap(true);
    auto *edit = settingEditIn(page, "edtStartpriceMainSpeciesSample");
    auto *upDown = new TUpDown(page, "udStartpriceMainSpeciesSample", 0, 30000);
    // This up-down steps the price in the edit by 0.1 through stepSamplePrice; its own position is
    // not used for that, and no typed text moves it.
    connect(upDown, &TUpDown::clicked, this, &TformSettings::stepSamplePrice);
    auto *save = button(page, "btnSaveOther", QStringLiteral("Save"));
    connect(save, &QPushButton::clicked, this, &TformSettings::saveSamplePrice);
    auto *priceRow = new QFormLayout;
    priceRow->addRow(QStringLiteral("Prísur (kr.):"), settingRow(page, edit, upDown, QStringLiteral("kr")));
    auto *l = new QVBoxLayout(page);
    l->addWidget(m_hide0Balance);
    l->addWidget(m_startImmediately);
    l->addWidget(explain);
    l->addLayout(priceRow);
    l->addWidget(save, 0, Qt::AlignLeft);
    l->addStretch();
    // Both builders resize to the full setting count. buildOtherPage runs first, and the second
    // resize keeps the entry already set at kSamplePrice.
    m_settingEdits.resize(SessionSettings::ServerSettingCount);
    m_upDowns.resize(SessionSettings::ServerSettingCount);
    m_settingEdits[kSamplePrice] = edit;
    m_upDowns[kSamplePrice] = upDown;
    return page;
}

QWidget *TformSettings::buildWaitTimesPage()
{
    auto *page = new QWidget(m_pages);
    auto *form = new QFormLayout;
    m_settingEdits.resize(SessionSettings::ServerSettingCount);
    m_upDowns.resize(SessionSettings::ServerSettingCount);
    for (int n = 0; n < kWaitTimeCount; ++n) {
        auto *edit = settingEditIn(page, kWaitTimes[n].edit);
        auto *upDown = new TUpDown(page, kWaitTimes[n].upDown, 0, 30000);
        m_settingEdits[n] = edit;
        m_upDowns[n] = upDown;
        // The up-down writes its position, without thousands separators; a typed number moves it.
        connect(upDown, &TUpDown::clicked, this, [edit, upDown](int direction) {
            upDown->setPosition(upDown->position() + direction);
            edit->setText(QString::number(upDown->position()));
        });
        // Any change of text, typed, from the server or from Default, moves the up-down to the
        // typed number.
        connect(edit, &QLineEdit::textChanged, this, [this, n] { syncUpDown(n); });
        form->addRow(QString::fromUtf8(kWaitTimes[n].label), settingRow(page, edit, upDown, QStringLiteral("ms")));
    }
    auto *defaults = button(page, "btnDefault", QStringLiteral("Default"));
    connect(defaults, &QPushButton::clicked, this, &TformSettings::defaultWaitTimes);
    auto *save = button(page, "btnSaveWaitTimes", QStringLiteral("Save"));
    connect(save, &QPushButton::clicked, this, &TformSettings::saveWaitTimes);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addWidget(save);
    buttons->addStretch();
    auto *l = new QVBoxLayout(page);
    l->addLayout(form);
    l->addLayout(buttons);
    l->addStretch();
    return page;
}

QLabel *TformSettings::label(const char *name) const
{
    // Null when no child label has that name.
    return findChild<QLabel *>(QLatin1String(name));
}

void TformSettings::showUser(const TOUser &user, const RoleLayout &layout)
{
    // Both tabs follow layout.userPages, and the role's captions are set only when they are shown.
    // The number, names and figures are always written.
    m_pages->setTabVisible(m_pages->indexOf(m_tsUser), layout.userPages);
    m_pages->setTabVisible(m_pages->indexOf(m_tsPassword), layout.userPages);
    if (layout.userPages) {
        m_numberCaption->setText(layout.numberCaption);
        m_lblUsrType->setText(layout.kindText);
        m_kgThisYearCaption->setText(layout.kgThisYearCaption);
        m_krThisYearCaption->setText(layout.krThisYearCaption);
    }
    // "#,###": zero gives an empty text.
    auto wholeThousands = [](double value) { return qRound64(value) == 0 ? QString() : FormatNumber(0, value); };
    m_lblNr->setText(QString::number(user.UserNo));
    m_lblNavn1->setText(user.Name1);
    m_lblNavn2->setText(user.Name2);
    m_lblKgThisYear->setText(wholeThousands(user.KgThisYear) + QStringLiteral(" kg"));
    m_lblKrThisYear->setText(wholeThousands(user.KrThisYear) + QStringLiteral(" kr"));
}

void TformSettings::clearPasswords()
{
    // Each of the three edits is looked up by name and must exist; buildPasswordPage makes all
    // three.
    for (const char *n : {"edtOldPassword", "edtNewPassword", "edtRetypePassword"})
        findChild<QLineEdit *>(QLatin1String(n))->clear();
}

void TformSettings::setOptions(const TLocalOptions &o)
{
    // The six check boxes mirror the six fields of TLocalOptions; options() reads back the same
    // six.
    m_hide0Balance->setChecked(o.hide0Balance);
    m_playHammer->setChecked(o.playHammer);
    m_playClaves->setChecked(o.playClaves);
    m_startImmediately->setChecked(o.startAuctionImmediately);
    m_showWinnerForm->setChecked(o.showWinnerForm);
    m_enableLogging->setChecked(o.enableLogging);
}

TLocalOptions TformSettings::options() const
{
    TLocalOptions o;
    o.hide0Balance = m_hide0Balance->isChecked();
    o.playHammer = m_playHammer->isChecked();
    o.playClaves = m_playClaves->isChecked();
    o.startAuctionImmediately = m_startImmediately->isChecked();
    o.showWinnerForm = m_showWinnerForm->isChecked();
    o.enableLogging = m_enableLogging->isChecked();
    return o;
}

// --- password and compression ---

void TformSettings::changePassword()
{
    // The three texts go to the session's settings as typed; checking them, and the answer, are
    // left to it.
    auto text = [this](const char *name) { return findChild<QLineEdit *>(QLatin1String(name))->text(); };
    m_session.settings().changePassword(text("edtOldPassword"), text("edtNewPassword"), text("edtRetypePassword"));
}

void TformSettings::switchCompression()
{
    // Nothing is sent unless the user confirms. The current state goes with the request, so the
    // server's answer decides the change.
    if (!Confirm(QStringLiteral("Vilt tú veruliga broyta compression ?\n"
                                "Hetta hevur við sær at, allir klientar missa sambandið við Internetservaran.")))
        return;
    // The connection itself changes only when the server answers the compression request.
    m_session.settings().requestCompressionChange(m_compressing && m_compressing());
}

// --- the server's settings ---

void TformSettings::ApplyServerSetting(int number, const QString &text)
{
    QLineEdit *edit = settingEdit(number);
    // A number with no edit in this dialog is ignored.
    if (!edit)
        return;
    edit->setText(text);
    // All six wait-time up-downs are brought back in line with their edits, not only the one of
    // this number.
    for (int n = 0; n < kWaitTimeCount; ++n)
        syncUpDown(n);
}

void TformSettings::syncUpDown(int number)
{
    // A text that is no whole number leaves the up-down where it was.
    bool ok = false;
    // Surrounding spaces are dropped, so " 3000 " counts as 3000, while "3 000" or "3000.5" fails
    // the conversion.
    const int value = m_settingEdits[number]->text().trimmed().toInt(&ok);
    if (ok)
        m_upDowns[number]->setPosition(value);
}

void TformSettings::defaultWaitTimes()
{
    // Only the edits change; textChanged moves the up-downs, and nothing goes to the server until
    // Save.
    for (int n = 0; n < kWaitTimeCount; ++n)
        m_settingEdits[n]->setText(QString::number(DefaultWaitTimes[n]));
}

void TformSettings::saveWaitTimes()
{
    // Each wait time is sent as its text stands; no check is made here.
    for (int n = 0; n < kWaitTimeCount; ++n)
        m_session.settings().saveServerSetting(n, m_settingEdits[n]->text());
}

void TformSettings::saveSamplePrice()
{
    // The text is saved on the server whatever it holds. The session's own main-species sample
    // price changes only when readSettingPrice can read a price from it.
    const QString text = m_settingEdits[kSamplePrice]->text();
    m_session.settings().saveServerSetting(kSamplePrice, text);
    double price = 0;
    if (SessionSettings::readSettingPrice(text, &price))
        m_session.settings().setMainSpeciesSamplePrice(price);
}

void TformSettings::stepSamplePrice(int direction)
{
    QLineEdit *edit = m_settingEdits[kSamplePrice];
    double price = 0;
    // A text that is no price leaves the edit as it was.
    if (!SessionSettings::readSettingPrice(edit->text(), &price))
        return;
    // A step is 0.1 of a krone: 12.3 with up gives 12.4, written back with FormatNumber(1, ...).
    edit->setText(FormatNumber(1, price + 0.1 * direction));
}

// --- the look of the results memo, and the log folder ---

void TformSettings::chooseColor()
{
    // Without a results memo the look cannot change, and the button does nothing.
    if (!m_bidWonMemo)
        return;
    // The dialog starts from the memo's current background. A cancelled dialog gives an invalid
    // colour, which keeps the palette.
    const QColor chosen = QColorDialog::getColor(m_bidWonMemo->palette().color(QPalette::Base), this, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return;
    QPalette p = m_bidWonMemo->palette();
    p.setColor(QPalette::Base, chosen);
    m_bidWonMemo->setPalette(p);
}

void TformSettings::chooseFont()
{
    if (!m_bidWonMemo)
        return;
    bool ok = false;
    // ok is false when the font dialog is cancelled, and the memo keeps its font then.
    const QFont chosen = QFontDialog::getFont(&ok, m_bidWonMemo->font(), this, QString(), QFontDialog::DontUseNativeDialog);
    if (ok)
        m_bidWonMemo->setFont(chosen);
}

bool TformSettings::eventFilter(QObject *watched, QEvent *event)
{
    // The watched object is matched by name. The release is consumed so that it goes no further.
    if (watched->objectName() == QLatin1String("lblLogDir") && event->type() == QEvent::MouseButtonRelease) {
        openLogFolder();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TformSettings::openLogFolder()
{
    // Our own folder only: the bid-response logs in the program folder.
    const QString folder = AppPaths::programFile(QStringLiteral("BidResponseLog"));
    // Makes the folder, with any parents, when it is missing, so there is always a folder to open.
    QDir().mkpath(folder);
    OpenDocument(folder);
}
