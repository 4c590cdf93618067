#pragma once
// Our own modal windows run their own event loop, so a test cannot answer them from its body: these
// helpers poll QApplication::activeModalWidget() from inside that loop and act on the window.
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QWidget;

// Calls act on the active modal window, if any, every interval while it lives. act is called
// again for a window it leaves open.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QWidget *)> act, int intervalMs = 20);
    ModalWatcher(const ModalWatcher &) = delete;
    ModalWatcher &operator=(const ModalWatcher &) = delete;

private:
    QTimer m_timer;
};

// Acts once on the next modal window to come up. Gives up silently after timeoutMs, so a window
// that never came cannot be answered by mistake in a later test (the waiting test fails on its own).
void whenModal(std::function<void(QWidget *)> act, int timeoutMs = 10000);

// What the next file dialog to come up showed, read as it comes and then cancelled: whether it
// came, its title and its accept button's text (our dialog says "&Goym" or "&Opna").
struct SeenFileDialog
{
    bool seen = false;
    QString title;
    QString accept;
};
std::shared_ptr<SeenFileDialog> cancelNextFileDialog();
