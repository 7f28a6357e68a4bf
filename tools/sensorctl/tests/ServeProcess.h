#ifndef SENSORCTL_TESTS_SERVEPROCESS_H
#define SENSORCTL_TESTS_SERVEPROCESS_H

// One `sensorctl serve` on a free loopback port for a test, its requests
// through the tests' own small client, and the patience of every wait.

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "HttpClient.h"
#include "ToolRun.h"

namespace sensorctl_test {

using nlohmann::json;

using Clock = std::chrono::steady_clock;
// Generous: a sanitizer build on a loaded machine starts slowly. Waits end
// as soon as what they wait for happens.
const auto kPatience = std::chrono::seconds(30);

struct Answer {
    int status = 0;
    json body;
    std::string text;
};

// One `sensorctl serve` on a free loopback port, stopped with SIGTERM.
class Served {
public:
    explicit Served(const ToolHome& home, std::vector<std::string> args = {"serve", "--listen", "127.0.0.1:0"},
                    const std::string& profile = "box", const std::map<std::string, std::string>& env = {})
        : m_home(home)
    {
        args.insert(args.begin(), {"--profile", profile});
        m_process = home.spawn(args, "serve-" + profile, env);
        const std::string url = "http://127.0.0.1:";
        for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
            std::string out = readFile(m_process.outPath);
            size_t at = out.find(url);
            if (at != std::string::npos && out.find('/', at + url.size()) != std::string::npos) {
                m_port = atoi(out.c_str() + at + url.size());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_port > 0)
            heardSets();  // the start's own
    }
    ~Served()
    {
        if (m_process.pid > 0)
            m_process.stop(SIGTERM);
    }

    int port() const { return m_port; }
    int pid() const { return m_process.pid; }
    int stop(int signal) { return m_process.stop(signal); }
    std::string out() const { return readFile(m_process.outPath); }
    std::string err() const { return readFile(m_process.errPath); }

    Answer request(const std::string& method, const std::string& path, const std::string& body = "",
                   HttpHeaders headers = {}, const std::string& type = "application/json") const
    {
        HttpReply reply = httpRequest(m_port, method, path, body, headers,
                                                      method == "GET" ? std::string() : type);
        Answer answer;
        answer.status = reply.status;
        answer.text = reply.body;
        answer.body = json::parse(reply.body, nullptr, false);
        return answer;
    }
    Answer get(const std::string& path) const { return request("GET", path); }
    Answer put(const std::string& path, const json& body) const { return request("PUT", path, body.dump()); }
    Answer post(const std::string& path, const json& body = json::object()) const
    {
        return request("POST", path, body.dump());
    }

    // The values the processor was sent since the last call, as
    // "cmd=value", with " on N" after those sent on another channel than
    // 1 and " refused" after those it refused.
    std::vector<std::string> heardSets()
    {
        Answer calls = get("/api/calls?since=" + std::to_string(m_heard));
        std::vector<std::string> sets;
        if (calls.status != 200)
            return {"(no answer: " + std::to_string(calls.status) + ")"};
        for (const json& call : calls.body["calls"])
            if (call["kind"] == "set")
                sets.push_back(std::to_string(call["command"].get<int>()) + "=" +
                               (call.contains("value") ? std::to_string(call["value"].get<int>()) : "?") +
                               (call["channel"] == 1 ? "" : " on " + std::to_string(call["channel"].get<int>())) +
                               (call["result"] == 0 ? "" : " refused"));
        m_heard = calls.body["next"].get<size_t>();
        return sets;
    }

private:
    const ToolHome& m_home;
    ToolProcess m_process;
    int m_port = 0;
    size_t m_heard = 0;
};

template <typename Condition>
inline bool eventually(Condition condition)
{
    for (auto end = Clock::now() + kPatience; Clock::now() < end;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A users file for `serve --onvif-users` beside the home's state folder,
// owner-only as serve requires.
inline std::string usersFile(const ToolHome& home, const std::string& text)
{
    std::filesystem::create_directories(home.state(".."));
    const std::string path = home.state("..") + "/onvif-users";
    writeFile(path, text);
    chmod(path.c_str(), 0600);
    return path;
}

}  // namespace sensorctl_test

#endif
