#include "CrashStates.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace sensortest {

namespace {

std::string folderOf(const std::string& path)
{
    const std::string::size_type slash = path.rfind('/');
    return std::string::npos == slash ? "." : (0 == slash ? "/" : path.substr(0, slash));
}

std::string readWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

Tree readTree(const std::string& dir)
{
    Tree files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file())
            files["/" + fs::relative(it->path(), dir).string()] = readWhole(it->path());
    }
    return files;
}

void writeTree(const std::string& dir, const Tree& files, const std::set<std::string>& absent)
{
    for (const auto& file : files) {
        const fs::path target = dir + file.first;
        fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << file.second;
    }
    for (const std::string& path : absent) {
        if (!files.count(path)) {
            std::error_code ec;
            fs::remove(dir + path, ec);
        }
    }
}

CrashStates::CrashStates(const std::string& root, const Tree& before, const std::vector<powercut::FileOp>& ops)
    : m_root(root), m_before(before)
{
    for (const auto& file : before) {
        m_initialNames[file.first] = static_cast<int>(m_initialContents.size());
        m_initialContents.push_back(file.second);
    }
    replay(ops);
}

// Follows the operations through the cache: which file each name holds,
// what each file holds, and the operations as the device model sees them.
void CrashStates::replay(const std::vector<powercut::FileOp>& ops)
{
    std::map<std::string, int> names = m_initialNames;
    std::vector<std::string> contents = m_initialContents;
    auto camera = [&](const std::string& path, std::string& out) {
        if (path.compare(0, m_root.size(), m_root) != 0 || path.size() <= m_root.size() || path[m_root.size()] != '/')
            return false;
        out = path.substr(m_root.size());
        return true;
    };
    auto add = [&](Micro micro) {
        m_micro.push_back(std::move(micro));
    };
    for (const powercut::FileOp& op : ops) {
        std::string path;
        if (!camera(op.path, path))
            continue;
        switch (op.kind) {
        case powercut::FileOp::Open: {
            m_paths.insert(path);
            if (!names.count(path)) {
                names[path] = static_cast<int>(contents.size());
                contents.emplace_back();
                add({Micro::Create, names[path], path, "", 0, "", {"n" + path}, "create " + path});
            }
            if (op.truncate) {
                const int inode = names[path];
                contents[static_cast<size_t>(inode)].clear();
                add({Micro::Truncate, inode, path, "", 0, "", {"i" + std::to_string(inode)}, "truncate " + path});
            }
            break;
        }
        case powercut::FileOp::Write: {
            if (!names.count(path))
                break;
            const int inode = names[path];
            std::string& content = contents[static_cast<size_t>(inode)];
            if (content.size() < op.offset + op.data.size())
                content.resize(op.offset + op.data.size());
            content.replace(op.offset, op.data.size(), op.data);
            add({Micro::Write, inode, path, "", op.offset, op.data, {"i" + std::to_string(inode)},
                 "write " + path + " " + std::to_string(op.data.size()) + " bytes at " + std::to_string(op.offset)});
            break;
        }
        case powercut::FileOp::Fsync:
            if (names.count(path))
                add({Micro::Fsync, names[path], path, "", 0, "", {}, "fsync " + path});
            break;
        case powercut::FileOp::Rename: {
            std::string to;
            if (!camera(op.to, to) || !names.count(path))
                break;
            m_paths.insert(path);
            m_paths.insert(to);
            const int inode = names[path];
            m_whole[to].insert(contents[static_cast<size_t>(inode)]);
            names[to] = inode;
            names.erase(path);
            add({Micro::Rename, inode, path, to, 0, "", {"n" + path, "n" + to}, "rename " + path + " -> " + to});
            break;
        }
        case powercut::FileOp::Unlink:
            m_paths.insert(path);
            names.erase(path);
            add({Micro::Unlink, -1, path, "", 0, "", {"n" + path}, "unlink " + path});
            break;
        case powercut::FileOp::SyncFolder:
            add({Micro::SyncFolder, -1, path, "", 0, "", {}, "sync folder " + path});
            break;
        }
    }
    m_nInodes = contents.size();
    for (const std::string& path : m_paths) {
        if (names.count(path))
            m_after[path] = contents[static_cast<size_t>(names[path])];
    }
}

