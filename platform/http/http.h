#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HTTP requests on a worker thread that owns the transfers; completions
// are handed out by pump, which the application's user-interface thread
// runs every pass. http and https only; peers and host names are always
// verified; redirects are never followed; a response body over 16 MiB
// fails the request.
namespace platform::http {

enum class Method { Get, Post };

struct Request {
    Method method = Method::Get;
    std::string url;
    // Sent in order; an empty value still sends the header.
    std::vector<std::pair<std::string, std::string>> headers;
    bool hasBody = false;
    std::vector<uint8_t> body;
    // Network activity time-out; 0 keeps the default of 60 s.
    uint32_t timeoutSeconds = 0;
};

struct Response {
    // False for no connection, a time-out, a refused scheme or a body over
    // the cap.
    bool success = false;
    int32_t status = 0;
    // The raw header lines of the final response.
    std::string headerText;
    std::vector<uint8_t> body;
};

constexpr uint32_t kMaxBodyBytes = 16u << 20;
constexpr uint32_t kDefaultTimeoutSeconds = 60;

// 0 is no request.
using RequestId = uint64_t;
using Completion = void (*)(void* context, const Response& response);

// Queues a request; its completion comes through pump. 0 when the URL's
// scheme is not http or https (nothing is sent).
RequestId send(const Request& request, Completion completion, void* context);
// Stops a request. After it returns no completion of it is delivered
// (unless called from inside that delivery).
void cancel(RequestId id);
// Delivers the finished requests on the calling thread; the count.
uint32_t pump();
// Requests not yet delivered or cancelled.
uint32_t pending();

// The value of the first header of that name (case-insensitive) in raw
// header text, trimmed; false when absent.
bool findHeader(std::string_view headerText, std::string_view name, std::string& out);
// A decimal in 0..2^31-1 (surrounding blanks allowed); -1 for anything
// else, which callers treat as absent.
int32_t parseContentLength(std::string_view text);

} // namespace platform::http
