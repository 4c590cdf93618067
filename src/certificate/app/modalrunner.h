#pragma once
// Ledgrin's own modal windows (settings, About) are shown through this one function, so a test
// can fill and close them instead of blocking on exec().
#include <QDialog>

#include <functional>

using ModalRunner = std::function<int(QDialog &dialog)>;

// Shows the dialog modally through the current runner (exec() unless a test installed one).
int RunModal(QDialog &dialog);
void SetModalRunner(ModalRunner runner); // an empty function restores exec()

class ScopedModalRunner
{
public:
    explicit ScopedModalRunner(ModalRunner runner) { SetModalRunner(std::move(runner)); }
    ~ScopedModalRunner() { SetModalRunner({}); }
    ScopedModalRunner(const ScopedModalRunner &) = delete;
    ScopedModalRunner &operator=(const ScopedModalRunner &) = delete;
};
