#ifndef SENSORCONTROLLER_SRC_DIAGNOSTICS_H
#define SENSORCONTROLLER_SRC_DIAGNOSTICS_H

// The statement forms of the library: tagged statements, plain traces and
// assertion checks. The debug sign file is re-read before every statement,
// so the level can be changed on a running camera.

#include "sensorcontroller/SensorGlobals.h"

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

// The operation a statement belongs to: the host-visible or exported
// function whose work it reports. A statement's header names the operation,
// not the helper the statement happens to stand in, so a helper that prints
// takes its caller's SENSOR_OPERATION and uses the *_IN forms below.
struct SensorOperation {
    const char* szName;       // the header's "fun:", e.g. "init"
    const char* szSignature;  // handed to the assertion report, e.g. "bool ISensorController::init(...)"
};
#define SENSOR_OPERATION (SensorOperation{__func__, __PRETTY_FUNCTION__})

// updateDebugLevel as the library calls it, straight rather than through
// the exported name.
void readDebugSignFile();

// true when a statement of this level is shown now (reads the sign file).
// The statement macros ask it first, so that a statement that does not
// print costs its arguments nothing.
inline bool sensorShown(int p_nLevel)
{
    readDebugSignFile();
    return g_nDebugLevel.load(std::memory_order_relaxed) >= p_nLevel;
}

// Print a statement that sensorShown has let through.
void sensorStatement(const char* p_szTag, int p_nColour, const char* p_szFile, const char* p_szFunc, int p_nLine,
                     const char* p_szFormat, ...) __attribute__((format(printf, 6, 7)));
void sensorTrace(int p_nColour, const char* p_szFormat, ...) __attribute__((format(printf, 2, 3)));

// Report a failed check, with a detail or without one; both always return
// false so that a check can stand in a condition.
bool sensorCheckFailed(const char* p_szExpression, const char* p_szFile, const char* p_szFunc, int p_nLine,
                       const char* p_szSignature, const char* p_szFormat, ...)
    __attribute__((format(printf, 6, 7)));
bool sensorCheckFailedBare(const char* p_szExpression, const char* p_szFile, const char* p_szFunc, int p_nLine,
                           const char* p_szSignature);

// Tagged statements and plain traces. The *_IN forms take the operation
// from a caller (see SensorOperation).
#define SENSOR_STATEMENT_IN(op, tag, level, colour, ...)                                    \
    do {                                                                                     \
        if (sensorShown(level))                                                              \
            sensorStatement(tag, colour, __FILE__, (op).szName, __LINE__, __VA_ARGS__);     \
    } while (0)
#define SENSOR_STATEMENT(tag, level, colour, ...) SENSOR_STATEMENT_IN(SENSOR_OPERATION, tag, level, colour, __VA_ARGS__)

#define SENSOR_DBG_IN(op, ...) \
    SENSOR_STATEMENT_IN(op, "[sensor dbg]", SENSOR_LEVEL_DBG, SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_DBG(...) SENSOR_DBG_IN(SENSOR_OPERATION, __VA_ARGS__)
#define SENSOR_DBG_COLOUR(colour, ...) SENSOR_STATEMENT("[sensor dbg]", SENSOR_LEVEL_DBG, colour, __VA_ARGS__)
#define SENSOR_ERR_IN(op, ...) \
    SENSOR_STATEMENT_IN(op, "[sensor err]", SENSOR_LEVEL_ERR, SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_ERR(...) SENSOR_ERR_IN(SENSOR_OPERATION, __VA_ARGS__)
#define SENSOR_WARN_IN(op, ...) \
    SENSOR_STATEMENT_IN(op, "[sensor warn]", SENSOR_LEVEL_WARN, SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_WARN(...) SENSOR_WARN_IN(SENSOR_OPERATION, __VA_ARGS__)
#define SENSOR_INFO(...) SENSOR_STATEMENT("[sensor info]", SENSOR_LEVEL_INFO, SENSOR_COLOUR_PLAIN, __VA_ARGS__)
#define SENSOR_INFO_COLOUR_IN(op, colour, ...) \
    SENSOR_STATEMENT_IN(op, "[sensor info]", SENSOR_LEVEL_INFO, colour, __VA_ARGS__)
#define SENSOR_INFO_COLOUR(colour, ...) SENSOR_INFO_COLOUR_IN(SENSOR_OPERATION, colour, __VA_ARGS__)

#define SENSOR_TRACE_COLOUR(colour, ...)          \
    do {                                           \
        if (sensorShown(SENSOR_LEVEL_TRACE))       \
            sensorTrace(colour, __VA_ARGS__);      \
    } while (0)
#define SENSOR_TRACE(...) SENSOR_TRACE_COLOUR(SENSOR_COLOUR_PLAIN, __VA_ARGS__)

// SENSOR_CHECK(condition, detail format, ...): the report names the
// condition as written. Evaluates to the condition's truth; the detail's
// arguments are computed only when the check fails.
//
// SENSOR_CHECK_TEXT(condition, text, detail format, ...): the same with the
// reported expression given as text, for conditions whose reported wording
// names a call this platform spells differently.
//
// The *_BARE forms report an empty detail. Each form stringifies its own
// condition, so that the text is the condition as the caller wrote it.
#define SENSOR_CHECK_TEXT_IN(op, cond, text, ...) \
    ((cond) ? true : sensorCheckFailed(text, __FILE__, (op).szName, __LINE__, (op).szSignature, __VA_ARGS__))
#define SENSOR_CHECK_TEXT_BARE_IN(op, cond, text) \
    ((cond) ? true : sensorCheckFailedBare(text, __FILE__, (op).szName, __LINE__, (op).szSignature))

#define SENSOR_CHECK_IN(op, cond, ...) SENSOR_CHECK_TEXT_IN(op, cond, #cond, __VA_ARGS__)
#define SENSOR_CHECK_BARE_IN(op, cond) SENSOR_CHECK_TEXT_BARE_IN(op, cond, #cond)
#define SENSOR_CHECK(cond, ...) SENSOR_CHECK_TEXT_IN(SENSOR_OPERATION, cond, #cond, __VA_ARGS__)
#define SENSOR_CHECK_BARE(cond) SENSOR_CHECK_TEXT_BARE_IN(SENSOR_OPERATION, cond, #cond)
#define SENSOR_CHECK_TEXT(cond, text, ...) SENSOR_CHECK_TEXT_IN(SENSOR_OPERATION, cond, text, __VA_ARGS__)
#define SENSOR_CHECK_TEXT_BARE(cond, text) SENSOR_CHECK_TEXT_BARE_IN(SENSOR_OPERATION, cond, text)

#endif
