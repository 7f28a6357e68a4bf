#include "sensorcontroller/platform/SyCommand.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "sensorcontroller/platform/SensorRoot.h"

namespace {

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

    // The child reports a failed exec through this pipe; a successful exec
    // closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return -1;

    // Everything the child touches is prepared before fork: after it, only
    // async-signal-safe calls are allowed.
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {shell, dashC, const_cast<char*>(command.c_str()), nullptr};
    sigset_t none;
    sigemptyset(&none);

    const pid_t pid = fork();
    if (pid < 0) {
        close(report[0]);
        close(report[1]);
        return -1;
    }
    if (pid == 0) {
        // Own process group, so that a timeout can kill the command's children too.
        setpgid(0, 0);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(shell, argv);
        const int err = errno;
        ssize_t ignored = write(report[1], &err, sizeof(err));
        (void)ignored;
        _exit(127);
    }
    setpgid(pid, pid);  // also here: the parent may kill before the child ran
    close(report[1]);
    int execErr = 0;
    ssize_t got;
    do {
        got = read(report[0], &execErr, sizeof(execErr));
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        reap(pid);
        return -1;
    }

    int status = 0;
    if (p_nTimeoutSec <= 0) {
        status = reap(pid);
    } else {
        const long long deadline = nowMilliseconds() + static_cast<long long>(p_nTimeoutSec) * 1000LL;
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
            sleepMilliseconds(10);
        }
    }
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
