// A service process for the supervisor tests: runs until SIGTERM (or, built with IGNORE_SIGTERM,
// until SIGKILL).
#include <csignal>
#include <unistd.h>

int main() {
#ifdef IGNORE_SIGTERM
    signal(SIGTERM, SIG_IGN);
#endif
    for (;;) pause();
}
