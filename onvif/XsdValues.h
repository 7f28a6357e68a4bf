#ifndef SENSOR_ONVIF_XSDVALUES_H
#define SENSOR_ONVIF_XSDVALUES_H

// The XML Schema value forms the services read and write, independent of
// the process's locale (a host's LC_NUMERIC must not turn "0.5" into 0).

#include <string>

namespace sensoronvif {

// xs:float / xs:double: optional sign, digits with an optional fraction,
// optional exponent; surrounding blanks allowed. INF and NaN are refused:
// no setting takes them. False for anything else.
bool parseXsdDecimal(const std::string& p_text, double& p_value);

// xs:boolean: true, false, 1, 0.
bool parseXsdBoolean(const std::string& p_text, bool& p_value);

// xs:duration limited to what a device counts in: days, hours, minutes and
// seconds (fractions of seconds allowed), no sign, no years or months.
bool parseXsdDuration(const std::string& p_text, double& p_seconds);

// xs:dateTime as seconds since 1970-01-01 UTC; fractional seconds are
// dropped; no zone means UTC.
bool parseXsdDateTime(const std::string& p_text, long long& p_seconds);

// Shortest plain decimal form with up to 7 significant digits ("50", "1.5", "333333.3").
std::string formatXsdDecimal(double p_value);

// "PT5S", "PT1M30S".
std::string formatXsdDuration(long long p_seconds);

// The calendar fields of a time in UTC.
struct CivilTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
    int second;
};
CivilTime civilTimeOf(long long p_seconds);

}  // namespace sensoronvif

#endif
