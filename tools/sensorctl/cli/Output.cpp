#include "cli/Output.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

namespace sensorctl {

std::string jsonText(const json& value)
{
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// Display width of UTF-8 text: continuation bytes and colour sequences
// ("ESC [ ... m") take no column.
size_t displayWidth(const std::string& text)
{
    size_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0x1B) {
            while (i < text.size() && text[i] != 'm')
                ++i;
            continue;
        }
        if ((c & 0xC0) != 0x80)
            ++width;
    }
    return width;
}

std::string styled(bool on, const char* code, const std::string& text)
{
    return on ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
}

}  // namespace

std::string formatTable(const Table& table)
{
    size_t columns = table.header.size();
    for (const auto& row : table.rows)
        columns = std::max(columns, row.size());
    std::vector<size_t> widths(columns, 0);
    auto measure = [&](const std::vector<std::string>& row) {
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], displayWidth(row[i]));
    };
    measure(table.header);
    for (const auto& row : table.rows)
        measure(row);

    std::string out;
    auto emit = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size())
                line += std::string(widths[i] - displayWidth(row[i]) + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    };
    if (!table.header.empty())
        emit(table.header);
    for (const auto& row : table.rows)
        emit(row);
    return out;
}

bool colorWanted(ColorMode mode, int fd)
{
    switch (mode) {
    case ColorMode::Always:
        return true;
    case ColorMode::Never:
        return false;
    case ColorMode::Auto:
        break;
    }
    const char* noColor = getenv("NO_COLOR");
    return isatty(fd) && !(noColor && *noColor);
}

void Output::setColor(ColorMode mode)
{
    m_color.store(colorWanted(mode, fileno(m_out)), std::memory_order_relaxed);
}

void Output::print(const Result& result)
{
    if (m_json) {
        if (result.status != kOk && !result.error.empty()) {
            // What a failing command found goes with its error (check style's findings).
            sensorctl::json error = result.data.is_object() ? result.data : sensorctl::json::object();
            error["error"] = result.error;
            error["status"] = result.status;
            fputs((error.dump() + "\n").c_str(), m_out);
        } else if (result.status == kOk && !result.data.is_null()) {
            fputs((result.data.dump(2) + "\n").c_str(), m_out);
        }
    } else {
        for (const std::string& text : result.lines)
            line(text);
        if (!result.table.rows.empty()) {
            Table shown = result.table;
            for (auto& cell : shown.header)
                cell = bold(cell);
            fputs(formatTable(shown).c_str(), m_out);
        }
        for (const std::string& text : result.footer)
            line(text);
        if (!result.text.empty()) {
            fputs(result.text.c_str(), m_out);
            if (result.text.back() != '\n')
                fputc('\n', m_out);
        }
    }
    if (result.status != kOk && !result.error.empty())
        error(result.error);
    flush();
}

void Output::heading(const std::string& title)
{
    fputs(("\n" + styled(color(), "1;36", "== " + title) + "\n").c_str(), m_out);
}

void Output::line(const std::string& text)
{
    fputs((text + "\n").c_str(), m_out);
}

void Output::error(const std::string& text)
{
    fflush(m_out);
    fputs(("sensorctl: " + text + "\n").c_str(), m_err);
    fflush(m_err);
}

std::string Output::bold(const std::string& text) const
{
    return styled(color(), "1", text);
}

std::string Output::dim(const std::string& text) const
{
    return styled(color(), "2", text);
}

std::string Output::warn(const std::string& text) const
{
    return styled(color(), "1;33", text);
}

void Output::flush()
{
    fflush(m_out);
}

json resultJson(const Result& result)
{
    return {{"status", result.status},
            {"error", result.error},
            {"lines", result.lines},
            {"table", {{"header", result.table.header}, {"rows", result.table.rows}}},
            {"footer", result.footer},
            {"text", result.text},
            {"data", result.data}};
}

Result resultOf(const json& answer)
{
    if (!answer.is_object() || !answer.contains("status") || !answer["status"].is_number_integer())
        throw std::runtime_error("the answer is no command result");
    Result result;
    try {
        result.status = answer["status"].get<int>();
        result.error = answer.value("error", std::string());
        result.lines = answer.value("lines", std::vector<std::string>());
        if (answer.contains("table") && answer["table"].is_object()) {
            result.table.header = answer["table"].value("header", std::vector<std::string>());
            result.table.rows = answer["table"].value("rows", std::vector<std::vector<std::string>>());
        }
        result.footer = answer.value("footer", std::vector<std::string>());
        result.text = answer.value("text", std::string());
        result.data = answer.value("data", json());
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("the answer is no command result: ") + e.what());
    }
    // An exit status is one of the tool's own, whatever was sent.
    if (result.status != kOk && result.status != kRefused && result.status != kBadInput)
        throw std::runtime_error("the answer's status " + std::to_string(result.status) + " is no exit status");
    return result;
}

}  // namespace sensorctl
