#pragma once
// A whole client as main() makes it (window, session, connection), held by the tests as the main
// window they drive.
#include "auction/client/bidmoorapp.h"
#include "auction/client/cliMain.h"

#include <cstddef>
#include <memory>

class ClientProgram
{
public:
    ClientProgram() = default;
    ClientProgram(std::nullptr_t) {}
    ClientProgram(bool debugFlag, const QString &iniFolder)
        : m_program(std::make_unique<BidmoorProgram>(debugFlag, iniFolder))
    {
    }

    TdfrmCliMain *get() const { return m_program ? &m_program->window() : nullptr; }
    TdfrmCliMain *operator->() const { return get(); }
    TdfrmCliMain &operator*() const { return *get(); }
    BidmoorProgram *program() const { return m_program.get(); }
    explicit operator bool() const { return m_program != nullptr; }
    // The connection goes first, then the window and its session.
    void reset() { m_program.reset(); }

private:
    std::unique_ptr<BidmoorProgram> m_program;
};
