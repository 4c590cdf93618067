// Stands as a downloaded program in the update tests: asked for its version, it runs the shell
// script in VERSION_TRIAL in its own place (its pid stays), so that a test can make it do what a
// hostile download would.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *trial = std::getenv("VERSION_TRIAL");
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0 && trial)
        ::execl("/bin/sh", "sh", "-c", trial, static_cast<char *>(nullptr));
    return 127;
}
