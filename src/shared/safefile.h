#pragma once
// Every data file is replaced atomically: a crash or power cut mid-save leaves the old file whole,
// and the copy that was good before the save stays beside it as "<name>.bak".
#include <QByteArray>
#include <QString>

namespace safefile {

// Writes bytes to path through a temporary file and a rename. The existing file, if any, is first
// copied to backupPath(path). Returns false with a readable reason in *error on any failure; the
// file on disk is then unchanged.
bool save(const QString &path, const QByteArray &bytes, QString *error = nullptr, bool keepBackup = true);

QString backupPath(const QString &path);

// The reason given for a failed write. The file layer's text for a failed write is often only
// "Unknown error" (the bytes fail when the file is closed), so the system's error number read right
// after the failing call is given too (0: none). A full disk must read as one: it is said for ENOSPC,
// for a resource error, and whenever the volume has less room than the write needed
// (bytesAvailable < 0: not known).
QString writeErrorText(int fileError, const QString &systemText, int systemErrno, qint64 bytesAvailable,
                       qint64 bytesNeeded);

// Reads a whole file; false with a reason when it is missing or unreadable.
bool load(const QString &path, QByteArray *bytes, QString *error = nullptr);

} // namespace safefile
