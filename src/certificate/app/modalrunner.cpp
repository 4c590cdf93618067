/*
 * Holds one process-wide modal runner; RunModal uses it when one is set, else the dialog's exec().
 */
#include "modalrunner.h"

namespace {
ModalRunner &runner()
{
    static ModalRunner current;
    return current;
}
} // namespace

int RunModal(QDialog &dialog)
{
    // An empty std::function tests false, so after SetModalRunner({}) this falls through to
    // exec().
    if (runner())
        return runner()(dialog);
    return dialog.exec();
}

void SetModalRunner(ModalRunner r)
{
    runner() = std::move(r);
}
