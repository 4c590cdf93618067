#include "buyerkeys.h"

#include <QSettings>
#include <stdexcept>

namespace {

const char *const RememberValue = "RememberBuyerKey";
const char *const KeyValue = "BuyerKey";
}

bool TBuyerKey::HasBuyer(int number) const
{
    const QString wanted = QString::number(number);
    const QStringList entries = KeyBuyers.split(QLatin1Char(','));
    for (const QString &entry : entries)
        if (entry.trimmed() == wanted)
            return true;
    return false;
}

TBuyerKey *TBuyerKeyList::FindById(int id) const
{
    return findFirst([id](const TBuyerKey &k) { return k.KeyId == id; });
}

void TBuyerKeyList::DeleteById(int id)
{
    const int i = indexOfFirst([id](const TBuyerKey &k) { return k.KeyId == id; });
    if (i >= 0)
        RemoveAt(i);
}

TBuyerLock *TBuyerLockList::FindById(int id) const
{
    return findFirst([id](const TBuyerLock &l) { return l.LockId == id; });
}

void TBuyerLockList::DeleteById(int id)
{
    const int i = indexOfFirst([id](const TBuyerLock &l) { return l.LockId == id; });
    if (i >= 0)
        RemoveAt(i);
}

TBuyerKeyRegistry::TBuyerKeyRegistry()
{
    QSettings settings(QStringLiteral("Trivex"), QStringLiteral("Bidmoor"));
    if (!settings.contains(QLatin1String(RememberValue)) && !settings.contains(QLatin1String(KeyValue)))
        CreateDefaults();
    settings.sync();
    if (settings.contains(QLatin1String(RememberValue)))
        Remember = settings.value(QLatin1String(RememberValue)).toInt() != 0;
    if (settings.contains(QLatin1String(KeyValue)))
        Key = settings.value(QLatin1String(KeyValue)).toString();
}

void TBuyerKeyRegistry::CreateDefaults()
{
    QSettings settings(QStringLiteral("Trivex"), QStringLiteral("Bidmoor"));
    if (!settings.isWritable())
        throw std::runtime_error("Failed to create registry key");
    settings.setValue(QLatin1String(RememberValue), 0);
    settings.setValue(QLatin1String(KeyValue), QString());
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw std::runtime_error("Failed to create registry key");
}

void TBuyerKeyRegistry::Save() const
{
    QSettings settings(QStringLiteral("Trivex"), QStringLiteral("Bidmoor"));
    settings.setValue(QLatin1String(RememberValue), Remember ? 1 : 0);
    settings.setValue(QLatin1String(KeyValue), Key);
    settings.sync();
    if (settings.status() != QSettings::NoError || !settings.isWritable())
        throw std::runtime_error("Failed to save the buyer key");
}

void LoadBuyerKeys(std::unique_ptr<TBuyerKeyList> &keys, const QByteArray &payload, qint64 count)
{
    replaceRecordList(keys, payload, count);
}

void LoadBuyerLocks(std::unique_ptr<TBuyerLockList> &locks, const QByteArray &payload, qint64 count)
{
    replaceRecordList(locks, payload, count);
}
