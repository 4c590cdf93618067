#pragma once
// The program around a session: its log, its message log and its end. The main window provides
// them; tests record them.
#include <QString>

class ProgramServices
{
public:
    virtual ~ProgramServices() = default;
    // The program log (and the debugger memo); toFile false writes the memo only. True when the
    // line reached the log file (or was not meant for it).
    virtual bool writeLog(const QString &text, bool toFile) = 0;
    // "Messages.log": chat lines and the holder's winner texts.
    virtual void appendMessageLog(const QString &text) = 0;
    // Ends the program at once with the exit code. The session sends nothing afterwards.
    virtual void endProgram(int code) = 0;
};
