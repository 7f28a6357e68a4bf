// JPEG through libjpeg-turbo's TurboJPEG API.

#include <turbojpeg.h>

#include "sensorcontroller/sim/Picture.h"

namespace sensorpicture {

// Returns true with out replaced by the JPEG bytes; on failure out is left as it was and error
// says why.
bool encodeJpeg(const Frame& frame, int quality, std::vector<uint8_t>& out, std::string& error)
{
    // The encoder gets only a pointer and dimensions, so a short buffer would be read past its
    // end; 640 x 480 needs exactly 921600 bytes.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * 3) {
        error = "no frame to encode";
        return false;
    }
    tjhandle handle = tjInitCompress();
    if (!handle) {
        error = "the JPEG encoder did not start";
        return false;
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(handle, frame.rgb.data(), frame.width, 0, frame.height, TJPF_RGB, &buffer, &size, TJSAMP_420,
                         quality, TJFLAG_FASTDCT);
    if (0 != rc) {
        // Read the message before tjDestroy, because it belongs to the handle.
        error = tjGetErrorStr2(handle);
    } else {
        out.assign(buffer, buffer + size);
    }
    tjFree(buffer);
    tjDestroy(handle);
    return 0 == rc;
}

}  // namespace sensorpicture
