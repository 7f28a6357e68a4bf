#ifndef SENSORCONTROLLER_SRC_DIAGNOSTICS_H
#define SENSORCONTROLLER_SRC_DIAGNOSTICS_H

// The statement forms of the library: tagged statements, plain traces and
// assertion checks. The debug sign file is re-read before every statement,
// so the level can be changed on a running camera.

// Console colour pairs are "\e[0m\e[<n>m"; these are the second numbers.
enum {
    SENSOR_COLOUR_PLAIN = 0,
    SENSOR_COLOUR_RED = 31,
    SENSOR_COLOUR_GREEN = 32,
    SENSOR_COLOUR_MAGENTA = 35,
    SENSOR_COLOUR_WHITE = 37
};

// Levels at and above which each tag is shown.
enum {
    SENSOR_LEVEL_ASSERT = 0,
    SENSOR_LEVEL_WARN = 4,
    SENSOR_LEVEL_ERR = 6,
    SENSOR_LEVEL_DBG = 6,
    SENSOR_LEVEL_TRACE = 6,
    SENSOR_LEVEL_INFO = 7
};

// Text for the error log is formatted into a buffer of this size and cut to fit.
enum { SENSOR_LOG_TEXT_SIZE = 500 };

void sensorStatement(const char* p_szTag, int p_nLevel, int p_nColour, const char* p_szFile,
                     const char* p_szFunc, int p_nLine, const char* p_szFormat, ...)
    __attribute__((format(printf, 7, 8)));

void sensorTrace(int p_nColour, const char* p_szFormat, ...) __attribute__((format(printf, 2, 3)));

// Reports a failed check; always returns false so that a check can stand in
// a condition.
bool sensorCheckFailed(const char* p_szExpression, const char* p_szFile, const char* p_szFunc, int p_nLine,
                       const char* p_szSignature, const char* p_szFormat, ...)
    __attribute__((format(printf, 6, 7)));

#define SENSOR_STATEMENT(tag, level, colour, ...) \
    sensorStatement(tag, level, colour, __FILE__, __func__, __LINE__, __VA_ARGS__)

#define SENSOR_DBG(...) SENSOR_STATEMENT("[sensor dbg]", SENSOR_LEVEL_DBG, SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_DBG_COLOUR(colour, ...) SENSOR_STATEMENT("[sensor dbg]", SENSOR_LEVEL_DBG, colour, __VA_ARGS__)
#define SENSOR_ERR(...) SENSOR_STATEMENT("[sensor err]", SENSOR_LEVEL_ERR, SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_WARN(...) SENSOR_STATEMENT("[sensor warn]", SENSOR_LEVEL_WARN, SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_INFO(...) SENSOR_STATEMENT("[sensor info]", SENSOR_LEVEL_INFO, SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_INFO_COLOUR(colour, ...) SENSOR_STATEMENT("[sensor info]", SENSOR_LEVEL_INFO, colour, __VA_ARGS__)

#define SENSOR_TRACE(...) sensorTrace(SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_TRACE_COLOUR(colour, ...) sensorTrace(colour, __VA_ARGS__)

// SENSOR_CHECK(condition, detail format, ...): the report names the
// condition as written. Evaluates to the condition's truth.
#define SENSOR_CHECK(cond, ...) \
    ((cond) ? true : sensorCheckFailed(#cond, __FILE__, __func__, __LINE__, __PRETTY_FUNCTION__, "" __VA_ARGS__))

// The same with the reported expression given as text, for conditions whose
// documented wording names a call this platform spells differently.
#define SENSOR_CHECK_TEXT(cond, text, ...) \
    ((cond) ? true : sensorCheckFailed(text, __FILE__, __func__, __LINE__, __PRETTY_FUNCTION__, "" __VA_ARGS__))

#endif
