#pragma once
// A full disk without privileges: while a FileSizeLimit lives, no file of this process grows past
// the given size, and a write past it fails with EFBIG as one fails with ENOSPC on a full disk
// (SIGXFSZ, which would end the process, is ignored meanwhile). The limit and the signal are as
// before once it goes, so the test program itself is not hurt.
#include <QtGlobal>

#include <csignal>
#include <sys/resource.h>

class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_before;
        small.rlim_cur = rlim_t(bytes);
        m_set = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool set() const { return m_set; }

private:
    rlimit m_before {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_set = false;
};
