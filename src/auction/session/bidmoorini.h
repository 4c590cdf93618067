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

    // Far above any real Bidmoor.ini (a few lines): what is larger is not read.
    static constexpr qint64 ReadCap = qint64(1) << 20;

    // Loads folder/Bidmoor.ini; when it does not exist, writes the default file and keeps its
    // lines. Something that stands there but cannot be read as the settings file (a folder, a
    // named pipe, a device, a file past ReadCap) leaves the settings empty and is not replaced;
    // *error then says why, in the user's words: he must know that the program has no server.
    // A default file that cannot be written only sets *writeError: the defaults are used.
    static TBidmoorIni loadOrCreate(const QString &folder, QString *error = nullptr, QString *writeError = nullptr);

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
