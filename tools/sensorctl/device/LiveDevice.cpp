#include "device/LiveDevice.h"

#include <algorithm>

namespace sensorctl {
namespace {

// How often the watch looks for a switch, and how many looks between two
// reads of the day/night state (each one a processor call).
const std::chrono::milliseconds kWatchInterval{200};
const int kDayNightEvery = 5;

json dayNightJson(int state)
{
    return state < 0 ? json(nullptr) : json(state ? "night" : "day");
}

// The switches of the last hour as the page shows them.
json switchesJson(size_t lastHour)
{
    bool hunting = lastHour >= SwitchHistory::kHuntingSwitches;
    return {{"switches_last_hour", lastHour},
            {"hunting", hunting},
            {"warning", hunting ? json(SwitchHistory::huntingWarning(lastHour)) : json(nullptr)}};
}

// The device this thread holds after its request's work, until serveOwed().
thread_local LiveDevice* t_holding = nullptr;

}  // namespace

LiveDevice::LiveDevice(Session& session, EventHub& events) : m_session(session), m_events(events)
{
    for (const ChannelInfo& info : m_session.device().channels()) {
        Channel& channel = m_session.device().channel(info.number);
        m_live[info.number].scheme = channel.currentScheme();
        updateDayNight(channel);
    }
}

LiveDevice::~LiveDevice()
{
    stop();
}

Channel& LiveDevice::select(int number)
{
    const std::vector<ChannelInfo>& channels = m_session.device().channels();
    if (number == 0)
        number = channels.front().number;
    if (!m_live.count(number)) {
        std::string known;
        for (const ChannelInfo& info : channels)
            known += (known.empty() ? "" : ", ") + std::to_string(info.number);
        throw HttpError(404, "no channel " + std::to_string(number) + " (channels: " + known + ")");
    }
    m_session.selectChannel(number);
    return m_session.channel();
}

double LiveDevice::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

int LiveDevice::updateDayNight(Channel& channel)
{
    int state = 0;
    state = channel.controller().getDNState(state) ? (state ? 1 : 0) : -1;
    Live& live = m_live[channel.info().number];
    if (state != live.dayNight) {
        live.dayNight = state;
        m_events.publish("daynight", {{"channel", channel.info().number}, {"day_night", dayNightJson(state)}});
    }
    return state;
}

json LiveDevice::liveState(Channel& channel)
{
    json state = switchesJson(m_live[channel.info().number].switches.lastHour(now()));
    state["day_night"] = dayNightJson(updateDayNight(channel));
    return state;
}

void LiveDevice::schemeSetByRequest(Channel& channel)
{
    m_live[channel.info().number].scheme = channel.currentScheme();
}

void LiveDevice::startWatching()
{
    m_watcher = std::thread([this] { watch(); });
}

void LiveDevice::stop()
{
    m_stopping = true;
    if (m_watcher.joinable())
        m_watcher.join();
}

void LiveDevice::runAlone(Job job)
{
    using State = Waiter::State;
    if (t_holding == this) {
        job.call(job.context);  // the device is still this thread's
        return;
    }
    std::unique_lock<std::mutex> lock(m_gate);
    if (m_refusing)
        throw HttpError(503, "the server is stopping");
    if (!m_busy) {
        m_busy = true;
        lock.unlock();
        t_holding = this;
        job.call(job.context);
        return;
    }
    // The thread's own: it outlives any wake-up sent to it after the lock
    // is let go (a late one only makes a later wait look again).
    static thread_local Waiter me;
    me.state = State::Queued;
    me.job = job;
    m_waiting.push_back(&me);
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    for (;;) {
        if (me.state == State::Done)
            return;
        if (me.state == State::Handed) {
            lock.unlock();
            t_holding = this;
            job.call(job.context);
            return;
        }
        if (me.state == State::Running) {
            me.wake.wait(lock);  // the holder runs it; it cannot be taken back
            continue;
        }
        const bool late = me.wake.wait_until(lock, deadline) == std::cv_status::timeout;
        if (me.state == State::Queued && (m_refusing || late)) {
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), &me));
            if (m_refusing)
                throw HttpError(503, "the server is stopping");
            throw HttpError(409, "the device is busy with another request; try again");
        }
    }
}

void LiveDevice::serveOwed()
{
    using State = Waiter::State;
    if (t_holding != this)
        return;
    t_holding = nullptr;
    const auto until = std::chrono::steady_clock::now() + kServing;
    std::unique_lock<std::mutex> lock(m_gate);
    while (!m_waiting.empty() && !m_refusing && std::chrono::steady_clock::now() < until) {
        Waiter* next = m_waiting.front();
        m_waiting.pop_front();
        next->state = State::Running;
        lock.unlock();
        next->job.call(next->job.context);
        lock.lock();
        next->state = State::Done;
        // A waiter is the thread's own and outlives this: a wake-up that
        // reaches it in a later wait only makes that wait look again.
        lock.unlock();
        next->wake.notify_one();
        lock.lock();
    }
    handOn(lock);
}

bool LiveDevice::tryTake()
{
    std::lock_guard<std::mutex> lock(m_gate);
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void LiveDevice::release()
{
    std::unique_lock<std::mutex> lock(m_gate);
    handOn(lock);
}

void LiveDevice::handOn(std::unique_lock<std::mutex>& lock)
{
    if (m_waiting.empty() || m_refusing) {
        m_busy = false;  // a refused waiter leaves on its own (refuseRequests)
        return;
    }
    // Still taken, now by the oldest waiter: nobody can come before it.
    Waiter* next = m_waiting.front();
    m_waiting.pop_front();
    next->state = Waiter::State::Handed;
    lock.unlock();
    next->wake.notify_one();
}

void LiveDevice::refuseRequests()
{
    std::lock_guard<std::mutex> lock(m_gate);
    m_refusing = true;
    for (Waiter* waiter : m_waiting)
        waiter->wake.notify_one();
}

void LiveDevice::watch()
{
    for (int tick = 0; !m_stopping; ++tick) {
        std::this_thread::sleep_for(kWatchInterval);
        // A request that holds the device is itself a change the page hears
        // of; the watch looks again next time.
        if (!tryTake())
            continue;
        try {
            for (const ChannelInfo& info : m_session.device().channels())
                watchChannel(m_session.device().channel(info.number), tick % kDayNightEvery == 0);
        } catch (...) {
            release();
            throw;
        }
        release();
    }
}

void LiveDevice::watchChannel(Channel& channel, bool dayNightToo)
{
    int number = channel.info().number;
    Live& live = m_live[number];
    int scheme = channel.currentScheme();
    if (scheme != live.scheme) {
        // Nothing but the sensor thread changes the scheme outside a request.
        json event = {{"channel", number}, {"from", live.scheme}, {"to", scheme}, {"automatic", true}};
        event.update(switchesJson(live.switches.record(now()).lastHour));
        m_events.publish("switch", event);
        live.scheme = scheme;
    }
    if (dayNightToo)
        updateDayNight(channel);
}

}  // namespace sensorctl
