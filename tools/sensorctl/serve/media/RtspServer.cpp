#include "serve/media/RtspServer.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace sensorctl {
namespace {

const char kRole[] = "onvif-user";
// Dead UDP clients (no RTCP, no keep-alive) are dropped after the session
// timeout; this is how often the pool is swept.
const unsigned kSweepSeconds = 2;

std::string launchOf(const sensoronvif::OnvifVideoEncoder& p_encoder)
{
    // A live source that never queues more than two pictures: a slow
    // encoder drops frames instead of falling ever further behind.
    const std::string source = "( appsrc name=src is-live=true format=time max-buffers=2 leaky-type=downstream ! videoconvert ! video/x-raw,format=I420 ! ";
    if (p_encoder.encoding == sensoronvif::OnvifVideoEncoder::JPEG)
        return source + "jpegenc quality=" + std::to_string(p_encoder.quality * 10) +
               " ! rtpjpegpay name=pay0 pt=26 )";
    return source + "openh264enc bitrate=" + std::to_string(p_encoder.bitrateKbps * 1000) +
           " gop-size=" + std::to_string(p_encoder.govLength) +
           " complexity=low rate-control=bitrate usage-type=camera multi-thread=1"
           " ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1 )";
}

// What one mount streams.
// The frame source as the streams' threads reach it: a pipeline may still
// run a moment after the server stopped (GStreamer ends media on threads of
// its own), so each picture is made under a count the server waits out, and
// none once it has stopped.
struct Frames {
    explicit Frames(FrameSource& p_source) : source(p_source) {}
    // False when the server has stopped: no picture.
    bool enter()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return false;
        ++making;
        return true;
    }
    void leave()
    {
        std::lock_guard<std::mutex> lock(mutex);
        --making;
        done.notify_all();
    }
    void stop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        stopped = true;
        done.wait(lock, [this] { return making == 0; });
    }

    FrameSource& source;
    std::mutex mutex;
    std::condition_variable done;
    int making = 0;
    bool stopped = false;
};

struct MountSettings {
    std::shared_ptr<Frames> frames;
    VideoFormat format;
    int channel = 1;
};

// One media (the clients of a mount sharing it): its frame count and clock.
struct MediaFeed {
    MountSettings settings;
    bool started = false;
    uint64_t frame = 0;  // the next picture's place on the frame grid
    std::chrono::steady_clock::time_point start;
    GstClockTime firstTime = 0;  // the pipeline's running time at the first frame
};

void freeFeed(gpointer p_data)
{
    delete static_cast<MediaFeed*>(p_data);
}

void freeSettings(gpointer p_data, GClosure*)
{
    delete static_cast<MountSettings*>(p_data);
}

// On the media's streaming thread: the next picture, at its time.
void onNeedData(GstElement* p_source, guint, gpointer p_data)
{
    MediaFeed& feed = *static_cast<MediaFeed*>(p_data);
    const auto period = std::chrono::nanoseconds(1000000000LL / feed.settings.format.frameRate);
    const auto now = std::chrono::steady_clock::now();
    if (!feed.started) {
        feed.started = true;
        feed.start = now;
        GstClock* clock = gst_element_get_clock(p_source);
        if (clock) {
            feed.firstTime = gst_clock_get_time(clock) - gst_element_get_base_time(p_source);
            gst_object_unref(clock);
        }
    }
    // Each picture has its place on the frame grid from the first one: the
    // next place when it is not due yet, else the place of now (a picture
    // that takes longer than a frame to make skips the places it missed).
    const auto due = feed.start + period * feed.frame;
    if (now < due) {
        std::this_thread::sleep_until(due);
    } else {
        const uint64_t place = static_cast<uint64_t>((now - feed.start) / period);
        feed.frame = std::max(feed.frame, place);
    }
    Frames& frames = *feed.settings.frames;
    if (!frames.enter()) {
        gst_app_src_end_of_stream(GST_APP_SRC(p_source));
        return;
    }
    const size_t bytes = feed.settings.format.bytes();
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    if (!buffer) {
        frames.leave();
        return;
    }
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
        frames.source.render(feed.settings.channel, feed.settings.format, feed.frame, map.data);
        gst_buffer_unmap(buffer, &map);
    }
    frames.leave();
    // Times from the grid, not from when each picture was made: a player
    // reads the rate from them, whatever the machine's load.
    GST_BUFFER_PTS(buffer) = feed.firstTime + static_cast<GstClockTime>(period.count()) * feed.frame;
    GST_BUFFER_DTS(buffer) = GST_BUFFER_PTS(buffer);
    GST_BUFFER_DURATION(buffer) = static_cast<GstClockTime>(period.count());
    ++feed.frame;
    gst_app_src_push_buffer(GST_APP_SRC(p_source), buffer);  // takes the buffer
}

