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

// A run of the tool that goes on while the test talks to it (serve).
struct ToolProcess {
    int pid = -1;
    std::string outPath, errPath;  // its standard output and error, as files
    // Sends the signal and waits for the end; the exit status (128 + signal
    // when a signal ended it).
    int stop(int signal);
};

// A fresh home for the tool below the test's temporary folder: its state
// folders ($XDG_STATE_HOME) and $HOME never reach the user's own.
class ToolHome {
public:
    ToolHome();
    // sensorctl with these arguments (and the text on its standard input).
    ToolResult run(const std::vector<std::string>& args, const std::string& input = "",
            const std::map<std::string, std::string>& env = {}) const;
    // sensorctl run as nobody when the test runs as root (so that a folder
    // of the test's cannot be written by it; the home is made readable to
    // all first), as the test's own user otherwise.
    ToolResult runUnprivileged(const std::vector<std::string>& args) const;
    // sensorctl started with these arguments; it runs until stopped.
    ToolProcess spawn(const std::vector<std::string>& args, const std::string& name = "spawn",
                      const std::map<std::string, std::string>& env = {}) const;
    // The test's own folder, which the home lies in.
    const std::string& dir() const { return m_root.dir(); }
    // The state folder of a profile, and a file below it.
    std::string state(const std::string& profile = "box") const;
    std::string file(const std::string& relative, const std::string& profile = "box") const;
    // Every file of the device tree (not the tool's own) with its bytes.
    std::map<std::string, std::string> savedFiles(const std::string& profile = "box") const;

private:
    // In the child: the tool's environment and files, then the program.
    [[noreturn]] void exec(const std::vector<std::string>& args, const std::string& base,
                           const std::map<std::string, std::string>& env, bool unprivileged = false) const;

    sensortest::TestRoot m_root;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace sensorctl_test

#endif
