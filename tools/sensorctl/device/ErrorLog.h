#ifndef SENSORCTL_ERRORLOG_H
#define SENSORCTL_ERRORLOG_H

// The library's error log (SensorError.log below the device root), read from a
// mark on: what one init named there, such as the style check's findings.

#include <string>
#include <vector>

namespace sensorctl {

class ErrorLogMark {
public:
    // Marks the log's end now.
    ErrorLogMark();
    // The findings of the library's style check written since the mark, each
    // as "<param id=..."> in tab "...": what is wrong", in order.
    std::vector<std::string> styleFindings() const;

private:
    std::string m_path;
    long long m_offset = 0;
};

}  // namespace sensorctl

#endif
