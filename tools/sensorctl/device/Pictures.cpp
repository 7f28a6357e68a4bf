#include "device/Pictures.h"

#include <stdlib.h>

#include "device/Processor.h"
#include "sensorcontroller/platform/KTDeviceTime.h"

namespace sensorctl {

namespace {

int numberOr(const std::string& parameters, const char* name, int fallback)
{
    std::string text = moduleParameter(parameters, name);
    int value = text.empty() ? 0 : atoi(text.c_str());
    return value > 0 ? value : fallback;
}

}  // namespace

sensorpicture::Clock deviceClock()
{
    u16 fields[KTDeviceTime::FIELD_COUNT] = {};
    sensorpicture::Clock clock;
    if (!KTDeviceTime::getCurrentTime(fields))
        return clock;
    clock.year = fields[KTDeviceTime::YEAR];
    clock.month = fields[KTDeviceTime::MONTH];
    clock.day = fields[KTDeviceTime::DAY];
    clock.hour = fields[KTDeviceTime::HOUR];
    clock.minute = fields[KTDeviceTime::MINUTE];
    clock.second = fields[KTDeviceTime::SECOND];
    return clock;
}

sensorpicture::Format pictureFormat(const ChannelInfo& info)
{
    const std::string parameters = info.module.getParameters();
    sensorpicture::Format format;
    // The largest frame the picture draws: the module's own, within reason.
    format.width = std::min(numberOr(parameters, "width", 1920), 4096);
    format.height = std::min(numberOr(parameters, "height", 1080), 4096);
    format.fps = std::min(numberOr(parameters, "fps", 25), 120);
    format.thermal = moduleParameter(parameters, "sensor").compare(0, 1, "T") == 0;
    return format;
}

Pictures::Pictures(const Device& device)
{
    for (const ChannelInfo& info : device.channels()) {
        std::unique_ptr<Entry> e(new Entry);
        e->number = info.number;
        e->requested = info.requested;
        e->picture.reset(new sensorpicture::Picture(info.number - 1, pictureFormat(info)));
        m_entries.push_back(std::move(e));
    }
}

Pictures::Entry* Pictures::entry(int number)
{
    if (m_entries.empty())
        return nullptr;
    if (number < 0)
        return entryAt(-number);
    if (0 == number)
        return m_entries.front().get();
    for (auto& e : m_entries)
        if (e->number == number)
            return e.get();
    return nullptr;
}

int Pictures::numberOfPlace(int requested) const
{
    for (auto& e : m_entries)
        if (e->requested == requested)
            return -e->requested;  // negative: by place
    return 0;
}

Pictures::Entry* Pictures::entryAt(int requested)
{
    for (auto& e : m_entries)
        if (e->requested == requested)
            return e.get();
    return nullptr;
}

const sensorpicture::Format* Pictures::format(int number) const
{
    Entry* e = const_cast<Pictures*>(this)->entry(number);
    return e ? &e->picture->format() : nullptr;
}

bool Pictures::snapshot(int number, int width, Snapshot& out, std::string& error)
{
    Entry* e = entry(number);
    if (!e) {
        error = "no channel " + std::to_string(number);
        return false;
    }
    const sensorpicture::Format& format = e->picture->format();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    uint64_t frame = static_cast<uint64_t>(elapsed.count()) * static_cast<uint64_t>(format.fps) / 1000;
    int w = 0, h = 0;
    sensorpicture::renderSize(format, width, w, h);

    sensordll_sim::ProcessorState state;
    const Processor& processor = Processor::current();
    if (!processor.simulated()) {
        error = "no picture: " + processor.absentBecause();
        return false;
    }
    if (!processor.copyState(e->number - 1, state)) {
        error = "the processor's channel " + std::to_string(e->number) + " does not answer";
        return false;
    }
    std::lock_guard<std::mutex> lock(e->mutex);
    auto cached = e->last.find(w);
    if (cached != e->last.end() && cached->second.frame == frame && !cached->second.jpeg.empty()) {
        const sensordll_sim::ProcessorState& was = e->lastState[w];
        if (was.values == state.values && was.light == state.light && was.night == state.night) {
            out = cached->second;
            return true;
        }
    }
    sensorpicture::Frame picture;
    e->picture->renderState(state, frame, w, deviceClock(), picture);
    Snapshot shot;
    if (!sensorpicture::encodeJpeg(picture, kQuality, shot.jpeg, error))
        return false;
    shot.width = picture.width;
    shot.height = picture.height;
    shot.frame = frame;
    e->last[w] = shot;
    e->lastState[w] = state;
    if (e->last.size() > 4) {
        auto victim = e->last.begin() == e->last.find(w) ? std::next(e->last.begin()) : e->last.begin();
        e->lastState.erase(victim->first);
        e->last.erase(victim);
    }
    out = std::move(shot);
    return true;
}

bool Pictures::lastSnapshot(int number, int width, Snapshot& out)
{
    Entry* e = entry(number);
    if (!e)
        return false;
    int w = 0, h = 0;
    sensorpicture::renderSize(e->picture->format(), width, w, h);
    std::lock_guard<std::mutex> lock(e->mutex);
    auto cached = e->last.find(w);
    if (cached == e->last.end() || cached->second.jpeg.empty())
        return false;
    out = cached->second;
    return true;
}

}  // namespace sensorctl
