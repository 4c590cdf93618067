/*
 * Holds the installed prompter as a plain pointer; without one, a static fallback logs each prompt
 * as a warning and answers its default result, or mrOk for mrNone.
 */
#include "prompt.h"

#include <QDebug>

namespace {

class StderrPrompter : public Prompter
{
public:
    ModalResult show(const PromptRequest &r) override
    {
        qWarning().noquote() << "[" + r.caption + "]" << r.text;
        return r.defaultResult == mrNone ? mrOk : r.defaultResult;
    }
};

Prompter *g_prompter = nullptr;

} // namespace

Prompter &Prompter::current()
{
    static StderrPrompter def;
    return g_prompter ? *g_prompter : def;
}

void Prompter::setCurrent(Prompter *prompter) { g_prompter = prompter; }
