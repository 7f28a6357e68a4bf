#ifndef SENSORCTL_TESTS_TOOLRUN_H
#define SENSORCTL_TESTS_TOOLRUN_H

#include <map>
#include <string>
#include <vector>

#include "TestRoot.h"

namespace sensorctl_test {

struct ToolResult {
    int status = -1;
    std::string out, err;
};

// A fresh home for the tool below the test's temporary folder: its state
// folders ($XDG_STATE_HOME) and $HOME never reach the user's own.
class ToolHome {
public:
    ToolHome();
    // sensorctl with these arguments (and the text on its standard input).
    ToolResult run(const std::vector<std::string>& args, const std::string& input = "",
            const std::map<std::string, std::string>& env = {}) const;
    // The state folder of a profile, and a file below it.
    std::string state(const std::string& profile = "box") const;
    std::string file(const std::string& relative, const std::string& profile = "box") const;
    // Every file of the device tree (not the tool's own) with its bytes.
    std::map<std::string, std::string> savedFiles(const std::string& profile = "box") const;

private:
    sensortest::TestRoot m_root;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace sensorctl_test

#endif
