#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/core/object/object.h"
#include "platform/http/http.h"

// One HTTP request at a time for the web-service client: the status with
// "Content-Length" and "Location", then the body, then an end mark, or an
// error, handed to a listener on the thread that pumps completions (the
// application's user-interface thread). The owner polls until idle.
class cHttpClient : public KxObject {
    KX_DTI_DECLARE(cHttpClient)

public:
    struct Info {
        int32_t mStatusCode = 0;
        int32_t mContentLength = 0;
        KxString mLocation;
    };
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onResponse(const Info* info) = 0;
        // data null and size 0 marks the end.
        virtual void onData(const uint8_t* data, uint32_t size) = 0;
        virtual void onError(int32_t code) = 0;
    };

    enum : int32_t { METHOD_GET = 0, METHOD_POST = 1 };
    enum : int32_t { STATE_IDLE = 0, STATE_WAITING = 3, STATE_FINISHED = 4 };

    cHttpClient();
    // Releases a request that is not idle (cancelling its transfer).
    ~cHttpClient() override;

    // 0 when sent, -1 otherwise (refused while not idle: nothing changes).
    int32_t request(Listener* listener, const char* baseUrl, const char* path, int32_t method, const char* headerText,
                    const uint8_t* body, uint32_t bodyLength);
    // 1 while a request is under way or was just released, 0 when idle.
    int32_t poll();
    // Frees the request and cancels a transfer still under way; idle.
    void releaseRequest();

    int32_t getState() const { return mState.load(std::memory_order_acquire); }
    int32_t getStatusCode() const { return mStatusCode.load(std::memory_order_acquire); }
    bool isResponseSeen() const { return mResponseSeen.load(std::memory_order_acquire); }
    void setUserAgent(const char* agent) { mpUserAgent = agent; }
    void setTimeout(uint64_t milliseconds) { mTimeout = milliseconds; }
    uint32_t* getOptions() { return mOptions; }

private:
    static void onComplete(void* context, const platform::http::Response& response);
    void complete(const platform::http::Response& response);
    void setState(int32_t state);
    // Sends the stored request; -1 and onError(-1) for an unsupported method.
    int32_t send(const char* baseUrl);

    Listener* mpListener = nullptr;
    int32_t mMethod = METHOD_GET;
    char* mpPath = nullptr;
    const uint8_t* mpBody = nullptr;
    uint32_t mBodyLength = 0;
    uint32_t mReserved[2] = {};
    const char* mpUserAgent = "";
    const char* mpHeaderText = nullptr;
    std::atomic<int32_t> mState{STATE_IDLE};
    std::atomic<int32_t> mStateTime{0};
    std::atomic<bool> mResponseSeen{false};
    uint32_t mOptions[5] = {0, 0, 2, 0, 0};
    KxString mText;
    uint64_t mTimeout = 0;
    platform::http::RequestId mRequest = 0;
    std::atomic<int32_t> mStatusCode{0};
};
