#include <curl/curl.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/http/http.h"

namespace platform::http {

namespace {

struct Transfer {
    RequestId id = 0;
    Request request;
    Completion completion = nullptr;
    void* context = nullptr;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    Response response;
    bool overCap = false;
};

struct Finished {
    RequestId id;
    Completion completion;
    void* context;
    Response response;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->response.body.size() + n > kMaxBodyBytes) {
        t->overCap = true;
        return 0; // aborts the transfer
    }
    t->response.body.insert(t->response.body.end(), data, data + n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    // A new status line starts the headers of a later response.
    if (line.starts_with("HTTP/"))
        t->response.headerText.clear();
    if (t->response.headerText.size() + n <= kMaxBodyBytes)
        t->response.headerText.append(line);
    return n;
}

bool schemeAllowed(std::string_view url)
{
    const auto lower = [](std::string_view s, std::string_view prefix) {
        if (s.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (char(std::tolower(uint8_t(s[i]))) != prefix[i])
                return false;
        return true;
    };
    return lower(url, "http://") || lower(url, "https://");
}

// The worker thread and the queues between it and the callers.
class Engine {
public:
    ~Engine()
    {
        {
            std::lock_guard hold(mLock);
            mQuit = true;
            if (CURLM* multi = mpMulti.load())
                curl_multi_wakeup(multi);
        }
        if (mThread.joinable())
            mThread.join();
    }

    RequestId send(const Request& request, Completion completion, void* context)
    {
        if (!schemeAllowed(request.url))
            return 0;
        auto transfer = std::make_unique<Transfer>();
        transfer->request = request;
        transfer->completion = completion;
        transfer->context = context;
        std::lock_guard hold(mLock);
        const RequestId id = ++mNextId;
        transfer->id = id;
        mIncoming.push_back(std::move(transfer));
        ++mPending;
        if (!mThread.joinable())
            mThread = std::thread([this] { run(); });
        if (CURLM* multi = mpMulti.load())
            curl_multi_wakeup(multi);
        return id;
    }

    void cancel(RequestId id)
    {
        std::lock_guard delivering(mDeliveryLock);
        std::lock_guard hold(mLock);
        const auto incoming = std::find_if(mIncoming.begin(), mIncoming.end(), [&](auto& t) { return t->id == id; });
        if (incoming != mIncoming.end()) {
            mIncoming.erase(incoming);
            --mPending;
            return;
        }
        const auto done = std::find_if(mFinished.begin(), mFinished.end(), [&](auto& f) { return f.id == id; });
        if (done != mFinished.end()) {
            mFinished.erase(done);
            --mPending;
            return;
        }
        if (mActiveIds.count(id)) {
            mCancelled.push_back(id);
            mActiveIds.erase(id);
            --mPending;
            if (CURLM* multi = mpMulti.load())
                curl_multi_wakeup(multi);
        }
    }

    uint32_t pump()
    {
        std::vector<Finished> ready;
        {
            std::lock_guard hold(mLock);
            ready.swap(mFinished);
        }
        uint32_t delivered = 0;
        for (Finished& f : ready) {
            std::lock_guard delivering(mDeliveryLock);
            {
                // Cancelled after it was taken from the queue: dropped.
                std::lock_guard hold(mLock);
                if (!mDeliverable.erase(f.id))
                    continue;
                --mPending;
            }
            if (f.completion)
                f.completion(f.context, f.response);
            ++delivered;
        }
        return delivered;
    }

    uint32_t pending()
    {
        std::lock_guard hold(mLock);
        return mPending;
    }

private:
    void start(std::unique_ptr<Transfer> t)
    {
        CURL* easy = curl_easy_init();
        if (!easy) {
            finish(std::move(t));
            return;
        }
        t->easy = easy;
        const Request& r = t->request;
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        const long seconds = r.timeoutSeconds ? long(r.timeoutSeconds) : long(kDefaultTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, t.get());
        // No "Expect: 100-continue" round trip; no content type of curl's
        // own (the caller's travels among its header lines).
        t->headers = curl_slist_append(t->headers, "Expect:");
        const bool typed = std::any_of(r.headers.begin(), r.headers.end(),
                                       [](const auto& h) { return strcasecmp(h.first.c_str(), "Content-Type") == 0; });
        if (!typed)
            t->headers = curl_slist_append(t->headers, "Content-Type:");
        for (const auto& [name, value] : r.headers) {
            // "Name;" sends a header with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            if (curl_slist* grown = curl_slist_append(t->headers, line.c_str()))
                t->headers = grown;
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);
        if (r.method == Method::Post) {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(r.hasBody ? r.body.size() : 0));
            static const char kNoBody[] = "";
            const void* body = r.hasBody && !r.body.empty() ? static_cast<const void*>(r.body.data()) : kNoBody;
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body);
        }
        curl_multi_add_handle(mpMulti.load(), easy);
        mActive.emplace(t->id, std::move(t));
    }

