#include "XsdValues.h"

#include <math.h>
#include <stdlib.h>

#include <locale>
#include <sstream>

namespace sensoronvif {

namespace {

// Longer numbers than this are no value a client means.
const size_t kMaxNumberText = 64;

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string trimmed(const std::string& p_text)
{
    size_t begin = 0;
    size_t end = p_text.size();
    while (begin < end && isXmlSpace(p_text[begin]))
        ++begin;
    while (end > begin && isXmlSpace(p_text[end - 1]))
        --end;
    return p_text.substr(begin, end - begin);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits at p_nAt; how many.
size_t skipDigits(const std::string& p_text, size_t& p_nAt)
{
    size_t begin = p_nAt;
    while (p_nAt < p_text.size() && isDigit(p_text[p_nAt]))
        ++p_nAt;
    return p_nAt - begin;
}

// A fixed count of digits as a number; false if they are not all digits.
bool fixedDigits(const std::string& p_text, size_t p_nAt, size_t p_nCount, int& p_nValue)
{
    if (p_nAt + p_nCount > p_text.size())
        return false;
    int value = 0;
    for (size_t i = 0; i < p_nCount; ++i) {
        char c = p_text[p_nAt + i];
        if (!isDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    p_nValue = value;
    return true;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int s_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : s_days[m - 1];
}

}  // namespace

bool parseXsdDecimal(const std::string& p_text, double& p_value)
{
    const std::string text = trimmed(p_text);
    if (text.empty() || text.size() > kMaxNumberText)
        return false;
    size_t at = 0;
    if (text[at] == '+' || text[at] == '-')
        ++at;
    size_t nDigits = skipDigits(text, at);
    if (at < text.size() && text[at] == '.') {
        ++at;
        nDigits += skipDigits(text, at);
    }
    if (0 == nDigits)
        return false;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (0 == skipDigits(text, at))
            return false;
    }
    if (at != text.size())
        return false;
    // A whole number (most values are) exactly, without a stream; integer
    // parsing knows no locale.
    if (nDigits <= 15 && text.find_first_of(".eE") == std::string::npos) {
        p_value = static_cast<double>(strtoll(text.c_str(), nullptr, 10));
        return true;
    }
    std::istringstream in(text[0] == '+' ? text.substr(1) : text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    if (in.fail() || !isfinite(value))
        return false;
    p_value = value;
    return true;
}

bool parseXsdBoolean(const std::string& p_text, bool& p_value)
{
    const std::string text = trimmed(p_text);
    if (text == "true" || text == "1") {
        p_value = true;
        return true;
    }
    if (text == "false" || text == "0") {
        p_value = false;
        return true;
    }
    return false;
}

bool parseXsdDuration(const std::string& p_text, double& p_seconds)
{
    const std::string text = trimmed(p_text);
    if (text.size() < 3 || text.size() > kMaxNumberText || text[0] != 'P')
        return false;
    size_t at = 1;
    double seconds = 0;
    bool bTime = false;
    bool bAny = false;
    // Designators in the order the form requires: D before T, then H, M, S.
    const char* szExpected = "DTHMS";
    while (at < text.size()) {
        if (text[at] == 'T') {
            if (bTime)
                return false;
            bTime = true;
            ++at;
            szExpected = "HMS";
            continue;
        }
        size_t begin = at;
        skipDigits(text, at);
        if (bTime && at < text.size() && text[at] == '.') {
            ++at;
            skipDigits(text, at);
        }
        if (at == begin || at >= text.size())
            return false;
        double value = 0;
        if (!parseXsdDecimal(text.substr(begin, at - begin), value))
            return false;
        const char designator = text[at++];
        const char* szFound = nullptr;
        for (const char* p = szExpected; *p; ++p) {
            if (*p == designator) {
                szFound = p;
                break;
            }
        }
        // Months and years have no fixed length; a fraction is for seconds only.
        if (!szFound || (designator == 'D' && bTime) || (designator != 'D' && !bTime) ||
            (designator != 'S' && text.find('.', begin) < at))
            return false;
        szExpected = szFound + 1;
        switch (designator) {
        case 'D': seconds += value * 86400; break;
        case 'H': seconds += value * 3600; break;
        case 'M': seconds += value * 60; break;
        default: seconds += value; break;
        }
        bAny = true;
    }
    if (!bAny || text[text.size() - 1] == 'T')
        return false;
    p_seconds = seconds;
    return true;
}

bool parseXsdDateTime(const std::string& p_text, long long& p_seconds)
{
    const std::string text = trimmed(p_text);
    // YYYY-MM-DDThh:mm:ss
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 19 || text.size() > kMaxNumberText || !fixedDigits(text, 0, 4, year) || text[4] != '-' ||
        !fixedDigits(text, 5, 2, month) || text[7] != '-' || !fixedDigits(text, 8, 2, day) || text[10] != 'T' ||
        !fixedDigits(text, 11, 2, hour) || text[13] != ':' || !fixedDigits(text, 14, 2, minute) ||
        text[16] != ':' || !fixedDigits(text, 17, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 24 || minute > 59 ||
        second > 59 || (hour == 24 && (minute != 0 || second != 0)))
        return false;
    size_t at = 19;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (0 == skipDigits(text, at))
            return false;
    }
    long long offset = 0;
    if (at < text.size()) {
        if (text[at] == 'Z') {
            ++at;
        } else if (text[at] == '+' || text[at] == '-') {
            int zoneHour = 0, zoneMinute = 0;
            if (!fixedDigits(text, at + 1, 2, zoneHour) || at + 3 >= text.size() || text[at + 3] != ':' ||
                !fixedDigits(text, at + 4, 2, zoneMinute) || zoneHour > 14 || zoneMinute > 59)
                return false;
            offset = (zoneHour * 60LL + zoneMinute) * 60 * (text[at] == '+' ? 1 : -1);
            at += 6;
        }
    }
    if (at != text.size())
        return false;
    p_seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                hour * 3600LL + minute * 60LL + second - offset;
    return true;
}

std::string formatXsdDecimal(double p_value)
{
    if (!isfinite(p_value))
        return "0";
    // Whole numbers as integers: "50", not "5e+01" (most values are; no
    // stream to make for them).
    if (fabs(p_value) < 1e15 && p_value == floor(p_value))
        return std::to_string(static_cast<long long>(p_value));
    // One stream a thread, made once: an answer writes a score of numbers,
    // and making a stream with its locale cost as much as writing one.
    static thread_local std::ostringstream out = [] {
        std::ostringstream made;
        made.imbue(std::locale::classic());
        made.precision(7);
        return made;
    }();
    out.str(std::string());
    out.clear();
    out << p_value;
    return out.str();
}

std::string formatXsdDuration(long long p_seconds)
{
    if (p_seconds < 0)
        p_seconds = 0;
    std::string out = "PT";
    if (p_seconds >= 3600)
        out += std::to_string(p_seconds / 3600) + "H";
    if (p_seconds % 3600 >= 60)
        out += std::to_string(p_seconds % 3600 / 60) + "M";
    if (p_seconds % 60 != 0 || p_seconds == 0)
        out += std::to_string(p_seconds % 60) + "S";
    return out;
}

CivilTime civilTimeOf(long long p_seconds)
{
    long long days = p_seconds / 86400;
    long long rest = p_seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Inverse of daysFromCivil.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    CivilTime t;
    t.year = static_cast<int>(y + (m <= 2));
    t.month = static_cast<int>(m);
    t.day = static_cast<int>(d);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

}  // namespace sensoronvif
