#include "sensorcontroller/platform/QuorelTime.h"

#include <errno.h>
#include <time.h>

namespace sensorplatform_detail {
// Defined with the thread state in GThread.cpp.
bool waitOnCurrentGThread(long long p_nMicroseconds);
}  // namespace sensorplatform_detail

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
    const long long total = seconds * 1000000LL + micros;
    if (total <= 0)
        return;
    if (sensorplatform_detail::waitOnCurrentGThread(total))
        return;
    struct timespec left;
    left.tv_sec = static_cast<time_t>(total / 1000000LL);
    left.tv_nsec = static_cast<long>((total % 1000000LL) * 1000LL);
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