// The device after a cut just before operation crashAt, with the unsynced
// operations before it kept (1), torn (2) or lost (0) as `choice` says.
Tree CrashStates::build(size_t crashAt, const std::vector<int>& choice) const
{
    std::map<std::string, int> names = m_initialNames;
    std::vector<std::string> contents = m_initialContents;
    contents.resize(m_nInodes);
    for (size_t j = 0; j < crashAt; ++j) {
        const Micro& micro = m_micro[j];
        if (0 == choice[j])
            continue;
        switch (micro.kind) {
        case Micro::Create:
            names[micro.name] = micro.inode;
            break;
        case Micro::Truncate:
            contents[static_cast<size_t>(micro.inode)].clear();
            break;
        case Micro::Write: {
            const std::string data = 2 == choice[j] ? micro.data.substr(0, micro.data.size() / 2) : micro.data;
            std::string& content = contents[static_cast<size_t>(micro.inode)];
            if (content.size() < micro.offset + data.size())
                content.resize(micro.offset + data.size());
            content.replace(micro.offset, data.size(), data);
            break;
        }
        case Micro::Rename: {
            const auto from = names.find(micro.name);
            if (from == names.end())
                break;
            const int inode = from->second;
            names.erase(from);
            names[micro.to] = inode;
            break;
        }
        case Micro::Unlink:
            names.erase(micro.name);
            break;
        case Micro::Fsync:
        case Micro::SyncFolder:
            break;
        }
    }
    Tree files;
    for (const std::string& path : m_paths) {
        const auto it = names.find(path);
        if (it != names.end())
            files[path] = contents[static_cast<size_t>(it->second)];
    }
    return files;
}

std::vector<CrashState> CrashStates::states(size_t limit)
{
    std::vector<CrashState> found;
    std::set<Tree> seen;
    m_nPoints = 0;
    m_nBuilt = 0;
    const size_t n = m_micro.size();
    std::vector<bool> synced(n, false);
    for (size_t at = 0; at <= n; ++at) {
        const bool barrier = at < n && isBarrier(m_micro[at]);
        if (at < n && !barrier)
            continue;
        ++m_nPoints;
        std::vector<size_t> unsynced;
        std::vector<int> choice(n, 0);
        for (size_t j = 0; j < at; ++j) {
            if (isBarrier(m_micro[j]))
                continue;
            if (synced[j])
                choice[j] = 1;
            else
                unsynced.push_back(j);
        }
        size_t count = 0;
        std::set<std::string> blocked;
        std::function<bool(size_t)> walk = [&](size_t k) -> bool {
            if (k == unsynced.size()) {
                if (++count > limit) {
                    m_error = "more than " + std::to_string(limit) + " states at the crash point before " +
                              (at < n ? m_micro[at].text : std::string("the end"));
                    return false;
                }
                ++m_nBuilt;
                Tree files = build(at, choice);
                if (seen.insert(files).second) {
                    std::string how = "cut before " + (at < n ? m_micro[at].text : std::string("the end"));
                    for (size_t u : unsynced) {
                        if (1 != choice[u])
                            how += std::string(choice[u] ? "; torn: " : "; lost: ") + m_micro[u].text;
                    }
                    found.push_back({std::move(files), how});
                }
                return true;
            }
            const size_t j = unsynced[k];
            const Micro& micro = m_micro[j];
            bool free = true;
            for (const std::string& object : micro.objects)
                free = free && !blocked.count(object);
            std::vector<std::string> newlyBlocked;
            for (const std::string& object : micro.objects) {
                if (blocked.insert(object).second)
                    newlyBlocked.push_back(object);
            }
            // Lost: what follows on its objects is lost too.
            choice[j] = 0;
            if (!walk(k + 1))
                return false;
            if (free && Micro::Write == micro.kind && micro.data.size() > 1) {
                // Torn: the end of the file's persisted operations.
                choice[j] = 2;
                if (!walk(k + 1))
                    return false;
            }
            for (const std::string& object : newlyBlocked)
                blocked.erase(object);
            if (free) {
                choice[j] = 1;
                if (!walk(k + 1))
                    return false;
            }
            choice[j] = 0;
            return true;
        };
        if (!walk(0))
            return {};
        if (barrier) {
            const Micro& sync = m_micro[at];
            for (size_t j = 0; j < at; ++j) {
                const Micro& micro = m_micro[j];
                if (Micro::Fsync == sync.kind) {
                    for (const std::string& object : micro.objects)
                        synced[j] = synced[j] || object == "i" + std::to_string(sync.inode);
                } else {
                    for (const std::string& object : micro.objects)
                        synced[j] = synced[j] || (object[0] == 'n' && folderOf(object.substr(1)) == sync.name);
                }
            }
        }
    }
    return found;
}

