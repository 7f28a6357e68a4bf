#include "ToolRun.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace sensorctl_test {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

ToolHome::ToolHome()
{
    fs::create_directories(m_root.dir() + "/home");
    fs::create_directories(m_root.dir() + "/xdg");
}

std::string ToolHome::state(const std::string& profile) const
{
    return m_root.dir() + "/xdg/sensorctl/" + profile;
}

std::string ToolHome::file(const std::string& relative, const std::string& profile) const
{
    return state(profile) + "/" + relative;
}

std::map<std::string, std::string> ToolHome::savedFiles(const std::string& profile) const
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(state(profile), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string relative = fs::relative(it->path(), state(profile)).string();
        if (it->is_regular_file() && relative.compare(0, 10, "sensorctl/") != 0 && relative != "tmp/merge_style.xml" &&
            relative != "mnt/mtd/log/SensorError.log")
            files[relative] = readFile(it->path().string());
    }
    return files;
}

void ToolHome::exec(const std::vector<std::string>& args, const std::string& base,
                    const std::map<std::string, std::string>& env, bool unprivileged) const
{
    int in = open((base + ".in").c_str(), O_RDONLY);
    int out = open((base + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    const gid_t kNobody = 65534;
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(126);
    setenv("HOME", (m_root.dir() + "/home").c_str(), 1);
    setenv("XDG_STATE_HOME", (m_root.dir() + "/xdg").c_str(), 1);
    unsetenv("NO_COLOR");
    unsetenv("SENSOR_CLOCK");
    // init's first scheme pass sleeps a second on the caller's thread;
    // the tests need not wait it out (the worker's own passes still do).
    setenv("SENSOR_HOST_WAIT_US", "0", 1);
    for (const auto& [name, value] : env)
        setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(SENSORCTL_PROGRAM)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(SENSORCTL_PROGRAM, argv.data());
    _exit(127);
}

namespace {

int exitStatus(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ToolResult ToolHome::run(const std::vector<std::string>& args, const std::string& input,
                  const std::map<std::string, std::string>& env) const
{
    std::string base = m_root.dir() + "/run";
    writeFile(base + ".in", input);
    pid_t pid = fork();
    if (pid == 0)
        exec(args, base, env);
    int status = 0;
    waitpid(pid, &status, 0);
    ToolResult run;
    run.status = exitStatus(status);
    run.out = readFile(base + ".out");
    run.err = readFile(base + ".err");
    return run;
}

ToolResult ToolHome::runUnprivileged(const std::vector<std::string>& args) const
{
    std::string base = m_root.dir() + "/run";
    writeFile(base + ".in", "");
    if (geteuid() == 0) {
        std::error_code ec;
        fs::permissions(m_root.dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec, ec);
    }
    pid_t pid = fork();
    if (pid == 0)
        exec(args, base, {}, true);
    int status = 0;
    waitpid(pid, &status, 0);
    ToolResult run;
    run.status = exitStatus(status);
    run.out = readFile(base + ".out");
    run.err = readFile(base + ".err");
    return run;
}

ToolProcess ToolHome::spawn(const std::vector<std::string>& args, const std::string& name,
                            const std::map<std::string, std::string>& env) const
{
    std::string base = m_root.dir() + "/" + name;
    writeFile(base + ".in", "");
    ToolProcess process;
    process.outPath = base + ".out";
    process.errPath = base + ".err";
    // A process spawned again under the same name is not read from its last run's files.
    writeFile(process.outPath, "");
    writeFile(process.errPath, "");
    process.pid = fork();
    if (process.pid == 0)
        exec(args, base, env);
    return process;
}

int ToolProcess::stop(int signal)
{
    if (pid <= 0)
        return -1;
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return exitStatus(status);
}

}  // namespace sensorctl_test
