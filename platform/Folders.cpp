#include "sensorcontroller/platform/Folders.h"

#include <errno.h>
#include <sys/stat.h>

bool makeParentFolders(const std::string& p_strFile)
{
    for (std::string::size_type nSlash = p_strFile.find('/', 1); nSlash != std::string::npos;
         nSlash = p_strFile.find('/', nSlash + 1)) {
        if (mkdir(p_strFile.substr(0, nSlash).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}
