#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/network/platform/net_session.h"

// A session receiver that writes every report down: task outcomes by
// sequence and the other events as short texts ("added 1", "host 0",
// "fatal", "closed", ...). Session tests' nodes derive from it and add the
// link side.
namespace kxtest {

struct SessionRecorder : KxNetSessionReceiver {
    void onSessionClosed(KxNetSession*) override { log.push_back("closed"); }
    void onSessionFatal(KxNetSession*, const KxNetError& e) override
    {
        log.push_back("fatal");
        fatal = e.mNo;
    }
    void onSessionTaskReport(KxNetSession*, int32_t slot, uint32_t sequence, const KxNetError* failure) override
    {
        reports.push_back({slot, sequence, failure ? failure->mNo : 0});
    }
    void onMemberAdded(KxNetSession*, const KxNetSessionMemberView& v) override
    {
        log.push_back("added " + std::to_string(v.mSlot));
    }
    void onMemberRemoved(KxNetSession*, const KxNetSessionMemberView& v) override
    {
        log.push_back("removed " + std::to_string(v.mSlot));
    }
    void onHostMemberSet(KxNetSession*, const KxNetSessionMemberView& v) override
    {
        log.push_back("host " + std::to_string(v.mSlot));
        hostSlot = v.mSlot;
    }
    // "flags closed" for a closed (local network) or hidden (lobby) session.
    void onSessionFlagsChanged(KxNetSession*, bool closed) override
    {
        log.push_back(closed ? "flags closed" : "flags open");
    }
    void onSearchResults(KxNetSession*, int32_t count) override { log.push_back("results " + std::to_string(count)); }
    void onSearchDetails(KxNetSession*, int32_t index, const uint8_t*, uint32_t size) override
    {
        log.push_back("details " + std::to_string(index) + " " + std::to_string(size));
    }
    void onSearchResponseTime(KxNetSession*, int32_t index, uint64_t) override
    {
        log.push_back("time " + std::to_string(index));
    }

    // Queues a task on the recorded session and returns its sequence.
    uint32_t request(int32_t kind, std::initializer_list<uintptr_t> arguments = {})
    {
        std::vector<uintptr_t> a(arguments);
        return recorded->requestTask(kind, int32_t(a.size()), a.data());
    }
    struct Report {
        int32_t slot = 0;
        uint32_t sequence = 0;
        int32_t error = 0;
    };
    // The report of a task (slot 0 while it runs).
    Report reportOf(uint32_t sequence) const
    {
        for (const Report& r : reports)
            if (r.sequence == sequence)
                return r;
        return {};
    }
    bool has(const std::string& entry) const
    {
        for (const std::string& e : log)
            if (e == entry)
                return true;
        return false;
    }

    KxNetSession* recorded = nullptr;
    std::vector<std::string> log;
    std::vector<Report> reports;
    int32_t fatal = 0;
    int32_t hostSlot = -1;
};

} // namespace kxtest
