// A host built without 64-bit time (a 32-bit time_t and off_t on 32-bit
// targets) sees the same public records as the libraries, built with it:
// every record of the public headers has one size and alignment both ways,
// and no public header names a type whose size the setting changes.
#include <time.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PublicRecords.h"

namespace {

namespace fs = std::filesystem;

const char* const kPublicFolders[] = {"include", "platform/include", "platform/sim/include"};

// The header's code: its comments may name what the code must not.
std::string codeOf(const fs::path& p_path)
{
    std::ifstream in(p_path);
    std::stringstream text;
    text << in.rdbuf();
    return std::regex_replace(text.str(), std::regex(R"(//[^\n]*|/\*[\s\S]*?\*/)"), " ");
}

std::vector<fs::path> publicHeaders()
{
    std::vector<fs::path> headers;
    for (const char* folder : kPublicFolders) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(SENSOR_SOURCE_DIR) / folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".h")
                headers.push_back(entry.path());
        }
    }
    return headers;
}

}  // namespace

TEST(PublicAbi, EveryRecordHasOneLayoutWithAndWithout64BitTime)
{
    const std::vector<RecordLayout> wide = recordsWith64BitTime();
    const std::vector<RecordLayout> plain = recordsWithDefaultTime();
    ASSERT_EQ(wide.size(), plain.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        SCOPED_TRACE(wide[i].name);
        EXPECT_EQ(wide[i].size, plain[i].size);
        EXPECT_EQ(wide[i].align, plain[i].align);
    }
    // The comparison means something where the setting changes time_t:
    // on 32-bit glibc targets the default is 4 bytes, the build's 8.
    std::cout << "time_t: " << sizeof(time_t) << " bytes in the build, " << defaultTimeBytes()
              << " by default; " << wide.size() << " records compared\n";
#ifndef SENSOR_TIME32
    EXPECT_EQ(8u, sizeof(time_t));
#endif
    if (sizeof(void*) == 4) {
        EXPECT_EQ(4u, defaultTimeBytes()) << "the default-time file was compiled with 64-bit time";
    }
}

// Every class, struct and union the public headers define is in the table
// (a template by one instantiation; the private helpers inside function<R>
// are sized with it), and nothing public names a type of the C library whose
// size depends on the time or file-offset setting.
TEST(PublicAbi, TheTableHoldsEveryPublicRecordAndNoHeaderNamesATimeType)
{
    std::set<std::string> listed;
    for (const RecordLayout& record : recordsWith64BitTime()) {
        std::string name = record.name;
        listed.insert(name.substr(0, name.find('<')));
    }
    const std::set<std::string> inside = {"Holder", "FreeHolder", "MemberHolder"};
    const std::regex definition(R"(\b(?:class|struct|union)\s+(?:SENSOR_\w+_API\s+)?(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{)");
    const std::regex timeType(R"(\b(time_t|off_t|off64_t|timespec|timeval|suseconds_t|ino_t|blkcnt_t|fsblkcnt_t|fsfilcnt_t|fpos_t|struct\s+stat|struct\s+tm)\b)");
    size_t headers = 0;
    for (const fs::path& header : publicHeaders()) {
        SCOPED_TRACE(header.string());
        ++headers;
        const std::string text = codeOf(header);
        for (std::sregex_iterator it(text.begin(), text.end(), definition), end; it != end; ++it) {
            const std::string name = (*it)[1];
            EXPECT_TRUE(listed.count(name) || inside.count(name)) << name << " is not in tests/abi/PublicRecords.inc";
        }
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, timeType)) << "names " << found.str();
    }
    EXPECT_GE(headers, 20u);
}
