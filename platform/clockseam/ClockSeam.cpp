#include "ClockSeam.h"

#include <errno.h>
#include <stdlib.h>

#include <mutex>

namespace clockseam {
namespace {

struct Frozen {
    std::mutex mutex;
    bool set = false;
    long long seconds = 0;
    long nanoseconds = 0;
};

// The variable's time, once: it starts a process, and nothing sets it later.
void setFromEnvironment(Frozen& p_frozen)
{
    const char* text = getenv("SENSOR_TEST_REAL_TIME");
    if (!text || !*text)
        return;
    char* end = nullptr;
    errno = 0;
    const long long seconds = strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return;
    p_frozen.set = true;
    p_frozen.seconds = seconds;
    p_frozen.nanoseconds = 0;
}

// Never destroyed: threads may read the clock while the process exits.
Frozen& frozen()
{
    static Frozen* const s_pFrozen = [] {
        Frozen* made = new Frozen;
        setFromEnvironment(*made);
        return made;
    }();
    return *s_pFrozen;
}

}  // namespace

void setRealTime(long long p_nSeconds, long p_nNanoseconds)
{
    Frozen& f = frozen();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.set = true;
    f.seconds = p_nSeconds;
    f.nanoseconds = p_nNanoseconds;
}

void useKernelClock()
{
    Frozen& f = frozen();
    std::lock_guard<std::mutex> lock(f.mutex);
    f.set = false;
}

bool frozenTime(long long& p_nSeconds, long& p_nNanoseconds)
{
    Frozen& f = frozen();
    std::lock_guard<std::mutex> lock(f.mutex);
    if (!f.set)
        return false;
    p_nSeconds = f.seconds;
    p_nNanoseconds = f.nanoseconds;
    return true;
}

}  // namespace clockseam
