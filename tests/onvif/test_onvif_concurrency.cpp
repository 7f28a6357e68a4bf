// A web server calls the device from several threads at once: a token is
// still accepted once, and writes and reads of one channel do not mix.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OnvifTestClient.h"

using namespace onviftest;
using namespace sensortest;

namespace {

class OnvifConcurrency : public OnvifTest {};

TEST_F(OnvifConcurrency, AReplayedTokenIsAcceptedOnceWhateverTheRace)
{
    const std::string body = envelopeWith(securityHeader(Token()), imagingOperation("GetStatus"));
    std::atomic<int> accepted(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            OnvifTestClient client(*m_device);
            if (client.post(kImagingPath, body).ok())
                ++accepted;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(1, accepted.load());
}

TEST_F(OnvifConcurrency, WritesAndReadsOfOneChannelEachSeeAWholeRequest)
{
    std::atomic<int> failures(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            OnvifTestClient client(*m_device);
            for (int n = 0; n < 20; ++n) {
                // Brightness and contrast are written together, always equal.
                const std::string value = std::to_string(10 + (i * 20 + n) % 80);
                Reply reply = i % 2 ? client.call(kImagingPath, imagingOperation("GetImagingSettings"))
                                    : client.call(kImagingPath, setSettings("<tt:Brightness>" + value +
                                                                            "</tt:Brightness><tt:Contrast>" + value +
                                                                            "</tt:Contrast>"));
                if (!reply.ok())
                    ++failures;
                else if (i % 2 && reply.text("GetImagingSettingsResponse/ImagingSettings/Brightness") !=
                                      reply.text("GetImagingSettingsResponse/ImagingSettings/Contrast"))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    s32 brightness = -1, contrast = -2;
    ASSERT_TRUE(m_h->stored(KEY_BRIGHTNESS, brightness));
    ASSERT_TRUE(m_h->stored(KEY_CONTRAST, contrast));
    EXPECT_EQ(brightness, contrast);
    EXPECT_EQ(brightness, valueOf(m_h->fileRecords(m_h->schemeFile(0)), KEY_BRIGHTNESS));
}

// A host's gate: its own lock, one operation at a time, as serve's.
class LockGate : public sensoronvif::OnvifChannelGate {
public:
    bool runOn(int, bool, const std::function<sensoronvif::OnvifResponse()>& operation,
               sensoronvif::OnvifResponse& reply) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        reply = operation();
        return true;
    }

private:
    std::mutex m_mutex;
};

// Through a host's gate, the token checked before it and the answer written
// after it, while the fitted styles are read again on another thread: every
// answer is whole, and each nonce is still taken once.
TEST_F(OnvifConcurrency, AnswersWrittenOutsideTheGateStayWholeWhileTheStylesAreReadAgain)
{
    LockGate gate;
    std::atomic<bool> done(false);
    // Bounded, and with room between refreshes: a refresh without pause
    // takes the styles' lock from the readers for minutes under ThreadSanitizer.
    std::thread refresher([&] {
        for (int n = 0; n < 2000 && !done; ++n) {
            m_device->refreshStyles();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::atomic<int> failures(0), replays(0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 20; ++n) {
                Token token;
                token.nonce = "reader " + std::to_string(i) + " n " + std::to_string(n);
                const std::string body = envelopeWith(securityHeader(token), imagingOperation("GetImagingSettings"));
                sensoronvif::OnvifResponse first = m_device->handle({kImagingPath, body, kNow, "127.0.0.1"}, gate);
                sensoronvif::OnvifResponse again = m_device->handle({kImagingPath, body, kNow, "127.0.0.1"}, gate);
                if (first.status != 200 || first.body.find("<tt:Brightness>") == std::string::npos)
                    ++failures;
                if (again.status == 200)
                    ++replays;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    done = true;
    refresher.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, replays.load());
}

// Encoder changes, profile reads, discovery answers and a mode switch from
// several threads: each profile read sees one whole configuration (width
// and height of the same size), and the host hears every change.
TEST_F(OnvifConcurrency, EncoderChangesAndDiscoveryAnswersDoNotMix)
{
    std::atomic<int> heard(0), failures(0);
    m_device->onEncoderChange([&](const sensoronvif::OnvifVideoEncoder&) { ++heard; });
    const std::vector<sensoronvif::OnvifVideoEncoder> encoders = m_device->videoEncoders();
    ASSERT_FALSE(encoders.empty());
    const int fullWidth = encoders[0].width, fullHeight = encoders[0].height;
    const std::string probe =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
        "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><s:Header>"
        "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
        "<a:MessageID>urn:uuid:0a6dc791-2be6-4991-9af1-454778a1917a</a:MessageID><a:Pad>" + std::string(600, 'p') +
        "</a:Pad></s:Header><s:Body><d:Probe/></s:Body></s:Envelope>";
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            OnvifTestClient client(*m_device);
            for (int n = 0; n < 20; ++n) {
                if (i == 0) {
                    const bool half = n % 2;
                    const std::string size = "<tt:Width>" + std::to_string(half ? fullWidth / 2 : fullWidth) +
                                             "</tt:Width><tt:Height>" + std::to_string(half ? fullHeight / 2 : fullHeight) +
                                             "</tt:Height>";
                    Reply reply = client.call(kMediaPath, "<trt:SetVideoEncoderConfiguration><trt:Configuration token=\"" +
                                                              encoders[0].token + "\"><tt:Resolution>" + size +
                                                              "</tt:Resolution></trt:Configuration>"
                                                              "</trt:SetVideoEncoderConfiguration>");
                    if (!reply.ok())
                        ++failures;
                } else if (i == 1) {
                    Reply reply = client.call(kMediaPath, "<trt:GetProfiles/>");
                    const std::string width = reply.text("GetProfilesResponse/Profiles/VideoEncoderConfiguration/Resolution/Width");
                    const std::string height = reply.text("GetProfilesResponse/Profiles/VideoEncoderConfiguration/Resolution/Height");
                    const bool whole = (width == std::to_string(fullWidth) && height == std::to_string(fullHeight)) ||
                                       (width == std::to_string(fullWidth / 2) && height == std::to_string(fullHeight / 2));
                    if (!whole)
                        ++failures;
                } else if (i == 2) {
                    m_device->discoveryReply(probe, "http://192.0.2.7/onvif/device_service");
                } else {
                    Reply reply = client.call(kDevicePath, std::string("<tds:SetDiscoveryMode><tds:DiscoveryMode>") +
                                                               (n % 2 ? "Discoverable" : "NonDiscoverable") +
                                                               "</tds:DiscoveryMode></tds:SetDiscoveryMode>");
                    if (!reply.ok())
                        ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(20, heard.load());
}

}  // namespace
