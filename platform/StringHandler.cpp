#include "sensorcontroller/platform/StringHandler.h"

void StringHandler::split(const std::string& p_strText, std::vector<std::string>& p_list,
                          const std::string& p_strSep)
{
    if (p_strText.empty())
        return;
    if (p_strSep.empty()) {
        p_list.push_back(p_strText);
        return;
    }
    std::string::size_type begin = 0;
    for (;;) {
        const std::string::size_type end = p_strText.find(p_strSep, begin);
        if (end == std::string::npos) {
            p_list.push_back(p_strText.substr(begin));
            return;
        }
        p_list.push_back(p_strText.substr(begin, end - begin));
        begin = end + p_strSep.size();
    }
}
