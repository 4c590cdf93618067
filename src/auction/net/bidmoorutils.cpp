#include "bidmoorutils.h"

#include "apppaths.h"
#include "clock.h"
#include "prompt.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>

void AppendToLogFile(const QString &folder, const QString &fileName, const QString &line)
{
    QFile file(QDir(folder).filePath(fileName));
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        throw LogFileError("Can't create logfile");
    const QByteArray bytes = line.toUtf8() + "\r\n";
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw LogFileError("Write to logfile failed");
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
    return QStringLiteral("%1.%2.%3  (Build %4)")
        .arg(PROGRAM_VERSION_MAJOR)
        .arg(PROGRAM_VERSION_MINOR)
        .arg(PROGRAM_VERSION_RELEASE)
        .arg(PROGRAM_VERSION_BUILD);
}

double RoundCurrency2(double amount)
{
    if (!std::isfinite(amount) || amount == 0)
        return amount;
    // The 15 significant digits as an integer D and the power of ten of the first digit, so that
    // |amount| = D * 10^(exp - 14); then drop the digits below the hundredths, halves upward.
    const QByteArray e = QByteArray::number(std::fabs(amount), 'e', 14);
    const qsizetype ePos = e.indexOf('e');
    QByteArray digits = e.left(ePos);
    digits.remove(1, 1); // the decimal point
    qint64 d = digits.toLongLong();
    const int exp = e.mid(ePos + 1).toInt();
    const int drop = 12 - exp; // digits of D below the hundredths
    if (drop <= 0)
        return amount < 0 ? -e.toDouble() : e.toDouble();
    qint64 cents = 0;
    if (drop <= 15) {
        qint64 p = 1;
        for (int i = 0; i < drop; ++i)
            p *= 10;
        cents = d / p + ((d % p) * 2 >= p ? 1 : 0);
    }
    const double result = double(cents) / 100.0;
    return amount < 0 ? -result : result;
}

int YearOfDate(double dateTime)
{
    // The whole part counts days from 1899-12-30 (the part after the point is the time of day,
    // also for dates before that day).
    return QDate(1899, 12, 30).addDays(qint64(std::trunc(dateTime))).year();
}

QString PadLeft(const QString &text, int length, QChar fill)
{
    if (text.size() >= length)
        return text;
    return QString(length - text.size(), fill) + text;
}

bool TryParseLocalNumber(const QString &text, bool showError, double *value)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return false;
    QString s = trimmed;
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    if (ok && std::isfinite(v)) {
        if (value)
            *value = v;
        return true;
    }
    if (showError) {
        PromptRequest request;
        request.kind = PromptKind::Error;
        request.caption = QStringLiteral("Feilboð");
        request.text = QStringLiteral("Invalid floatvalue: ") + text;
        request.buttons = mbOK;
        Prompter::current().show(request);
    }
    return false;
}

QString GetTempFileNameText()
{
    QTemporaryFile file(AppPaths::tempFolder() + QStringLiteral("tmpXXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        throw FileIoError(file.errorString().toStdString());
    const QString name = file.fileName();
    file.close();
    return name;
}

void TIntegerStringKeySetList::Sort()
{
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const TIntegerStringKeySet &a, const TIntegerStringKeySet &b) { return a.Key > b.Key; });
}
