#pragma once
// Recording doubles for the seams. Install them in a test's init() with the Scoped* guards.
#include "shared/prompt.h"
#include "shared/seams.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

// Records every prompt and answers from a script. A prompt that finds the script empty is
// unexpected: it is counted, answered with its default, and fails the running test with its
// caption and text, unless the test has said that it expects prompts it does not script.
class ScriptedPrompter : public Prompter
{
public:
    struct Seen { PromptKind kind; QString caption; QString text; unsigned buttons; ModalResult defaultResult; };

    ModalResult show(const PromptRequest &request) override;

    void answer(ModalResult result) { m_script.enqueue(result); }
    // For tests that provoke prompts they cannot foresee (bad input from a server): unscripted
    // prompts are then only counted and answered with their default.
    void allowUnexpected(bool allow = true) { m_allowUnexpected = allow; }
    QList<Seen> seen;
    int unexpected = 0;
    bool scriptEmpty() const { return m_script.isEmpty(); }
    QString lastText() const { return seen.isEmpty() ? QString() : seen.last().text; }

private:
    QQueue<ModalResult> m_script;
    bool m_allowUnexpected = false;
};

class RecordingDesktop : public DesktopOpener
{
public:
    bool open(const QString &target) override { opened << target; return result; }
    QStringList opened;
    bool result = true;
};

class RecordingLauncher : public ProcessLauncher
{
public:
    struct Start { QString program; QStringList arguments; QString workingDir; };
    bool start(const QString &program, const QStringList &arguments, const QString &workingDir) override
    {
        starts.append({program, arguments, workingDir});
        return result;
    }
    QList<Start> starts;
    bool result = true;
};

class RecordingExit : public ExitHandler
{
public:
    void exit(int code) override { codes << code; }
    QList<int> codes;
};

// Installs a double for the life of the guard.
template <class Seam, class Double>
class ScopedSeam
{
public:
    ScopedSeam() { Seam::setCurrent(&double_); }
    ~ScopedSeam() { Seam::setCurrent(nullptr); }
    Double *operator->() { return &double_; }
    Double &get() { return double_; }
private:
    Double double_;
};

using ScopedPrompter = ScopedSeam<Prompter, ScriptedPrompter>;
using ScopedDesktop = ScopedSeam<DesktopOpener, RecordingDesktop>;
using ScopedLauncher = ScopedSeam<ProcessLauncher, RecordingLauncher>;
using ScopedExit = ScopedSeam<ExitHandler, RecordingExit>;
