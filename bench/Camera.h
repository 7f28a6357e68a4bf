#ifndef SENSOR_BENCH_CAMERA_H
#define SENSOR_BENCH_CAMERA_H

// A controller driven as the camera application drives it, in a temporary
// device tree of its own (SENSOR_ROOT), against the simulated processor.

#include <memory>
#include <string>

#include "sensorcontroller/ISensorController.h"

namespace bench {

// What the debug sign file says while an operation runs.
enum class Sign { Absent, Level1, Level7 };
const char* signName(Sign sign);

struct CameraSetup {
    std::string machine = "box";  // a machine of data/sample-tree/machines
    int channel = 1;
    int schemes = 0;      // user schemes; 0 keeps the sample module's count
    int styleCopies = 1;  // the style's tabs repeated this many times
    bool start = true;    // init at construction
    std::string tag;      // tells apart cameras of the same setup

    std::string name() const;  // "box ch1, 4 schemes, style 1x"
};

// A fresh root below $TMPDIR holding the sample tree, removed at the end.
class Root {
public:
    Root();
    ~Root();
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    const std::string& dir() const { return m_dir; }
    std::string path(const std::string& cameraPath) const { return m_dir + cameraPath; }
    // Points SENSOR_ROOT here: the environment holds one root at a time.
    void select() const;
    void setSign(Sign sign) const;

private:
    std::string m_dir;
};

class Camera {
public:
    explicit Camera(const CameraSetup& setup);
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    const CameraSetup& setup() const { return m_setup; }
    const Root& root() const { return m_root; }
    ISensorController& controller() { return *m_pController; }
    const ModuleConfigure& module() const { return m_module; }
    // Makes this camera's root the current one and writes its sign file.
    void select(Sign sign) const;

    void init();
    void uinit();
    // The machine's parameter-file folder emptied and the stamp removed, as
    // on a camera's first start.
    void forgetFiles() const;
    // The camera path of a user scheme's parameter file.
    std::string schemeFile(int scheme) const;

private:
    CameraSetup m_setup;
    Root m_root;
    ModuleConfigure m_module;
    VideoStreamModule m_video;
    std::unique_ptr<ISensorController> m_pController;
    bool m_bStarted = false;
};

// The text of a whole file; empty when it cannot be read.
std::string readText(const std::string& realPath);
void writeText(const std::string& realPath, const std::string& text);

}  // namespace bench

#endif
