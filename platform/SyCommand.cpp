#include "sensorcontroller/platform/SyCommand.h"

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "powercut/FileEvents.h"
#include "sensorcontroller/platform/SensorRoot.h"

namespace {

// The longest pause between two looks at a command, when it has to be polled.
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

// Blocks until p_nPid has ended and reaps it; its wait status, or -1.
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

// Blocks until p_nPid has ended but leaves it unreaped: while it is a zombie
// its process and group numbers cannot go to another process, so a kill of
// the group cannot hit a stranger. false when there is no such child.
bool awaitEnd(pid_t p_nPid)
{
    siginfo_t info;
    for (;;) {
        if (waitid(P_PID, static_cast<id_t>(p_nPid), &info, WEXITED | WNOWAIT) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Kills the command's process group at the deadline, from a thread of its
// own, unless the caller reports the end first. The caller waits for the end
// itself, so it returns the moment the command ends.
class Deadline {
public:
    Deadline(pid_t p_nPid, int p_nTimeoutSec) : m_nPid(p_nPid), m_bEnded(false), m_bKilled(false)
    {
        const std::chrono::steady_clock::time_point until =
            std::chrono::steady_clock::now() + std::chrono::seconds(p_nTimeoutSec);
        try {
            m_timer = std::thread([this, until] {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!m_ended.wait_until(lock, until, [this] { return m_bEnded; })) {
                    kill(-m_nPid, SIGKILL);
                    m_bKilled = true;
                }
            });
        } catch (...) {
            // No thread to be had: armed() is false and the caller polls.
        }
    }
    ~Deadline() { ended(); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool armed() const { return m_timer.joinable(); }

    // Called once the command has ended (before it is reaped); true when the
    // deadline had killed it.
    bool ended()
    {
        if (m_timer.joinable()) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_bEnded = true;
            }
            m_ended.notify_all();
            m_timer.join();
        }
        return m_bKilled;
    }

private:
    pid_t m_nPid;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_bEnded;
    bool m_bKilled;
    std::thread m_timer;
};

// Only when no timer thread can be started: the polls start short and grow
// to the longest pause, so a quick command is not held back long.
int pollWithin(pid_t p_nPid, int p_nTimeoutSec)
{
    const long long deadline = nowMilliseconds() + static_cast<long long>(p_nTimeoutSec) * 1000LL;
    long pauseMs = 1;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(p_nPid, &status, WNOHANG);
        if (r == p_nPid)
            return status;
        if (r < 0 && errno != EINTR)
            return -1;
        if (nowMilliseconds() >= deadline) {
            kill(-p_nPid, SIGKILL);
            reap(p_nPid);
            return -1;
        }
        sleepMilliseconds(pauseMs);
        if (pauseMs < kLongestPollMs)
            pauseMs = pauseMs * 2 < kLongestPollMs ? pauseMs * 2 : kLongestPollMs;
    }
}

// The command's wait status, or -1 when it was killed at the deadline or
// cannot be waited for.
int waitWithin(pid_t p_nPid, int p_nTimeoutSec)
{
    Deadline deadline(p_nPid, p_nTimeoutSec);
    if (!deadline.armed())
        return pollWithin(p_nPid, p_nTimeoutSec);
    const bool bEnded = awaitEnd(p_nPid);
    const bool bKilled = deadline.ended();
    const int status = reap(p_nPid);
    return bEnded && !bKilled ? status : -1;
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
    powercut::shellStarting();
    const int spawned = posix_spawn(&pid, shell, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        powercut::shellEnded();
        return -1;
    }

    const int status = p_nTimeoutSec <= 0 ? reap(pid) : waitWithin(pid, p_nTimeoutSec);
    powercut::shellEnded();
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