size_t CrashStates::crashPoints() const
{
    return m_nPoints;
}

std::set<std::string> CrashStates::wholeContents(const std::string& path) const
{
    std::set<std::string> whole;
    const auto before = m_before.find(path);
    if (before != m_before.end())
        whole.insert(before->second);
    const auto replaced = m_whole.find(path);
    if (replaced != m_whole.end())
        whole.insert(replaced->second.begin(), replaced->second.end());
    return whole;
}

std::set<std::string> CrashStates::writtenContents(const std::string& path) const
{
    const auto replaced = m_whole.find(path);
    return replaced != m_whole.end() ? replaced->second : std::set<std::string>();
}

std::vector<std::string> CrashStates::faultsAsFound(const CrashState& state,
                                                    const std::vector<std::string>& parameterFiles,
                                                    const std::vector<std::string>& otherFiles,
                                                    const std::string& stampFile, const std::string& stampNow) const
{
    std::vector<std::string> faults;
    std::vector<std::string> watched = parameterFiles;
    watched.insert(watched.end(), otherFiles.begin(), otherFiles.end());
    watched.push_back(stampFile);
    auto found = [&](const std::string& path, std::string& content) {
        const auto it = state.files.find(path);
        if (it != state.files.end()) {
            content = it->second;
            return true;
        }
        // A path the sequence never touched is as it was.
        const auto before = m_before.find(path);
        if (m_paths.count(path) || before == m_before.end())
            return false;
        content = before->second;
        return true;
    };
    for (const std::string& path : watched) {
        std::string content;
        if (found(path, content) && !wholeContents(path).count(content))
            faults.push_back(path + " holds " + std::to_string(content.size()) + " bytes that no replacement wrote");
    }
    std::string stamp;
    const auto stampBefore = m_before.find(stampFile);
    const bool vouchedBefore = stampBefore != m_before.end() && stampBefore->second == stampNow;
    if (!found(stampFile, stamp) || stamp != stampNow)
        return faults;
    for (const std::string& path : parameterFiles) {
        std::string content;
        if (!found(path, content))
            continue;
        const auto before = m_before.find(path);
        const bool asBefore = before != m_before.end() && before->second == content;
        if (!(asBefore && vouchedBefore) && !writtenContents(path).count(content))
            faults.push_back("the stamp of this version vouches for " + path + " of an older one");
    }
    return faults;
}

std::vector<std::string> CrashStates::lines() const
{
    std::vector<std::string> out;
    for (const Micro& micro : m_micro)
        out.push_back(micro.text);
    return out;
}

}  // namespace sensortest
