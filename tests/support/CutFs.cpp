#include "CutFs.h"

#if defined(SENSOR_TEST_FUSE)

#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <string.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <map>
#include <mutex>
#include <thread>

namespace sensortest {

namespace {

struct Node {
    bool dir = false;
    std::string data, synced;  // a file's, as the cache and the device hold it
    std::map<std::string, std::shared_ptr<Node>> names, syncedNames;  // a folder's
};

using NodePtr = std::shared_ptr<Node>;

}  // namespace

struct CutFs::State {
    std::mutex mutex;
    NodePtr root = std::make_shared<Node>();
    int cutAt = -1;
    int points = 0;
    bool off = false;
    std::string why;
    std::string dir;
    struct fuse* fuse = nullptr;
    bool mounted = false;
    std::thread loop;
    std::atomic<bool> loopEnded{false};

    // The node of a path as the cache holds it; null when there is none.
    NodePtr find(const std::string& path) const
    {
        NodePtr node = root;
        size_t at = 1;
        while (node && at < path.size()) {
            const size_t slash = path.find('/', at);
            const std::string name = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
            at = slash == std::string::npos ? path.size() : slash + 1;
            if (name.empty())
                continue;
            const auto it = node->names.find(name);
            node = it == node->names.end() ? nullptr : it->second;
        }
        return node;
    }
    // The folder of a path and the last name in it.
    NodePtr parent(const std::string& path, std::string& name) const
    {
        const size_t slash = path.rfind('/');
        name = path.substr(slash + 1);
        NodePtr folder = find(slash == 0 ? "/" : path.substr(0, slash));
        return folder && folder->dir ? folder : nullptr;
    }
    // A persistence point: false when the power goes at it.
    bool point()
    {
        if (points++ == cutAt)
            off = true;
        return !off;
    }
    void lose(const NodePtr& node)
    {
        if (!node->dir) {
            node->data = node->synced;
            return;
        }
        node->names = node->syncedNames;
        for (auto& entry : node->names)
            lose(entry.second);
    }
};

namespace {

CutFs::State& state()
{
    return *static_cast<CutFs::State*>(fuse_get_context()->private_data);
}

using Lock = std::lock_guard<std::mutex>;

#define CUTFS_ON(s)          \
    Lock lock((s).mutex);    \
    if ((s).off)             \
        return -EIO;

// Sent to the loop's thread to interrupt its read of the device.
const int kWakeSignal = SIGUSR2;

void ignoreWake(int) {}

// Installed without SA_RESTART, so that the read returns EINTR; left alone
// when someone else handles the signal.
void wakeSignalInterrupts()
{
    struct sigaction was;
    if (sigaction(kWakeSignal, nullptr, &was) != 0 || was.sa_handler != SIG_DFL)
        return;
    struct sigaction wake;
    memset(&wake, 0, sizeof(wake));
    wake.sa_handler = ignoreWake;
    sigemptyset(&wake.sa_mask);
    sigaction(kWakeSignal, &wake, nullptr);
}

void* fsInit(struct fuse_conn_info*, struct fuse_config* cfg)
{
    // Nothing cached in the kernel: after a cut every name and size is asked again.
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->direct_io = 1;
    cfg->hard_remove = 1;
    return fuse_get_context()->private_data;
}

int fsGetattr(const char* path, struct stat* st, struct fuse_file_info*)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    const NodePtr node = s.find(path);
    if (!node)
        return -ENOENT;
    memset(st, 0, sizeof(*st));
    st->st_mode = node->dir ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    st->st_nlink = node->dir ? 2 : 1;
    st->st_size = static_cast<off_t>(node->data.size());
    return 0;
}

int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
              enum fuse_readdir_flags)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    const NodePtr node = s.find(path);
    if (!node || !node->dir)
        return -ENOTDIR;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto& entry : node->names)
        fill(buf, entry.first.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int fsMkdir(const char* path, mode_t)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    std::string name;
    const NodePtr folder = s.parent(path, name);
    if (!folder)
        return -ENOENT;
    if (folder->names.count(name))
        return -EEXIST;
    NodePtr made = std::make_shared<Node>();
    made->dir = true;
    folder->names[name] = made;
    folder->syncedNames[name] = made;  // folders are on the device at once
    return 0;
}