void onMediaConfigure(GstRTSPMediaFactory*, GstRTSPMedia* p_media, gpointer p_data)
{
    const MountSettings& settings = *static_cast<MountSettings*>(p_data);
    GstElement* element = gst_rtsp_media_get_element(p_media);
    GstElement* source = gst_bin_get_by_name_recurse_up(GST_BIN(element), "src");
    if (source) {
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", "width", G_TYPE_INT,
                                            settings.format.width, "height", G_TYPE_INT, settings.format.height,
                                            "framerate", GST_TYPE_FRACTION, settings.format.frameRate, 1, nullptr);
        g_object_set(source, "caps", caps, nullptr);
        gst_caps_unref(caps);
        MediaFeed* feed = new MediaFeed;
        feed->settings = settings;
        // The feed lives as long as the media, which outlives its source's thread.
        g_object_set_data_full(G_OBJECT(p_media), "sensorctl-feed", feed, freeFeed);
        g_signal_connect(source, "need-data", G_CALLBACK(onNeedData), feed);
        gst_object_unref(source);
    }
    gst_object_unref(element);
}

GstRTSPFilterResult dropClient(GstRTSPServer*, GstRTSPClient*, gpointer)
{
    return GST_RTSP_FILTER_REMOVE;
}

gboolean sweep(gpointer p_pool)
{
    gst_rtsp_session_pool_cleanup(static_cast<GstRTSPSessionPool*>(p_pool));
    return G_SOURCE_CONTINUE;
}

}  // namespace

struct RtspServer::Impl {
    std::shared_ptr<Frames> frames;
    std::mutex mutex;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    GstRTSPMountPoints* mounts = nullptr;
    GstRTSPAuth* auth = nullptr;
    GSource* sweeper = nullptr;
    guint attached = 0;
    std::thread thread;
    bool running = false;

    explicit Impl(FrameSource& p_frames) : frames(std::make_shared<Frames>(p_frames)) {}
};

RtspServer::RtspServer(FrameSource& frames, const std::string& host, int port) : m_impl(new Impl(frames))
{
    gst_init(nullptr, nullptr);
    Impl& impl = *m_impl;
    impl.context = g_main_context_new();
    impl.loop = g_main_loop_new(impl.context, FALSE);
    impl.server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(impl.server, host.c_str());
    gst_rtsp_server_set_service(impl.server, std::to_string(port).c_str());
    impl.mounts = gst_rtsp_server_get_mount_points(impl.server);
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(impl.server);
    gst_rtsp_session_pool_set_max_sessions(pool, kMaxSessions);
    impl.sweeper = g_timeout_source_new_seconds(kSweepSeconds);
    g_source_set_callback(impl.sweeper, sweep, pool, g_object_unref);  // the source holds the pool
    impl.auth = gst_rtsp_auth_new();
    gst_rtsp_auth_set_supported_methods(impl.auth, GST_RTSP_AUTH_DIGEST);
    gst_rtsp_auth_set_realm(impl.auth, "sensorctl");
    gst_rtsp_server_set_auth(impl.server, impl.auth);
}

