#include "commands/Serve.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "serve/Api.h"
#include "device/EventHub.h"
#include "serve/HttpServer.h"
#include "device/LiveDevice.h"
#include "serve/OnvifMount.h"
#include "serve/OnvifSnapshot.h"
#include "serve/Snapshot.h"
#include "serve/Page.h"

namespace sensorctl {
namespace {

// Shorter tokens are guessed; longer ones are no safer.
const size_t kMinToken = 16, kMaxToken = 256;

std::string tokenOf(const CommandArgs& args)
{
    if (!args.token.empty() && !args.tokenFile.empty())
        throw UsageError("give --token or --token-file, not both");
    std::string token = args.token;
    if (!args.tokenFile.empty()) {
        std::ifstream in(args.tokenFile);
        if (!in || !std::getline(in, token))
            throw UsageError("cannot read a token from " + args.tokenFile);
        if (!token.empty() && token.back() == '\r')
            token.pop_back();
    }
    if (token.empty())
        return token;
    bool printable = std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
    if (token.size() < kMinToken || token.size() > kMaxToken || !printable)
        throw UsageError("the token must be " + std::to_string(kMinToken) + " to " + std::to_string(kMaxToken) +
                         " printable characters without spaces");
    return token;
}

std::string hostOf(const ListenAddress& address, int port)
{
    bool v6 = address.host.find(':') != std::string::npos;
    return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(port);
}

std::string urlOf(const ListenAddress& address, int port)
{
    return "http://" + hostOf(address, port) + "/";
}

}  // namespace

Result runServe(Session& session, const CommandArgs& args)
{
    if (!args.words.empty())
        throw UsageError("usage: serve [--listen HOST:PORT] [--token TOKEN | --token-file FILE] [--onvif-users FILE]");
    ListenAddress address = ListenAddress::parse(args.listen);
    std::string token = tokenOf(args);
    if (token.empty() && !address.isLoopback())
        throw UsageError("listening on " + address.host +
                         " needs --token or --token-file: anyone who reaches it could change the camera");
    sensoronvif::OnvifUsers onvifUsers;
    if (!args.onvifUsers.empty())
        onvifUsers = OnvifMount::loadUsers(args.onvifUsers);
    // Changes stay in memory until Save (flush), as on the camera; the page
    // asks before a reset, and the API wants it confirmed in the request.
    session.setOneShot(false);
    session.answerYes();
    // A client that goes away mid-answer must not end the server.
    signal(SIGPIPE, SIG_IGN);

    EventHub events;
    LiveDevice live(session, events);
    Pictures pictures(session.device());  // outlives the server's threads, as the ONVIF mount
    std::unique_ptr<OnvifMount> onvif;  // outlives the server's threads
    std::unique_ptr<OnvifSnapshots> onvifSnapshots;
    HttpServer server(address, token);
    // However this ends, the event streams end before the server waits for
    // its threads (they hold them).
    struct StreamsEnd {
        EventHub& events;
        ~StreamsEnd() { events.close(); }
    } streamsEnd{events};
    Api api(live);
    api.registerRoutes(server);
    registerSnapshot(server, live, pictures);
    registerPage(server);
    std::string error;
    if (!server.bind(error))
        throw LibraryError(error);
    if (!args.onvifUsers.empty()) {
        onvif.reset(new OnvifMount(live, onvifUsers, hostOf(address, server.port())));
        onvif->registerRoutes(server);
        onvifSnapshots.reset(new OnvifSnapshots(session.device(), pictures, onvifUsers));
        onvifSnapshots->registerRoutes(server);
    }
    server.start();
    live.startWatching();

    Output& out = session.out();
    std::string url = urlOf(address, server.port());
    std::string onvifUrl = onvif ? url + std::string(sensoronvif::OnvifDevice::kDeviceServicePath).substr(1) : "";
    std::string channels;
    for (const ChannelInfo& info : session.device().channels())
        channels += (channels.empty() ? "" : ", ") + std::to_string(info.number);
    channels = (session.device().channels().size() == 1 ? "channel " : "channels ") + channels;
    if (out.json())
        out.line(jsonText({{"event", "listening"}, {"url", url}, {"profile", session.profile().name},
                           {"token", !token.empty()}, {"onvif", onvif ? json(onvifUrl) : json(nullptr)}}));
    else
        out.line("serving the " + session.profile().name + " profile on " + out.bold(url) + " (" + channels +
                 (token.empty() ? "" : "; the API needs the token") +
                 (onvif ? "; ONVIF at " + onvifUrl : std::string()) + "; Ctrl-C stops)");
    out.flush();

    while (!interrupted())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clearInterrupt();

    // Streams end first, so that stopping does not wait for them; then the
    // requests under way finish, the watch stops and every controller is
    // released with its files whole.
    events.close();
    server.stop();
    live.stop();
    session.closeDevice();

    Result result;
    result.lines.push_back("stopped; every channel released");
    result.data = {{"event", "stopped"}};
    return result;
}

}  // namespace sensorctl
