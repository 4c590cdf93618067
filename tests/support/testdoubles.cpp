#include "testdoubles.h"

ModalResult ScriptedPrompter::show(const PromptRequest &r)
{
    seen.append({r.kind, r.caption, r.text, r.buttons, r.defaultResult});
    if (m_script.isEmpty()) {
        ++unexpected;
        return r.defaultResult == mrNone ? mrOk : r.defaultResult;
    }
    return m_script.dequeue();
}
