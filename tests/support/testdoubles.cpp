/*
 * Gives ScriptedPrompter its answers: each prompt is recorded in seen and answered from the front
 * of the script. When the script is empty, the prompt is counted as unexpected and, unless
 * allowed, fails the running test naming its kind, caption and text.
 */
#include "testdoubles.h"

#include <QtTest/QTest>

namespace {

const char *kindName(PromptKind kind)
{
    switch (kind) {
    case PromptKind::Warning: return "warning";
    case PromptKind::Error: return "error";
    case PromptKind::Information: return "information";
    case PromptKind::Confirmation: return "confirmation";
    case PromptKind::Custom: return "custom";
    case PromptKind::Plain: return "plain";
    }
    return "prompt";
}

} // namespace

ModalResult ScriptedPrompter::show(const PromptRequest &r)
{
    seen.append({r.kind, r.caption, r.text, r.buttons, r.defaultResult});
    if (m_script.isEmpty()) {
        ++unexpected;
        if (!m_allowUnexpected) {
            const QString message = QStringLiteral("unexpected %1 prompt \"%2\": %3")
                                        .arg(QLatin1String(kindName(r.kind)), r.caption, r.text);
            QTest::qFail(qPrintable(message), __FILE__, __LINE__);
        }
        // An unscripted prompt gets its own default, or mrOk where the request set none, so the
        // code under test can carry on.
        return r.defaultResult == mrNone ? mrOk : r.defaultResult;
    }
    return m_script.dequeue();
}