    void finish(std::unique_ptr<Transfer> t)
    {
        if (t->easy) {
            curl_multi_remove_handle(mpMulti.load(), t->easy);
            curl_easy_cleanup(t->easy);
        }
        curl_slist_free_all(t->headers);
        std::lock_guard hold(mLock);
        if (!mActiveIds.erase(t->id))
            return; // cancelled meanwhile
        if (t->overCap)
            t->response.success = false;
        mDeliverable.insert(t->id);
        mFinished.push_back({t->id, t->completion, t->context, std::move(t->response)});
    }

    void run()
    {
        mpMulti.store(curl_multi_init());
        for (;;) {
            std::vector<std::unique_ptr<Transfer>> incoming;
            std::vector<RequestId> cancelled;
            {
                std::lock_guard hold(mLock);
                if (mQuit)
                    break;
                incoming.swap(mIncoming);
                cancelled.swap(mCancelled);
                for (auto& t : incoming)
                    mActiveIds.insert(t->id);
            }
            for (RequestId id : cancelled) {
                auto it = mActive.find(id);
                if (it == mActive.end())
                    continue;
                curl_multi_remove_handle(mpMulti.load(), it->second->easy);
                curl_easy_cleanup(it->second->easy);
                curl_slist_free_all(it->second->headers);
                mActive.erase(it);
            }
            for (auto& t : incoming)
                start(std::move(t));
            int running = 0;
            curl_multi_perform(mpMulti.load(), &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(mpMulti.load(), &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                Transfer* raw = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
                auto it = mActive.find(raw->id);
                std::unique_ptr<Transfer> t = std::move(it->second);
                mActive.erase(it);
                long status = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                t->response.status = int32_t(status);
                t->response.success = message->data.result == CURLE_OK;
                finish(std::move(t));
            }
            curl_multi_poll(mpMulti.load(), nullptr, 0, 100, nullptr);
        }
        for (auto& [id, t] : mActive) {
            curl_multi_remove_handle(mpMulti.load(), t->easy);
            curl_easy_cleanup(t->easy);
            curl_slist_free_all(t->headers);
        }
        mActive.clear();
        std::lock_guard hold(mLock);
        curl_multi_cleanup(mpMulti.exchange(nullptr));
    }

    // Held through each delivery, so cancel waits for it.
    std::recursive_mutex mDeliveryLock;
    // Guards the queues, the id sets and the counters.
    std::mutex mLock;
    std::vector<std::unique_ptr<Transfer>> mIncoming;
    std::vector<RequestId> mCancelled;
    std::vector<Finished> mFinished;
    struct IdSet {
        std::vector<RequestId> ids;
        void insert(RequestId id) { ids.push_back(id); }
        bool erase(RequestId id)
        {
            auto it = std::find(ids.begin(), ids.end(), id);
            if (it == ids.end())
                return false;
            ids.erase(it);
            return true;
        }
        size_t count(RequestId id) const { return std::count(ids.begin(), ids.end(), id); }
    };
    // In flight on the worker (not cancelled), and finished but not yet
    // delivered.
    IdSet mActiveIds;
    IdSet mDeliverable;
    RequestId mNextId = 0;
    uint32_t mPending = 0;
    bool mQuit = false;
    // Made and freed by the worker thread; other threads only wake it.
    std::atomic<CURLM*> mpMulti{nullptr};
    std::unordered_map<RequestId, std::unique_ptr<Transfer>> mActive;
    std::thread mThread;
};

// Made by the first send only: a loop that pumps without ever sending
// never loads the transfer library.
std::atomic<Engine*> gpEngine{nullptr};

Engine& engine()
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    static Engine instance;
    gpEngine.store(&instance, std::memory_order_release);
    return instance;
}

} // namespace

RequestId send(const Request& request, Completion completion, void* context)
{
    return engine().send(request, completion, context);
}

void cancel(RequestId id)
{
    Engine* e = gpEngine.load(std::memory_order_acquire);
    if (id && e)
        e->cancel(id);
}

uint32_t pump()
{
    Engine* e = gpEngine.load(std::memory_order_acquire);
    return e ? e->pump() : 0;
}

uint32_t pending()
{
    Engine* e = gpEngine.load(std::memory_order_acquire);
    return e ? e->pending() : 0;
}

} // namespace platform::http
