#include "serve/OnvifMount.h"

#include "serve/OnvifSnapshot.h"

#include "sensorcontroller/platform/KTDeviceTime.h"

namespace sensorctl {
namespace {

// The events a change through ONVIF causes carry this origin: no page
// takes them for its own.
const char kOrigin[] = "onvif";

// What the services answer for at most: the library's own limit with room
// to read a larger body and answer it with a SOAP fault of its own.
size_t bodyLimit()
{
    return 2 * sensoronvif::OnvifLimits().maxRequestBytes;
}

}  // namespace

sensoronvif::OnvifUsers OnvifMount::loadUsers(const std::string& path)
{
    sensoronvif::OnvifUsers users;
    std::string error;
    if (!users.loadFile(path, error))
        throw UsageError("--onvif-users: " + error);
    if (users.empty())
        throw UsageError("--onvif-users: " + path + " lists no user (one \"name:password\" a line)");
    return users;
}

OnvifMount::OnvifMount(LiveDevice& live, const sensoronvif::OnvifUsers& users, const std::string& host,
                       bool fixedHost, const OnvifStreaming& streaming)
    : m_live(live), m_host(host), m_fixedHost(fixedHost)
{
    Device& device = live.session().device();
    sensoronvif::OnvifSetup setup;
    for (const ChannelInfo& info : device.channels()) {
        Channel& channel = device.channel(info.number);
        setup.channels.push_back(sensoronvif::channelFromModule(channel.controller(), info.number, info.module));
        m_styles[info.number] = channel.styleGeneration();
    }
    setup.information = sensoronvif::informationFromMachine(device.machine());
    setup.information.manufacturer = "sensorctl (simulated processor)";
    setup.information.firmwareVersion = SENSORCTL_VERSION;
    setup.information.serialNumber = device.profile().name + "-" + device.machine().getHardwareCode();
    setup.users = users;
    setup.defaultHost = host;
    setup.snapshotPath = kOnvifSnapshotPath;
    setup.rtspPort = streaming.rtspPort;
    setup.discovery = streaming.discovery;
    // Each camera keeps its state folder from run to run, and no two share one.
    setup.identity = device.folder().path();
    m_device.reset(new sensoronvif::OnvifDevice(setup));
}

void OnvifMount::registerRoutes(HttpServer& server)
{
    for (const char* path : {sensoronvif::OnvifDevice::kDeviceServicePath, sensoronvif::OnvifDevice::kMediaServicePath,
                             sensoronvif::OnvifDevice::kImagingServicePath})
        server.route(
            "POST", path, [this](const HttpRequest& req, HttpResponse& res) { answer(req, res); },
            bodyLimit());
}

void OnvifMount::answer(const HttpRequest& req, HttpResponse& res)
{
    sensoronvif::OnvifRequest request;
    request.path = req.path;
    request.body = req.body;
    long nanoseconds = 0;
    if (!getRealTime(request.now, nanoseconds))
        request.now = 0;  // no clock: every token is refused as stale, as on a camera without time
    if (!m_fixedHost)
        request.host = req.header("Host");
    else if (m_host.compare(0, 8, "0.0.0.0:") == 0 || m_host.compare(0, 5, "[::]:") == 0)
        request.host = req.localHost;
    else
        request.host = m_host;
    sensoronvif::OnvifResponse reply = m_device->handle(request, m_gate);
    if (!reply.note.empty())
        m_live.session().out().error("onvif: " + req.path + " from " + req.remoteAddr + ": " + reply.note);
    res.status = reply.status;
    res.setContent(reply.body, reply.contentType);
}

bool OnvifMount::Gate::runOn(int channelId, bool changes,
                             const std::function<sensoronvif::OnvifResponse()>& operation,
                             sensoronvif::OnvifResponse& reply)
{
    try {
        m_mount.m_live.exclusive(
            [&] {
                m_mount.followStyles();
                if (!changes) {
                    reply = operation();
                    return;
                }
                // What the pages are told of: the channel the operation
                // addresses (every channel when the library names none),
                // once the client has its answer, which waits for the
                // device, not for them. Nobody else has the device in
                // between: only another ONVIF turn keeps what this one left.
                if (m_mount.m_untold.empty())
                    m_mount.m_live.afterAnswer([this] { m_mount.tellUntold(); });
                Device& device = m_mount.m_live.session().device();
                for (const ChannelInfo& info : device.channels()) {
                    if ((channelId == 0 || info.number == channelId) && !m_mount.m_untold.count(info.number))
                        m_mount.m_untold[info.number].before = m_mount.before(device.channel(info.number));
                }
                reply = operation();
                auto saved = m_mount.m_untold.find(reply.savedChannel);
                if (saved != m_mount.m_untold.end())
                    saved->second.saved = true;
            },
            DeviceTurns::Left::Keep);
        return true;
    } catch (const HttpError&) {
        return false;
    }
}

void OnvifMount::tellUntold()
{
    std::map<int, Untold> untold;
    untold.swap(m_untold);
    try {
        Device& device = m_live.session().device();
        for (const auto& entry : untold)
            tellPages(device.channel(entry.first), entry.second.before, entry.second.saved);
    } catch (const std::exception& e) {
        m_live.session().out().error(std::string("onvif: the pages were not told of a change: ") + e.what());
    }
}

void OnvifMount::followStyles()
{
    bool changed = false;
    for (auto& entry : m_styles) {
        const unsigned now = m_live.session().device().channel(entry.first).styleGeneration();
        if (now != entry.second) {
            entry.second = now;
            changed = true;
        }
    }
    if (changed)
        m_device->refreshStyles();
}

OnvifMount::Seen OnvifMount::seen(Channel& channel)
{
    Seen seen;
    seen.scheme = channel.currentScheme();
    seen.values = channel.currentValues();
    seen.turn = m_live.turn();
    return seen;
}

OnvifMount::Seen OnvifMount::before(Channel& channel)
{
    // A change one after the other on the same channel (a client moving a
    // slider) reads the row once each, not twice.
    auto left = m_left.find(channel.info().number);
    if (left != m_left.end() && left->second.turn + 1 == m_live.turn() &&
        left->second.scheme == channel.currentScheme())
        return std::move(left->second);
    return seen(channel);
}

void OnvifMount::tellPages(Channel& channel, const Seen& before, bool saved)
{
    const int number = channel.info().number;
    EventHub& events = m_live.events();
    Seen after = seen(channel);
    if (after.scheme != before.scheme) {
        // A preset chosen: not an automatic switch, and the next run starts there, as after `scheme N`.
        m_live.schemeSetByRequest(channel);
        m_live.session().device().rememberScheme(channel, after.scheme);
        events.publish("scheme", {{"channel", number}, {"scheme", after.scheme}, {"origin", kOrigin}});
        m_left[number] = std::move(after);
        return;
    }
    json values = json::object();
    for (const auto& record : after.values) {
        auto old = before.values.find(record.first);
        if (old == before.values.end() || old->second != record.second)
            values[std::to_string(record.first)] = record.second;
    }
    const bool unsaved = m_live.session().device().unsaved(channel, after.values);
    if (!values.empty())
        events.publish("settings",
                       {{"channel", number}, {"values", values}, {"origin", kOrigin}, {"unsaved", unsaved}});
    if (saved)
        events.publish("saved", {{"channel", number},
                                 {"scheme", after.scheme},
                                 {"saved", true},
                                 {"origin", kOrigin},
                                 {"unsaved", unsaved}});
    m_left[number] = std::move(after);
}

}  // namespace sensorctl
