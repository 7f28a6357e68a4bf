/*
 * Keeps the last known scheme and day/night state of each channel and publishes an event when a
 * fresh reading differs. Requests and the watch thread both read and update m_live, which has no
 * lock of its own: the watch takes a turn from m_turns for each look, and requests work inside
 * exclusive(). The constructor fills m_live before startWatching() can start the thread, and
 * stop() joins it.
 */
#include "device/LiveDevice.h"

namespace sensorctl {
namespace {

// How often the watch looks for a switch, and how many looks between two
// reads of the day/night state (each one a processor call).
const std::chrono::milliseconds kWatchInterval{200};
// Five looks of 200 ms make about one read a second. Looks skipped because a request held the
// device count too, so a read that falls on one waits for the next multiple of five.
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

}  // namespace

LiveDevice::LiveDevice(Session& session, EventHub& events) : m_session(session), m_events(events)
{
    for (const ChannelInfo& info : m_session.device().channels()) {
        Channel& channel = m_session.device().channel(info.number);
        // The scheme in force now is the starting point; left at -1, the first look would report
        // it as an automatic switch.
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
    // The constructor made an entry for each channel of the device, so a number without one is
    // unknown. The check comes before selectChannel(), which leaves the session's choice as it was
    // when this throws.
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
    // Seconds since this object was made, on the steady clock: setting the system time does not
    // shift the last hour's count.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

int LiveDevice::updateDayNight(Channel& channel)
{
    int state = 0;
    // A failed read becomes -1, so losing the answer is a change as well and is published as null.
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
    // This read can publish too: a change that a request finds first goes to every page, and the
    // watch, comparing with the same stored state, does not repeat it.
    state["day_night"] = dayNightJson(updateDayNight(channel));
    return state;
}

void LiveDevice::schemeSetByRequest(Channel& channel)
{
    // Must run in the same turn as the change. Once the device is released, the watch would
    // compare the new scheme with the old one and record an automatic switch.
    m_live[channel.info().number].scheme = channel.currentScheme();
}

void LiveDevice::startWatching()
{
    m_watcher = std::thread([this] { watch(); });
}

void LiveDevice::stop()
{
    // Set before the join, or the loop would never end; the wait is at most the current sleep and
    // look. The joinable() test lets the destructor call this again after an explicit stop().
    m_stopping = true;
    if (m_watcher.joinable())
        m_watcher.join();
}

void LiveDevice::watch()
{
    // The tick advances on skipped looks as well, since continue still runs the increment.
    for (int tick = 0; !m_stopping; ++tick) {
        std::this_thread::sleep_for(kWatchInterval);
        // A request that holds the device is itself a change the page hears
        // of; the watch looks again next time.
        if (!m_turns.tryTake())
            continue;
        try {
            for (const ChannelInfo& info : m_session.device().channels())
                watchChannel(m_session.device().channel(info.number), tick % kDayNightEvery == 0);
        } catch (...) {
            m_turns.release();
            throw;
        }
        m_turns.release();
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
        // Recorded before publishing, so the count in the event includes this switch: with two in
        // the last hour already, the page is told three.
        event.update(switchesJson(live.switches.record(now()).lastHour));
        m_events.publish("switch", event);
        // Updated last because the event's "from" is taken from the old value.
        live.scheme = scheme;
    }
    if (dayNightToo)
        updateDayNight(channel);
}

}  // namespace sensorctl
