#include "hintwindow.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

TdfrmCustomHint::TdfrmCustomHint(QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                         | Qt::WindowTransparentForInput)
{
    setObjectName(QStringLiteral("dfrmCustomHint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 170));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("lblHint"));
    m_label->setTextFormat(Qt::PlainText); // line texts come from the server
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The window takes the rectangle it is given, whatever the text would like.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(m_label);

    // A hint never outlives the focus of the application, nor an action of its window.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            close();
    });
    if (owner)
        for (QAction *action : owner->window()->findChildren<QAction *>())
            connect(action, &QAction::triggered, this, &QWidget::close);
}

void TdfrmCustomHint::ShowHintText(const QString &text, const QRect &rect)
{
    // The rectangle allows 13.6 pixels a line: the text is set small enough that every line fits
    // it, whatever font the desktop has.
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    QFont f = font();
    int pixels = 11;
    f.setPixelSize(pixels);
    while (pixels > 6 && QFontMetrics(f).lineSpacing() * lines > rect.height()) {
        f.setPixelSize(--pixels);
    }
    m_label->setFont(f);
    m_label->setText(text);
    setGeometry(rect);
    show();
}

QString TdfrmCustomHint::Text() const
{
    return m_label->text();
}

TdfrmCustomHint *TdfrmCustomHint::OpenHint(QWidget *owner)
{
    if (!owner)
        return nullptr;
    for (TdfrmCustomHint *hint : owner->findChildren<TdfrmCustomHint *>(Qt::FindDirectChildrenOnly))
        if (!hint->m_closing)
            return hint;
    return nullptr;
}

void TdfrmCustomHint::CloseHint(QWidget *owner)
{
    while (TdfrmCustomHint *hint = OpenHint(owner))
        hint->close();
}

void TdfrmCustomHint::closeEvent(QCloseEvent *event)
{
    // Deleted later by the close; no longer the owner's open hint meanwhile.
    m_closing = true;
    QWidget::closeEvent(event);
}

TdfrmCustomHint *TdfrmCustomHint::ShowHint(QWidget *owner, const QString &text, const QRect &rect)
{
    CloseHint(owner);
    auto *hint = new TdfrmCustomHint(owner);
    hint->ShowHintText(text, rect);
    return hint;
}

QRect TdfrmCustomHint::HintRect(const QRect &nodeRect, int lineCount)
{
    return QRect(nodeRect.left() + 16, nodeRect.top() + 16, Width, int(std::lround(lineCount * LineHeight)));
}
