#ifndef SENSORCTL_OUTPUT_H
#define SENSORCTL_OUTPUT_H

// What a command produces and how it is printed: an aligned table (or plain
// lines) for people, JSON for scripts, and one error line on stderr.

#include <stdio.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sensorctl {

using json = nlohmann::ordered_json;

// JSON as sent: one line; text that is not UTF-8 is replaced, never thrown over.
std::string jsonText(const json& value);

// Exit statuses of every command.
enum ExitStatus { kOk = 0, kRefused = 1, kBadInput = 2 };

// Bad usage or input: nothing was sent; exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The library or the processor refused or failed; exit status 1.
struct LibraryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An answer with a status in HTTP's numbers (404, 409, ...), given by
// throwing: by an API route, or by the live device when it is busy.
struct HttpError : std::runtime_error {
    HttpError(int status, const std::string& message, json detail = json())
        : std::runtime_error(message), status(status), detail(std::move(detail))
    {
    }
    int status;
    json detail;  // an object whose members join the error body
};

// Rows of cells under a header; columns are aligned when printed.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    void add(std::vector<std::string> row) { rows.push_back(std::move(row)); }
};

struct Result {
    int status = kOk;
    std::string error;               // one line for stderr when status is not 0
    std::vector<std::string> lines;  // printed before the table
    Table table;
    std::vector<std::string> footer;  // printed after the table
    std::string text;                // printed as it stands (the style XML)
    json data;                       // what --json prints (null: nothing)
};

enum class ColorMode { Auto, Always, Never };

// Whether text written to this descriptor is coloured: always, never, or
// (auto) on a terminal unless NO_COLOR is set.
bool colorWanted(ColorMode mode, int fd);

// Where the tool's own output goes: the real standard output, which the
// library never writes to (see LibraryOutput.h).
class Output {
public:
    Output(FILE* out, FILE* err) : m_out(out), m_err(err) {}

    void setJson(bool on) { m_json = on; }
    bool json() const { return m_json; }  // JSON for scripts instead of tables
    void setColor(ColorMode mode);
    bool color() const { return m_color.load(std::memory_order_relaxed); }

    // Prints the result the way the options ask; errors go to stderr.
    void print(const Result& result);
    // A titled step of a scripted run (demo), or a plain line.
    void heading(const std::string& title);
    void line(const std::string& text);
    void error(const std::string& text);
    // Emphasis for people on a terminal; plain text otherwise.
    std::string bold(const std::string& text) const;
    std::string dim(const std::string& text) const;
    std::string warn(const std::string& text) const;

    FILE* stream() const { return m_out; }
    void flush();

private:
    FILE* m_out;
    FILE* m_err;
    bool m_json = false;
    // Atomic: serve gives a client's command its own choice while other
    // threads write the server's log lines.
    std::atomic<bool> m_color{false};
};

// The table as text: columns padded to their widest cell, two blanks apart.
std::string formatTable(const Table& table);

// A result as one JSON object and back, whole (status, error, lines, table,
// footer, text, data): what a server answers for a command run through it,
// printed by the command line as it prints its own. resultOf throws
// std::runtime_error on what is no result.
json resultJson(const Result& result);
Result resultOf(const json& answer);

}  // namespace sensorctl

#endif
