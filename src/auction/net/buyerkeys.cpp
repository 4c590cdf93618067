#include "buyerkeys.h"

#include "shared/Pelmor_errors.h"
#include "shared/safefile.h"

#include <QFileInfo>
#include <QSettings>
#include <stdexcept>

namespace {

const char *const RememberValue = "RememberBuyerKey";
const char *const KeyValue = "BuyerKey";

// A format of our own whose files never exist: a settings object of it follows the same rules
// for its path as the real one (the user's config folder, or what QSettings::setPath says) and
// reads nothing.
bool readNothing(QIODevice &, QSettings::SettingsMap &) { return true; }
bool writeNothing(QIODevice &, const QSettings::SettingsMap &) { return false; }

// The settings object over the one file of the remembered key. Only that file is read (not the
// organisation's or the system's fallbacks), and only when it is a regular file of a sane size:
// QSettings reads a named pipe put there for good, and a link to /dev/zero without end.
std::unique_ptr<QSettings> openRegistry()
{
    QString why;
    if (!TBuyerKeyRegistry::Readable(&why))
        throw EInOutError(why);
    return std::make_unique<QSettings>(TBuyerKeyRegistry::FileName(), QSettings::NativeFormat);
}

} // namespace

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

QString TBuyerKeyRegistry::FileName()
{
    static const QSettings::Format probeFormat =
        QSettings::registerFormat(QStringLiteral("bidmoorkeyprobe"), readNothing, writeNothing);
    const QSettings probe(probeFormat, QSettings::UserScope, QStringLiteral("Trivex"), QStringLiteral("Bidmoor"));
    const QFileInfo file(probe.fileName());
    return file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".conf");
}

bool TBuyerKeyRegistry::Readable(QString *error)
{
    const QString file = FileName();
    const QFileInfo info(file);
    // Nothing there (also under a parent that is no folder): nothing to read; whether the key can
    // be stored there is the store's to find out.
    if (!info.exists() && !info.isSymLink())
        return true;
    return safefile::regularOrAbsent(file, error, ReadCap);
}

TBuyerKeyRegistry::TBuyerKeyRegistry()
{
    std::unique_ptr<QSettings> settings = openRegistry();
    if (!settings->contains(QLatin1String(RememberValue)) && !settings->contains(QLatin1String(KeyValue)))
        CreateDefaults();
    settings->sync();
    if (settings->contains(QLatin1String(RememberValue)))
        Remember = settings->value(QLatin1String(RememberValue)).toInt() != 0;
    if (settings->contains(QLatin1String(KeyValue)))
        Key = settings->value(QLatin1String(KeyValue)).toString();
}

void TBuyerKeyRegistry::CreateDefaults()
{
    std::unique_ptr<QSettings> settings = openRegistry();
    if (!settings->isWritable())
        throw std::runtime_error("Failed to create registry key");
    settings->setValue(QLatin1String(RememberValue), 0);
    settings->setValue(QLatin1String(KeyValue), QString());
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error("Failed to create registry key");
}

void TBuyerKeyRegistry::Save() const
{
    std::unique_ptr<QSettings> settings = openRegistry();
    settings->setValue(QLatin1String(RememberValue), Remember ? 1 : 0);
    settings->setValue(QLatin1String(KeyValue), Key);
    settings->sync();
    if (settings->status() != QSettings::NoError || !settings->isWritable())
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
