#pragma once
// Bidmoor.ini: name=value lines without sections, read from the current directory. It names the
// auction server (Server, Port) and the market web service (WSURL). The program writes it only
// when it is missing, with the defaults below, so a new installation starts with a usable file.
#include <QString>
#include <QStringList>

class TBidmoorIni
{
public:
    static constexpr const char *FileName = "Bidmoor.ini";
    static constexpr const char *DefaultServer = "127.0.0.1";
    static constexpr const char *DefaultPort = "3300";
    static constexpr const char *DefaultWsUrl = "http://127.0.0.1/webservice/webservice.exe/soap/IServiceInterface";

    // Loads folder/Bidmoor.ini; when it does not exist, writes the default file and keeps its
    // lines. A file that exists but cannot be read leaves the settings empty (and is not
    // overwritten); *error then says why.
    static TBidmoorIni loadOrCreate(const QString &folder, QString *error = nullptr);

    static TBidmoorIni fromText(const QString &text);
    static QStringList defaultLines();

    // The value of the first line whose name equals name (names compare without regard to
    // case); empty when there is none.
    QString value(const QString &name) const;
    QString server() const { return value(QStringLiteral("Server")); }
    QString port() const { return value(QStringLiteral("Port")); }
    QString wsUrl() const { return value(QStringLiteral("WSURL")); }

    const QStringList &lines() const { return m_lines; }

private:
    QStringList m_lines;
};
