#pragma once
// Where the program's files live. The programs keep their data, logs and settings beside the
// executables (the program folder, writable by its user); tests point both folders elsewhere.
#include <QString>

class AppPaths
{
public:
    // The program folder: the executable's folder unless overridden.
    static QString programFolder();
    // The temporary folder, always ending with '/'.
    static QString tempFolder();
    // A file in the program folder.
    static QString programFile(const QString &name);

    static void setProgramFolder(const QString &folder);
    static void setTempFolder(const QString &folder);
    static void reset();
};
