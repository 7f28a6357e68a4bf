#ifndef SENSORCTL_PROFILES_H
#define SENSORCTL_PROFILES_H

// Profiles are the sample devices of the sample tree (box, dome, thermal,
// lpr): a machine information file each, over one common tree of module
// configuration and styles. A state folder is one profile's device tree as
// it persists from run to run: the camera's flash and configuration paths
// below one root, plus the tool's own files in its "sensorctl" folder.

#include <string>
#include <vector>

namespace sensorctl {

// The running program's own path (to tell a user what to run), empty when
// the system does not say.
std::string programPath();

struct Profile {
    std::string name;         // "box"
    std::string description;  // the machine file's first comment
    std::string machineInfo;  // path of machines/<name>.ini
};

class ProfileCatalogue {
public:
    // The sample tree: $SENSORCTL_PROFILES, else the installed copy beside
    // the program (../share/sensorcontroller/sample-tree), else the source
    // tree the program was built from. Throws UsageError when none exists.
    static ProfileCatalogue locate();

    const std::string& treeDir() const { return m_dir; }
    std::string commonDir() const { return m_dir + "/common"; }
    const std::vector<Profile>& profiles() const { return m_profiles; }
    // Throws UsageError naming the profiles there are.
    const Profile& find(const std::string& name) const;

private:
    std::string m_dir;
    std::vector<Profile> m_profiles;
};

class StateFolder {
public:
    explicit StateFolder(std::string path);

    // $XDG_STATE_HOME/sensorctl/<profile>, else ~/.local/state/sensorctl/<profile>.
    static std::string defaultPath(const std::string& profile);

    const std::string& path() const { return m_path; }
    bool exists() const;
    // The profile the folder was made from; empty when it is not one of ours.
    std::string profileName() const;
    // Makes the device tree from the profile (first use). Throws
    // LibraryError when the folder cannot be written.
    void create(const ProfileCatalogue& catalogue, const Profile& profile);
    // Removes the folder; only one that carries our mark.
    void wipe();
    // Refuses (LibraryError) a folder whose saved files the library would
    // damage or misread: unparsable style or module files, parameter files
    // of odd sizes, an unreadable version stamp. A folder that cannot be
    // written is no fault here (reading it is safe; see unwritable()); nor
    // are the parameter files and the stamp when a reset is to make them
    // again (forReset).
    void checkIntact(bool forReset = false) const;
    // "the parameter folder P cannot be written (reason)" when the folder
    // that holds the saved schemes cannot be written; empty when it can.
    std::string unwritable() const;

    // A file of the tool's own ("sensorctl/<name>").
    std::string toolFile(const std::string& name) const;
    // A camera path below the root ("/mnt/mtd/..." -> "<root>/mnt/mtd/...").
    std::string devicePath(const std::string& cameraPath) const { return m_path + cameraPath; }

private:
    std::string m_path;
};

}  // namespace sensorctl

#endif
