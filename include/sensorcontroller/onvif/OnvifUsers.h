#ifndef SENSORCONTROLLER_ONVIF_ONVIFUSERS_H
#define SENSORCONTROLLER_ONVIF_ONVIFUSERS_H

/// \file
/// The users an ONVIF client may authenticate as. The WS-Security password
/// digest is computed from the password itself, so the table holds passwords
/// in the clear: it comes from a file only its owner can read, its memory is
/// wiped when the table goes, and nothing here ever logs or returns a
/// password in a message.

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#if defined(__GNUC__)
/// Marks a name the ONVIF library exports.
#define SENSOR_ONVIF_API __attribute__((visibility("default")))
#else
#define SENSOR_ONVIF_API
#endif

namespace sensoronvif {

/// The table of users and their passwords.
class SENSOR_ONVIF_API OnvifUsers {
public:
    /// Bounds of a name, a password and the table.
    enum : size_t { kMaxNameLength = 32, kMaxPasswordLength = 64, kMaxUsers = 64, kMaxFileBytes = 64 * 1024 };

    OnvifUsers() = default;                          ///< an empty table
    OnvifUsers(const OnvifUsers& other) = default;   ///< a copy of the table
    OnvifUsers& operator=(const OnvifUsers& other);  ///< the old table wiped, then a copy
    ~OnvifUsers();                                   ///< the table wiped

    /// Reads a users file: one "name:password" per line (the password is
    /// everything after the first colon), blank lines and lines starting with
    /// '#' ignored. A name is 1 to 32 of A-Z a-z 0-9 . _ - and a password 1
    /// to 64 printable characters. The file must be a regular file, owned by
    /// the user the program runs as, that neither its group nor others may
    /// read, write or run. On any problem
    /// the table is left as it was and `error` says what and on which line,
    /// never what a password was.
    /// \retval false on any problem.
    bool loadFile(const std::string& path, std::string& error);

    /// Adds one user.
    /// \retval false (with the reason in error) for a bad name or password, a
    ///         name already present or a full table.
    bool add(const std::string& name, const std::string& password, std::string& error);

    size_t size() const { return m_users.size(); }  ///< the number of users
    bool empty() const { return m_users.empty(); }  ///< true without users

    /// The password of a user.
    /// \return the password.
    /// \retval nullptr when there is no such user.
    const std::string* passwordOf(const std::string& name) const;
    /// Every user's name, in the file's order (for a host's other services
    /// that take the same users, as its RTSP streams do).
    std::vector<std::string> names() const;

private:
    void wipe();

    std::vector<std::pair<std::string, std::string> > m_users;  ///< name, password
};

}  // namespace sensoronvif

#endif
