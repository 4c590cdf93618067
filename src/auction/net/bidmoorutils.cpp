#include "bidmoorutils.h"

#include "shared/Pelmor_conversions.h"
#include "shared/Pelmor_datetime.h"
#include "shared/Pelmor_dialogs.h"
#include "shared/Pelmor_environment.h"
#include "shared/Pelmor_screenformat.h"
#include "shared/apppaths.h"
#include "shared/clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

void AppendToLogFile(const QString &folder, const QString &fileName, const QString &line)
{
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        throw LogFileError(QStringLiteral("Can't create logfile"));
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw LogFileError(QStringLiteral("Write to logfile failed"));
}

bool AppendErrorLog(const QString &fileName, const QString &message, int step) noexcept
{
    try {
        const QString line = Clock::now().toString(QStringLiteral("dd-MM-yyyy hh:mm:ss")) + QLatin1Char(' ')
            + message + QStringLiteral(" ix: ") + QString::number(step);
        AppendToLogFile(AppPaths::programFolder(), fileName, line);
        return true;
    } catch (...) {
        return false;
    }
}

QString GetVersionCaption()
{
    quint16 major = 0, minor = 0, release = 0, build = 0;
    GetExeVersion(major, minor, release, build);
    return QStringLiteral("%1.%2.%3  (Build %4)").arg(major).arg(minor).arg(release).arg(build);
}

double RoundCurrency2(double amount)
{
    return RoundHalfAway(amount, 2);
}

int YearOfDate(double dateTime)
{
    return DateTimeToQDate(dateTime).year();
}

QString PadLeft(const QString &text, int length, QChar fill)
{
    if (text.size() >= length)
        return text;
    return QString(length - text.size(), fill) + text;
}

bool TryParseLocalNumber(const QString &text, bool showError, double *value)
{
    if (text.trimmed().isEmpty())
        return false;
    const ScreenFormat &format = ScreenFormat::current();
    double v = 0;
    if (TryReadNumber(text, format.decimalSeparator, format.thousandSeparator, v) && std::isfinite(v)) {
        if (value)
            *value = v;
        return true;
    }
    if (showError)
        ShowErrorDialog(QStringLiteral("Invalid floatvalue: ") + text, QStringLiteral("Feilboð"));
    return false;
}

QString GetTempFileNameText()
{
    QTemporaryFile file(GetTempPathText() + QStringLiteral("tmpXXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        throw EInOutError(file.errorString());
    const QString name = file.fileName();
    file.close();
    return name;
}

void TIntegerStringKeySetList::Sort()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const TIntegerStringKeySet &a, const TIntegerStringKeySet &b) { return a.Key > b.Key; });
}
