// A web server calls the device from several threads at once: a token is
// still accepted once, and writes and reads of one channel do not mix.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
