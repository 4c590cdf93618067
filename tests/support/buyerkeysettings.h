#pragma once
// The buyer's remembered key in a settings folder of the test's own: while this lives, every
// QSettings("Trivex", "Bidmoor") of the process reads and writes a temporary folder, never the
// settings of the user who runs the tests.
#include <QSettings>
#include <QString>
#include <QTemporaryDir>

class ScopedBuyerKeySettings
{
public:
    explicit ScopedBuyerKeySettings(bool remember = false, const QString &key = QString())
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        QSettings settings(QStringLiteral("Trivex"), QStringLiteral("Bidmoor"));
        settings.setValue(QStringLiteral("RememberBuyerKey"), remember ? 1 : 0);
        settings.setValue(QStringLiteral("BuyerKey"), key);
        settings.sync();
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};