int fsRemove(const char* path, bool dir)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    std::string name;
    const NodePtr folder = s.parent(path, name);
    if (!folder || !folder->names.count(name))
        return -ENOENT;
    const auto it = folder->names.find(name);
    if (it->second->dir != dir)
        return dir ? -ENOTDIR : -EISDIR;
    if (dir && !it->second->names.empty())
        return -ENOTEMPTY;
    folder->names.erase(it);
    if (dir)
        folder->syncedNames.erase(name);
    return 0;
}

int fsUnlink(const char* path)
{
    return fsRemove(path, false);
}

int fsRmdir(const char* path)
{
    return fsRemove(path, true);
}

int fsCreate(const char* path, mode_t, struct fuse_file_info* fi)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    std::string name;
    const NodePtr folder = s.parent(path, name);
    if (!folder)
        return -ENOENT;
    NodePtr& node = folder->names[name];
    if (!node)
        node = std::make_shared<Node>();
    else if (fi->flags & O_TRUNC)
        node->data.clear();
    fi->direct_io = 1;
    return 0;
}

int fsOpen(const char* path, struct fuse_file_info* fi)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    const NodePtr node = s.find(path);
    if (!node)
        return -ENOENT;
    if (fi->flags & O_TRUNC)
        node->data.clear();
    fi->direct_io = 1;
    return 0;
}

int fsRead(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info*)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    const NodePtr node = s.find(path);
    if (!node || node->dir)
        return -ENOENT;
    const size_t at = static_cast<size_t>(offset);
    if (at >= node->data.size())
        return 0;
    const size_t n = std::min(size, node->data.size() - at);
    memcpy(buf, node->data.data() + at, n);
    return static_cast<int>(n);
}

int fsWrite(const char* path, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    const NodePtr node = s.find(path);
    if (!node || node->dir)
        return -ENOENT;
    const size_t at = (fi->flags & O_APPEND) ? node->data.size() : static_cast<size_t>(offset);
    if (node->data.size() < at + size)
        node->data.resize(at + size);
    node->data.replace(at, size, buf, size);
    return static_cast<int>(size);
}

int fsTruncate(const char* path, off_t size, struct fuse_file_info*)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    const NodePtr node = s.find(path);
    if (!node || node->dir)
        return -ENOENT;
    node->data.resize(static_cast<size_t>(size));
    return 0;
}

int fsFsync(const char* path, int, struct fuse_file_info*)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    if (!s.point())
        return -EIO;
    const NodePtr node = s.find(path);
    if (node && !node->dir)
        node->synced = node->data;
    return 0;
}

int fsFsyncdir(const char* path, int, struct fuse_file_info*)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    if (!s.point())
        return -EIO;
    const NodePtr node = s.find(path);
    if (node && node->dir)
        node->syncedNames = node->names;
    return 0;
}

int fsRename(const char* from, const char* to, unsigned int flags)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    if (flags != 0)
        return -EINVAL;
    std::string fromName, toName;
    const NodePtr fromFolder = s.parent(from, fromName);
    const NodePtr toFolder = s.parent(to, toName);
    if (!fromFolder || !toFolder || !fromFolder->names.count(fromName))
        return -ENOENT;
    NodePtr node = fromFolder->names[fromName];
    fromFolder->names.erase(fromName);
    toFolder->names[toName] = node;
    return 0;
}

int fsNothing(const char*, struct fuse_file_info*)
{
    return 0;
}

int fsUtimens(const char* path, const struct timespec*, struct fuse_file_info*)
{
    CutFs::State& s = state();
    CUTFS_ON(s);
    return s.find(path) ? 0 : -ENOENT;
}

int fsChmod(const char* path, mode_t, struct fuse_file_info*)
{
    return fsUtimens(path, nullptr, nullptr);
}

int fsStatfs(const char*, struct statvfs* st)
{
    memset(st, 0, sizeof(*st));
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = st->f_bfree = st->f_bavail = 1 << 16;
    st->f_files = st->f_ffree = 1 << 16;
    st->f_namemax = 255;
    return 0;
}

struct fuse_operations makeOperations()
{
    struct fuse_operations ops;
    memset(&ops, 0, sizeof(ops));
    ops.init = fsInit;
    ops.getattr = fsGetattr;
    ops.readdir = fsReaddir;
    ops.mkdir = fsMkdir;
    ops.unlink = fsUnlink;
    ops.rmdir = fsRmdir;
    ops.create = fsCreate;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.write = fsWrite;
    ops.truncate = fsTruncate;
    ops.fsync = fsFsync;
    ops.fsyncdir = fsFsyncdir;
    ops.rename = fsRename;
    ops.flush = fsNothing;
    ops.release = fsNothing;
    ops.opendir = fsNothing;
    ops.releasedir = fsNothing;
    ops.utimens = fsUtimens;
    ops.chmod = fsChmod;
    ops.statfs = fsStatfs;
    return ops;
}