RtspServer::~RtspServer()
{
    stop();
    Impl& impl = *m_impl;
    g_source_unref(impl.sweeper);
    g_object_unref(impl.auth);
    g_object_unref(impl.mounts);
    g_object_unref(impl.server);
    g_main_loop_unref(impl.loop);
    g_main_context_unref(impl.context);
}

void RtspServer::addUser(const std::string& name, const std::string& password)
{
    GstRTSPToken* token =
        gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole, nullptr);
    gst_rtsp_auth_add_digest(m_impl->auth, name.c_str(), password.c_str(), token);
    gst_rtsp_token_unref(token);
}

void RtspServer::mount(const sensoronvif::OnvifVideoEncoder& encoder, int channel)
{
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(factory, launchOf(encoder).c_str());
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    gst_rtsp_media_factory_set_protocols(factory,
                                         static_cast<GstRTSPLowerTrans>(GST_RTSP_LOWER_TRANS_UDP | GST_RTSP_LOWER_TRANS_TCP));
    gst_rtsp_media_factory_add_role(factory, kRole, GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN, TRUE,
                                    GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
    MountSettings* settings = new MountSettings;
    settings->frames = m_impl->frames;
    settings->format.width = encoder.width;
    settings->format.height = encoder.height;
    settings->format.frameRate = encoder.frameRate > 0 ? encoder.frameRate : 1;
    settings->channel = channel;
    g_signal_connect_data(factory, "media-configure", G_CALLBACK(onMediaConfigure), settings, freeSettings,
                          static_cast<GConnectFlags>(0));
    // The mount points take the factory; one at the same path goes.
    gst_rtsp_mount_points_add_factory(m_impl->mounts, encoder.path.c_str(), factory);
}

bool RtspServer::start(std::string& error)
{
    Impl& impl = *m_impl;
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (impl.running)
        return true;
    GError* problem = nullptr;
    GSource* listening = gst_rtsp_server_create_source(impl.server, nullptr, &problem);
    if (!listening) {
        error = std::string("RTSP: cannot listen: ") + (problem ? problem->message : "unknown error");
        if (problem)
            g_error_free(problem);
        return false;
    }
    impl.attached = g_source_attach(listening, impl.context);
    g_source_unref(listening);
    g_source_attach(impl.sweeper, impl.context);
    impl.running = true;
    impl.thread = std::thread([&impl] {
        g_main_context_push_thread_default(impl.context);
        g_main_loop_run(impl.loop);
        g_main_context_pop_thread_default(impl.context);
    });
    return true;
}

int RtspServer::port() const
{
    return gst_rtsp_server_get_bound_port(m_impl->server);
}

void RtspServer::stop()
{
    Impl& impl = *m_impl;
    std::lock_guard<std::mutex> lock(impl.mutex);
    if (!impl.running) {
        impl.frames->stop();
        return;
    }
    impl.running = false;
    // The sessions end on the loop's thread, which owns the connections.
    GSource* closing = g_idle_source_new();
    g_source_set_callback(
        closing,
        [](gpointer p_impl) -> gboolean {
            Impl& owner = *static_cast<Impl*>(p_impl);
            gst_rtsp_server_client_filter(owner.server, dropClient, nullptr);
            GSource* listening = g_main_context_find_source_by_id(owner.context, owner.attached);
            if (listening)
                g_source_destroy(listening);
            g_source_destroy(owner.sweeper);
            g_main_loop_quit(owner.loop);
            return G_SOURCE_REMOVE;
        },
        &impl, nullptr);
    g_source_attach(closing, impl.context);
    g_source_unref(closing);
    impl.thread.join();
    // No picture is made from here on: the frame source may go.
    impl.frames->stop();
}

}  // namespace sensorctl
