#include <cctype>

#include "platform/http/http.h"

namespace platform::http {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i])))
            return false;
    return true;
}

} // namespace

bool findHeader(std::string_view headerText, std::string_view name, std::string& out)
{
    while (!headerText.empty()) {
        const size_t end = headerText.find('\n');
        const std::string_view line = headerText.substr(0, end);
        headerText.remove_prefix(end == std::string_view::npos ? headerText.size() : end + 1);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (sameName(trim(line.substr(0, colon)), name)) {
            out.assign(trim(line.substr(colon + 1)));
            return true;
        }
    }
    return false;
}

int32_t parseContentLength(std::string_view text)
{
    text = trim(text);
    if (text.empty() || text.size() > 10)
        return -1;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value <= INT32_MAX ? int32_t(value) : -1;
}

} // namespace platform::http
