#include "sensorcontroller/platform/SyCommand.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "sensorcontroller/platform/SensorRoot.h"

namespace {

// The longest pause between two looks at a command that has a time-out.
const long kLongestPollMs = 10;

long long nowMilliseconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000LL + now.tv_nsec / 1000000L;
}

void sleepMilliseconds(long p_nMs)
{
    struct timespec pause;
    pause.tv_sec = p_nMs / 1000;
    pause.tv_nsec = (p_nMs % 1000) * 1000000L;
    nanosleep(&pause, nullptr);
}

// Blocks until p_nPid has ended; its wait status, or -1.
int reap(pid_t p_nPid)
{
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(p_nPid, &status, 0);
        if (r == p_nPid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
    }
}

}  // namespace

int sy_system(const char* p_szCommand, int p_nTimeoutSec)
{
    if (!p_szCommand)
        return -1;
    const std::string command = resolveCommand(p_szCommand);

    // posix_spawn rather than fork: a host process can be large (and under
    // the sanitizers it is), and copying its page tables for every command
    // costs far more than the command. The child gets a process group of its
    // own, so that a time-out can kill the command's children too, and no
    // blocked signals.
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {shell, dashC, const_cast<char*>(command.c_str()), nullptr};
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return -1;
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setsigmask(&attr, &none);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, shell, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0)
        return -1;

    int status = 0;
    if (p_nTimeoutSec <= 0) {
        status = reap(pid);
    } else {
        const long long deadline = nowMilliseconds() + static_cast<long long>(p_nTimeoutSec) * 1000LL;
        // Most commands end within milliseconds: the polls start short and
        // grow to the longest pause, so a quick command is not held back.
        long pauseMs = 1;
        for (;;) {
            const pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid)
                break;
            if (r < 0 && errno != EINTR)
                return -1;
            if (nowMilliseconds() >= deadline) {
                kill(-pid, SIGKILL);
                reap(pid);
                return -1;
            }
            sleepMilliseconds(pauseMs);
            if (pauseMs < kLongestPollMs)
                pauseMs = pauseMs * 2 < kLongestPollMs ? pauseMs * 2 : kLongestPollMs;
        }
    }
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
