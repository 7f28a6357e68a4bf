#include "sensorcontroller/onvif/OnvifUsers.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

namespace sensoronvif {

namespace {

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool checkUser(const std::string& p_name, const std::string& p_password, std::string& p_error)
{
    if (p_name.empty() || p_name.size() > OnvifUsers::kMaxNameLength) {
        p_error = "a user name has 1 to " + std::to_string(OnvifUsers::kMaxNameLength) + " characters";
        return false;
    }
    for (char c : p_name) {
        if (!isNameChar(c)) {
            p_error = "a user name has only letters, digits, '.', '_' and '-'";
            return false;
        }
    }
    if (p_password.empty() || p_password.size() > OnvifUsers::kMaxPasswordLength) {
        p_error = "a password has 1 to " + std::to_string(OnvifUsers::kMaxPasswordLength) + " characters";
        return false;
    }
    for (char c : p_password) {
        if (c < 0x20 || c > 0x7E) {
            p_error = "a password has only printable ASCII characters";
            return false;
        }
    }
    return true;
}

void wipeString(std::string& p_text)
{
    if (!p_text.empty())
        OPENSSL_cleanse(&p_text[0], p_text.size());
    p_text.clear();
}

// Reads the whole file through one descriptor, after checking that very
// file (not the path, which could change in between) is private.
bool readPrivateFile(const std::string& p_path, std::string& p_content, std::string& p_error)
{
    // Without O_NONBLOCK a FIFO given as the file would hold the start until a writer came.
    int fd = open(p_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        p_error = p_path + ": " + strerror(errno);
        return false;
    }
    struct stat info;
    bool bOk = false;
    if (fstat(fd, &info) != 0) {
        p_error = p_path + ": " + strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        p_error = p_path + ": not a regular file";
    } else if (info.st_uid != geteuid()) {
        // Whoever owns it could give themselves a user of this device.
        p_error = p_path + ": owned by another user (uid " + std::to_string(info.st_uid) + "; this program runs as " +
                  std::to_string(geteuid()) + ")";
    } else if (info.st_mode & (S_IRWXG | S_IRWXO)) {
        p_error = p_path + ": its group or others may access it (it holds passwords: chmod 600)";
    } else if (info.st_size > static_cast<off_t>(OnvifUsers::kMaxFileBytes)) {
        p_error = p_path + ": larger than " + std::to_string(OnvifUsers::kMaxFileBytes) + " bytes";
    } else {
        char buffer[4096];
        bOk = true;
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                p_error = p_path + ": " + strerror(errno);
                bOk = false;
                break;
            }
            if (n == 0)
                break;
            p_content.append(buffer, static_cast<size_t>(n));
            if (p_content.size() > OnvifUsers::kMaxFileBytes) {
                p_error = p_path + ": larger than " + std::to_string(OnvifUsers::kMaxFileBytes) + " bytes";
                bOk = false;
                break;
            }
        }
        OPENSSL_cleanse(buffer, sizeof(buffer));
    }
    close(fd);
    return bOk;
}

}  // namespace

OnvifUsers& OnvifUsers::operator=(const OnvifUsers& other)
{
    if (this != &other) {
        wipe();
        m_users = other.m_users;
    }
    return *this;
}

OnvifUsers::~OnvifUsers()
{
    wipe();
}

void OnvifUsers::wipe()
{
    for (auto& user : m_users)
        wipeString(user.second);
    m_users.clear();
}

bool OnvifUsers::loadFile(const std::string& path, std::string& error)
{
    std::string content;
    if (!readPrivateFile(path, content, error)) {
        wipeString(content);
        return false;
    }
    OnvifUsers loaded;
    bool bOk = true;
    size_t lineNumber = 0;
    for (size_t at = 0; bOk && at < content.size();) {
        size_t end = content.find('\n', at);
        if (end == std::string::npos)
            end = content.size();
        ++lineNumber;
        std::string line = content.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line[line.size() - 1] == '\r')
            line.erase(line.size() - 1);
        if (line.empty() || line[0] == '#') {
            wipeString(line);
            continue;
        }
        size_t colon = line.find(':');
        std::string reason;
        if (colon == std::string::npos) {
            reason = "no ':' between name and password";
            bOk = false;
        } else {
            std::string password = line.substr(colon + 1);
            bOk = loaded.add(line.substr(0, colon), password, reason);
            wipeString(password);
        }
        wipeString(line);
        if (!bOk)
            error = path + ":" + std::to_string(lineNumber) + ": " + reason;
    }
    wipeString(content);
    if (!bOk)
        return false;
    wipe();
    m_users.swap(loaded.m_users);
    return true;
}

bool OnvifUsers::add(const std::string& name, const std::string& password, std::string& error)
{
    if (!checkUser(name, password, error))
        return false;
    if (passwordOf(name)) {
        error = "user '" + name + "' is listed twice";
        return false;
    }
    if (m_users.size() >= kMaxUsers) {
        error = "more than " + std::to_string(kMaxUsers) + " users";
        return false;
    }
    m_users.emplace_back(name, password);
    return true;
}

const std::string* OnvifUsers::passwordOf(const std::string& name) const
{
    for (const auto& user : m_users) {
        if (user.first == name)
            return &user.second;
    }
    return nullptr;
}

std::vector<std::string> OnvifUsers::names() const
{
    std::vector<std::string> out;
    for (const auto& user : m_users)
        out.push_back(user.first);
    return out;
}

}  // namespace sensoronvif
