#include "engine/network/http/http_client.h"

#include <cstring>
#include <string>

#include "engine/core/memory/allocator.h"

namespace http = platform::http;

KX_DTI_DEFINE(cHttpClient, KxObject, 0, 0)

namespace {

// Client method index -> the interface's method (0 = not supported).
constexpr int32_t kMethods[4] = {1, 3, 0, 0};
constexpr int32_t kMethodGet = 1;

// Request headers from "Name: value\r\n" lines: splitting stops at the
// first line without ": ", and a last line without "\r\n" is not sent.
void addHeaderLines(const char* text, http::Request& out)
{
    std::string_view rest(text ? text : "");
    for (;;) {
        const size_t end = rest.find("\r\n");
        if (end == std::string_view::npos)
            return;
        const std::string_view line = rest.substr(0, end);
        const size_t split = line.find(": ");
        if (split == std::string_view::npos)
            return;
        out.headers.emplace_back(line.substr(0, split), line.substr(split + 2));
        rest.remove_prefix(end + 2);
    }
}

} // namespace

cHttpClient::cHttpClient() = default;

cHttpClient::~cHttpClient()
{
    if (getState() != STATE_IDLE || mRequest)
        releaseRequest();
}

void cHttpClient::setState(int32_t state)
{
    mState.store(state, std::memory_order_release);
    mStateTime.store(0, std::memory_order_relaxed);
}

int32_t cHttpClient::request(Listener* listener, const char* baseUrl, const char* path, int32_t method,
                             const char* headerText, const uint8_t* body, uint32_t bodyLength)
{
    if (getState() != STATE_IDLE)
        return -1;
    mpListener = listener;
    mMethod = method;
    mpHeaderText = headerText;
    mpBody = nullptr;
    mBodyLength = 0;
    if (body && bodyLength > 0) {
        mpBody = body;
        mBodyLength = bodyLength;
    }
    const size_t length = std::strlen(path ? path : "");
    mpPath = static_cast<char*>(allocGlobal(uint32_t(length + 1)));
    if (!mpPath) {
        if (mpListener)
            mpListener->onError(-1);
        setState(STATE_FINISHED);
        return -1;
    }
    std::memcpy(mpPath, path ? path : "", length + 1);
    return send(baseUrl);
}

int32_t cHttpClient::send(const char* baseUrl)
{
    const int32_t platformMethod = mMethod >= 0 && mMethod < 4 ? kMethods[mMethod] : 0;
    if (platformMethod == 0) {
        if (mpListener)
            mpListener->onError(-1);
        setState(STATE_FINISHED);
        return -1;
    }
    http::Request request;
    request.method = platformMethod == kMethodGet ? http::Method::Get : http::Method::Post;
    request.url = std::string(baseUrl ? baseUrl : "") + mpPath;
    if (mTimeout != 0)
        request.timeoutSeconds = mTimeout < 1000 ? 1 : uint32_t(mTimeout / 1000);
    addHeaderLines(mpHeaderText, request);
    if (mpUserAgent)
        request.headers.emplace_back("User-Agent", mpUserAgent);
    if (mpBody) {
        request.hasBody = true;
        request.body.assign(mpBody, mpBody + mBodyLength);
    }
    if (mRequest)
        http::cancel(mRequest);
    mResponseSeen.store(false, std::memory_order_release);
    setState(STATE_WAITING);
    mRequest = http::send(request, onComplete, this);
    if (mRequest == 0) {
        // A scheme other than http or https: nothing was sent.
        if (mpListener)
            mpListener->onError(-1);
        setState(STATE_FINISHED);
    }
    return 0;
}

void cHttpClient::onComplete(void* context, const http::Response& response)
{
    static_cast<cHttpClient*>(context)->complete(response);
}

void cHttpClient::complete(const http::Response& response)
{
    mStatusCode.store(response.status, std::memory_order_release);
    if (response.success) {
        mResponseSeen.store(true, std::memory_order_release);
        Info info;
        info.mStatusCode = response.status;
        std::string value;
        if (http::findHeader(response.headerText, "Content-Length", value)) {
            const int32_t length = http::parseContentLength(value);
            info.mContentLength = length < 0 ? 0 : length;
        }
        if (http::findHeader(response.headerText, "Location", value))
            info.mLocation = KxString(value.c_str());
        if (mpListener) {
            mpListener->onResponse(&info);
            if (!response.body.empty())
                mpListener->onData(response.body.data(), uint32_t(response.body.size()));
            mpListener->onData(nullptr, 0);
        }
    } else if (mpListener) {
        mpListener->onError(-1);
    }
    setState(STATE_FINISHED);
}

int32_t cHttpClient::poll()
{
    switch (getState()) {
        case 1:
        case 2:
            setState(STATE_WAITING);
            return 1;
        case STATE_WAITING:
            return 1;
        case STATE_FINISHED:
            releaseRequest();
            return 1;
        default:
            return 0;
    }
}

void cHttpClient::releaseRequest()
{
    if (mRequest) {
        // A transfer still under way is stopped: no completion follows.
        http::cancel(mRequest);
        mRequest = 0;
    }
    freeGlobal(mpPath);
    mpPath = nullptr;
    mpBody = nullptr;
    mBodyLength = 0;
    setState(STATE_IDLE);
}
