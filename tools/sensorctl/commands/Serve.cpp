#include "commands/Serve.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <CLI/CLI.hpp>

#include "serve/Api.h"
#include "device/EventHub.h"
#include "device/FolderOwner.h"
#include "serve/HttpServer.h"
#include "device/LiveDevice.h"
#include "serve/OnvifMount.h"
#include "serve/OnvifSnapshot.h"
#include "serve/Snapshot.h"
#include "serve/Page.h"
#include "serve/Discovery.h"
#ifdef SENSORCTL_STREAMING
#include "serve/media/RtspServer.h"
#endif

namespace sensorctl {
namespace {

// Shorter tokens are guessed; longer ones are no safer.
const size_t kMinToken = 16, kMaxToken = 256;

// The first line of the token file, which must be a regular file only its
// owner (this user) may read: opened without waiting, so that a FIFO or a
// device given as the file cannot hold the start.
std::string readTokenFile(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw UsageError("--token-file: " + path + ": " + strerror(errno));
    struct stat info;
    std::string error, text;
    if (fstat(fd, &info) != 0)
        error = strerror(errno);
    else if (!S_ISREG(info.st_mode))
        error = "not a regular file";
    else if (info.st_uid != geteuid())
        error = "owned by another user";
    else if (info.st_mode & (S_IRWXG | S_IRWXO))
        error = "its group or others may access it (it holds the token: chmod 600)";
    char buffer[kMaxToken + 2];
    while (error.empty() && text.size() <= kMaxToken + 1) {
        ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (!error.empty())
        throw UsageError("--token-file: " + path + ": " + error);
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty())
        throw UsageError("cannot read a token from " + path);
    return text;
}

std::string tokenOf(const ServeOptions& options)
{
    if (!options.token.empty() && !options.tokenFile.empty())
        throw UsageError("give --token or --token-file, not both");
    std::string token = options.token;
    if (!options.tokenFile.empty())
        token = readTokenFile(options.tokenFile);
    if (token.empty())
        return token;
    bool printable = std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 127; });
    if (token.size() < kMinToken || token.size() > kMaxToken || !printable)
        throw UsageError("the token must be " + std::to_string(kMinToken) + " to " + std::to_string(kMaxToken) +
                         " printable characters without spaces");
    return token;
}

// The socket commands come in at, in the tool's folder of the state folder.
const char kCommandSocket[] = "serve.sock";

