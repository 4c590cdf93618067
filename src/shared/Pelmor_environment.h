#pragma once
// What the programs ask of the computer they run on.
#include "Pelmor_datetime.h"
#include "Pelmor_errors.h"

#include <QString>
#include <QtGlobal>

// The program's version as the build sets it (the project version in CMakeLists.txt).
void GetExeVersion(quint16 &major, quint16 &minor, quint16 &release, quint16 &build);
// The one argument that makes a program print its name and version and end with code 0, before
// any window or display is touched: the self-update starts a downloaded program with it to see
// that the file runs at all before it replaces the old one.
inline constexpr const char *VersionSwitch = "--version";
// True when the arguments are exactly the version switch; the version line is then printed to
// standard output ("Ledgrin 2.1.0 (Build 37)").
bool PrintVersionIfAsked(int argc, char **argv, const char *programName);
// True when what a program printed for the version switch begins with the version line of
// programName: that name exactly, a blank and a version "2.1.0 (Build 37)". Any program ends with
// code 0 for the switch if it ignores it; only the line tells whether the file is the program.
bool IsVersionLineOf(const QByteArray &printed, const QString &programName);
// The temporary folder with its trailing "/" (AppPaths::tempFolder()).
QString GetTempPathText();
// The temporary folder + time as "yyyymmddhhnnssms" + extension. When that file exists already
// (another page of the same second) "_1", "_2" ... is put before the extension; the name is
// reserved by creating the empty file, so two pages never share one. Give the extension here
// (".html"), never append it to the result: the check must see the real file name.
QString TempTimestampName(TDateTime time, const QString &extension);
// The host name; never raises.
QString GetComputerNameText();
// The login name of the user running the program; never raises.
QString GetUserNameText();
// The first IPv4 address of an interface that is up and not the loopback (never 127.x.x.x);
// raises EAppError when there is none.
QString GetLocalIP();
// The size in bytes; raises EInOutError for a missing or unreadable file.
qint64 GetFileSizeOf(const QString &fileName);
// True when a word processor (LibreOffice, AbiWord) is on the PATH.
bool IsWordInstalled();
// The operating system's name, e.g. "Debian GNU/Linux 12 (bookworm)".
QString GetWindowsProductName();
