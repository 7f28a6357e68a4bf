#include "sensorcontroller/platform/QuorelTime.h"

#include <errno.h>
#include <stdlib.h>
#include <time.h>

namespace sensorplatform_detail {
// Defined with the thread state in GThread.cpp.
bool waitOnCurrentGThread(long long p_nMicroseconds);
}  // namespace sensorplatform_detail

namespace {

// SENSOR_HOST_WAIT_US: a test hook that cuts a sleep on a thread other than
// a GThread's worker to at most that many microseconds, so that a harness
// does not wait out the pass that init runs on the host's thread. Only
// decimal digits count; anything else (or unset, as on the camera) leaves
// the sleep whole. Read at every call.
bool hostWaitLimit(long long& p_nMicroseconds)
{
    const char* text = getenv("SENSOR_HOST_WAIT_US");
    if (!text || !*text)
        return false;
    long long limit = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        if (limit < 1000000000000LL)
            limit = limit * 10 + (*p - '0');
    }
    p_nMicroseconds = limit;
    return true;
}

}  // namespace

QuorelTime::QuorelTime(long p_nSeconds, long p_nMicroseconds)
    : m_nSeconds(p_nSeconds), m_nMicroseconds(p_nMicroseconds)
{
}

void QuorelTime::wait(const QuorelTime& p_objTime)
{
    // Bounded so that the sum below cannot overflow; a century is "for ever".
    const long long maxSeconds = 100LL * 366 * 24 * 3600;
    long long seconds = p_objTime.m_nSeconds;
    if (seconds > maxSeconds)
        seconds = maxSeconds;
    long long micros = p_objTime.m_nMicroseconds;
    if (micros > maxSeconds * 1000000LL)
        micros = maxSeconds * 1000000LL;
    long long total = seconds * 1000000LL + micros;
    if (total <= 0)
        return;
    // A worker's sleep is never cut by the hook: stop() ends it already, and
    // a worker that did not sleep between its passes would spin.
    if (sensorplatform_detail::waitOnCurrentGThread(total))
        return;
    long long limit = 0;
    if (hostWaitLimit(limit) && total > limit)
        total = limit;
    if (total <= 0)
        return;
    struct timespec left;
    left.tv_sec = static_cast<time_t>(total / 1000000LL);
    left.tv_nsec = static_cast<long>((total % 1000000LL) * 1000LL);
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