// The folder of the socket made owner-only (0700), which keeps other users
// from it whatever the socket's own mode; the reason when it cannot be.
std::string ownerOnlyFolder(const std::string& socketPath)
{
    std::string folder = socketPath.substr(0, socketPath.rfind('/'));
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return "cannot listen on " + socketPath + ": " + strerror(errno);
    if (info.st_uid != geteuid())
        return "cannot listen on " + socketPath + ": its folder is another user's";
    if (chmod(folder.c_str(), 0700) != 0)
        return "cannot make " + folder + " owner-only: " + strerror(errno);
    return "";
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

Result runServe(Session& session, const ServeOptions& options, const CommandRunner& runner,
                const CommandRunner& typed)
{
    if (!options.words.empty())
        throw UsageError("usage: serve [--listen HOST:PORT] [--token TOKEN | --token-file FILE] [--onvif-users FILE]"
                         " [--rtsp-port PORT] [--discovery IFACE]");
    ListenAddress address = ListenAddress::parse(options.listen);
    std::string token = tokenOf(options);
    if (token.empty() && !address.isLoopback())
        throw UsageError("listening on " + address.host +
                         " needs --token or --token-file: anyone who reaches it could change the camera");
    sensoronvif::OnvifUsers onvifUsers;
    if (!options.onvifUsers.empty())
        onvifUsers = OnvifMount::loadUsers(options.onvifUsers);
    // The folder is this server's until it ends: another server, a command
    // or a shell started on it finds it here instead of under its files.
    FolderOwner& owner = session.ownFolder();
    // The streams and discovery take the ONVIF users: nothing is served to
    // a client that could not also authenticate to the services.
    if (options.rtspPort >= 0 && options.onvifUsers.empty())
        throw UsageError("--rtsp-port needs --onvif-users: the streams take the ONVIF users");
    if (!options.discovery.empty() && options.onvifUsers.empty())
        throw UsageError("--discovery needs --onvif-users: it announces the ONVIF services");
#ifndef SENSORCTL_STREAMING
    if (options.rtspPort >= 0)
        throw UsageError("--rtsp-port: this sensorctl was built without GStreamer's RTSP server");
#endif
    std::string discoveryAddress;
    if (!options.discovery.empty())
        discoveryAddress = DiscoveryResponder::addressOf(options.discovery);
    // Changes stay in memory until Save (flush), as on the camera; the page
    // asks before a reset, and the API wants it confirmed in the request.
    session.setOneShot(false);
    session.answerYes();
    // A client that goes away mid-answer must not end the server.
    signal(SIGPIPE, SIG_IGN);

    // Everything a route uses is made before the server and outlives its
    // threads: the server is the last made, so the first to end.
    EventHub events;
    LiveDevice live(session, events);
    Pictures pictures(session.device());
    Api api(live, runner);
    std::unique_ptr<OnvifMount> onvif;
    std::unique_ptr<OnvifSnapshots> onvifSnapshots;
#ifdef SENSORCTL_STREAMING
    // The streams too: the device's encoder changes reach them from the server's threads.
    std::unique_ptr<FrameSource> frames;
    std::unique_ptr<RtspServer> rtsp;
#endif
    HttpServer server(address, token, static_cast<size_t>(options.eventStreams));
    // Commands started on the folder come in at its socket, never over the
    // network: the socket and its folder are owner-only, which is its
    // access rule (no token).
    ListenAddress local;
    local.socketPath = owner.folder().toolFile(kCommandSocket);
    HttpServer commands(local, "");
    // The streams hear of every event until the server is gone.
    struct Listening {
        EventHub& events;
        ~Listening() { events.setListener(nullptr); }
    } listening{events};
    events.setListener([&server] { server.wakeStreams(); });
    api.registerRoutes(server);
    registerSnapshot(server, live, pictures);
    registerPage(server);
    std::string error;
    if (!server.bind(error))
        throw UsageError(error);
    // Without its socket the server still serves; commands on the folder
    // are refused meanwhile, as the warning says.
    api.registerCommandRoute(commands, typed);
    std::string socketError = ownerOnlyFolder(local.socketPath);
    if (socketError.empty())
        commands.bind(socketError);
    if (!socketError.empty())
        session.out().error(socketError + ": commands on this folder are refused while the server runs");
    OnvifStreaming streaming;
    streaming.discovery = !options.discovery.empty();
#ifdef SENSORCTL_STREAMING
    if (options.rtspPort >= 0) {
#ifdef SENSORCTL_PICTURE
        frames = makePictureFrames(session.device());
#else
        frames = makeTestPattern();
#endif
        rtsp.reset(new RtspServer(*frames, address.host, options.rtspPort));
        for (const std::string& name : onvifUsers.names())
            rtsp->addUser(name, *onvifUsers.passwordOf(name));
        if (!rtsp->start(error))
            throw LibraryError(error);
        streaming.rtspPort = rtsp->port();
    }
#endif
    if (!options.onvifUsers.empty()) {
        onvif.reset(new OnvifMount(live, onvifUsers, hostOf(address, server.port()), !token.empty(), streaming));
        onvif->registerRoutes(server);
        onvifSnapshots.reset(new OnvifSnapshots(session.device(), pictures, onvifUsers));
        onvifSnapshots->registerRoutes(server);
        sensoronvif::OnvifDevice& device = onvif->device();
        onvifSnapshots->sizeBy([&device](const std::string& profile) {
            for (const sensoronvif::OnvifVideoEncoder& encoder : device.videoEncoders())
                if (encoder.profile == profile)
                    return encoder.width;
            return 0;
        });
    }
    std::string url = urlOf(address, server.port());
    FolderHolder self;
    self.pid = getpid();
    self.url = url;
    if (socketError.empty())
        self.socket = local.socketPath;
    std::string unannounced = owner.announce(self);
    if (!unannounced.empty())
        session.out().error(unannounced);
#ifdef SENSORCTL_STREAMING
    if (rtsp) {
        // A stream for each encoder, following each change a client makes.
        std::vector<int> numbers;
        for (const ChannelInfo& info : session.device().channels())
            numbers.push_back(info.number);
        RtspServer& streams = *rtsp;
        auto mount = [&streams, numbers](const sensoronvif::OnvifVideoEncoder& encoder) {
            if (encoder.source < numbers.size())
                streams.mount(encoder, numbers[encoder.source]);
        };
        for (const sensoronvif::OnvifVideoEncoder& encoder : onvif->device().videoEncoders())
            mount(encoder);
        onvif->device().onEncoderChange(mount);
    }
#endif
    // Discovery starts (and fails, when its port is taken) before anything
    // else runs; a client that hears its Hello finds the server up an
    // instant later.
    std::unique_ptr<DiscoveryResponder> discovery;
    if (!options.discovery.empty()) {
        // Where a client that found the camera on this interface reaches it.
        discovery.reset(new DiscoveryResponder(onvif->device(), options.discovery,
                                               "http://" + discoveryAddress + ":" + std::to_string(server.port()) +
                                                   sensoronvif::OnvifDevice::kDeviceServicePath));
        discovery->start();
    }
    // The device's waiting requests, and what a turn left for after its
    // answer, run on the worker that held it once its own answer is on its
    // way (LiveDevice::exclusive, LiveDevice::afterAnswer).
    for (HttpServer* face : {&server, &commands})
        face->afterEachRoute([&live] { live.serveOwed(); });
    if (!server.start(error))
        throw LibraryError(error);
    if (socketError.empty() && !commands.start(error))
        throw LibraryError(error);
    live.startWatching();

    Output& out = session.out();
    std::string onvifUrl = onvif ? url + std::string(sensoronvif::OnvifDevice::kDeviceServicePath).substr(1) : "";
    std::string channels;
    for (const ChannelInfo& info : session.device().channels())
        channels += (channels.empty() ? "" : ", ") + std::to_string(info.number);
    channels = (session.device().channels().size() == 1 ? "channel " : "channels ") + channels;
    std::string rtspUrl;
    if (streaming.rtspPort > 0)
        rtspUrl = "rtsp://" + hostOf(address, streaming.rtspPort) + "/";
#ifdef SENSORCTL_PICTURE
    const char* streamed = "the simulated picture";
#else
    const char* streamed = "a test pattern";
#endif
    if (out.json())
        out.line(jsonText({{"event", "listening"}, {"url", url}, {"profile", session.profile().name},
                           {"token", !token.empty()}, {"onvif", onvif ? json(onvifUrl) : json(nullptr)},
                           {"rtsp", rtspUrl.empty() ? json(nullptr) : json(rtspUrl)},
                           {"pictures", rtspUrl.empty() ? json(nullptr) : json(streamed)},
                           {"discovery", options.discovery.empty() ? json(nullptr) : json(options.discovery)}}));
    else
        out.line("serving the " + session.profile().name + " profile on " + out.bold(url) + " (" + channels +
                 (token.empty() ? "" : "; the API needs the token") +
                 (onvif ? "; ONVIF at " + onvifUrl : std::string()) +
                 (rtspUrl.empty() ? std::string() : "; streams at " + rtspUrl + " of " + streamed) +
                 (options.discovery.empty() ? std::string() : "; discoverable on " + options.discovery) + "; Ctrl-C stops)");
    out.flush();

    while (!interrupted())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    clearInterrupt();

    // Requests waiting for the device are told the server is stopping;
    // discovery says Bye and the RTSP streams end; the event streams end,
    // the requests under way finish and every connection closes; then the
    // watch stops and every controller is released with its files whole.
    live.refuseRequests();
    if (discovery)
        discovery->stop();
#ifdef SENSORCTL_STREAMING
    if (rtsp) {
        rtsp->stop();
        rtsp.reset();
        frames.reset();
    }
#endif
    events.close();
    commands.stop();
    server.stop();
    live.stop();
    session.closeDevice();

    Result result;
    result.lines.push_back("stopped; every channel released");
    result.data = {{"event", "stopped"}};
    return result;
}

BoundCommand setupServe(CLI::App& sub, CommandRunner runner, CommandRunner typed)
{
    auto options = std::make_shared<ServeOptions>();
    sub.add_option("--listen", options->listen,
                   "HOST:PORT to listen on (default 127.0.0.1:8080; port 0: any free one)");
    sub.add_option("--token", options->token, "the token every API request must bring (needed off loopback)");
    sub.add_option("--token-file", options->tokenFile, "read the token from the first line of this file (chmod 600)");
    sub.add_option("--onvif-users", options->onvifUsers,
                   "serve ONVIF (device, media, imaging) for the users of this file: name:password lines, chmod 600");
    sub.add_option("--event-streams", options->eventStreams,
                   "event streams (open pages) served at once; more are told to come back later (default 64)")
        ->check(CLI::Range(1, 1024));
    sub.add_option("--rtsp-port", options->rtspPort,
                   "serve every channel's H.264 and JPEG streams over RTSP on this port (0: any free one; needs --onvif-users)")
        ->check(CLI::Range(0, 65535));
    sub.add_option("--discovery", options->discovery,
                   "answer WS-Discovery probes on this network interface and announce the camera there (needs --onvif-users)");
    return {options,
            [options, runner, typed](Session& session) { return runServe(session, *options, runner, typed); }};
}

}  // namespace sensorctl