// Adds a folder (content null) or a file, and the folders above it.
void addNode(CutFs::State& s, const std::string& path, const std::string* content)
{
    NodePtr folder = s.root;
    size_t at = 1;
    for (;;) {
        const size_t slash = path.find('/', at);
        if (slash == std::string::npos)
            break;
        const std::string name = path.substr(at, slash - at);
        at = slash + 1;
        NodePtr& next = folder->names[name];
        if (!next) {
            next = std::make_shared<Node>();
            next->dir = true;
            folder->syncedNames[name] = next;
        }
        folder = next;
    }
    NodePtr& node = folder->names[path.substr(at)];
    if (!node)
        node = std::make_shared<Node>();
    node->dir = !content;
    if (content)
        node->data = node->synced = *content;
    folder->syncedNames[path.substr(at)] = node;
}

}  // namespace

CutFs::CutFs(const std::string& dir) : m_state(new State)
{
    State& s = *m_state;
    s.root->dir = true;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = "/" + std::filesystem::relative(it->path(), dir).string();
        if (it->is_directory()) {
            addNode(s, path, nullptr);
        } else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            const std::string content = text.str();
            addNode(s, path, &content);
        }
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        s.why = std::string("/dev/fuse: ") + strerror(errno);
        return;
    }
    const struct fuse_operations ops = makeOperations();
    char program[] = "cutfs";
    char* argv[] = {program, nullptr};
    struct fuse_args args = FUSE_ARGS_INIT(1, argv);
    s.fuse = fuse_new(&args, &ops, sizeof(ops), &s);
    fuse_opt_free_args(&args);
    if (!s.fuse) {
        s.why = "fuse_new failed";
        return;
    }
    if (fuse_mount(s.fuse, dir.c_str()) != 0) {
        s.why = "cannot mount a FUSE file system on " + dir + " as this user";
        fuse_destroy(s.fuse);
        s.fuse = nullptr;
        return;
    }
    s.mounted = true;
    s.dir = dir;
    wakeSignalInterrupts();
    s.loop = std::thread([&s] {
        fuse_loop(s.fuse);
        s.loopEnded = true;
    });
}

CutFs::~CutFs()
{
    State& s = *m_state;
    if (!s.fuse)
        return;
    // Unmounted first, then the loop told to end. The kernel ends the
    // session only with the last mount of it, and a mount namespace made
    // meanwhile (another test's `unshare`) holds a copy: the loop's read is
    // interrupted until the loop has seen that it is to end.
    if (umount2(s.dir.c_str(), 0) != 0)
        umount2(s.dir.c_str(), MNT_DETACH);
    fuse_exit(s.fuse);
    while (!s.loopEnded.load()) {
        pthread_kill(s.loop.native_handle(), kWakeSignal);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.loop.join();
    fuse_unmount(s.fuse);  // closes the session, which ends it in every namespace
    fuse_destroy(s.fuse);
}

bool CutFs::mounted() const
{
    return m_state->mounted;
}

const std::string& CutFs::unavailable() const
{
    return m_state->why;
}

void CutFs::cutAt(int at)
{
    Lock lock(m_state->mutex);
    m_state->cutAt = at;
    m_state->points = 0;
    m_state->off = false;
}

bool CutFs::powerWentOff() const
{
    Lock lock(m_state->mutex);
    return m_state->off;
}

void CutFs::powerOn()
{
    Lock lock(m_state->mutex);
    m_state->lose(m_state->root);
    m_state->off = false;
    m_state->cutAt = -1;
}

}  // namespace sensortest

#else  // without libfuse3

namespace sensortest {

struct CutFs::State {
    std::string why = "the tests were built without libfuse3";
};

CutFs::CutFs(const std::string&) : m_state(new State) {}
CutFs::~CutFs() = default;
bool CutFs::mounted() const { return false; }
const std::string& CutFs::unavailable() const { return m_state->why; }
void CutFs::cutAt(int) {}
bool CutFs::powerWentOff() const { return false; }
void CutFs::powerOn() {}

}  // namespace sensortest

#endif
