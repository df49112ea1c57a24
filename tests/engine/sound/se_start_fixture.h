#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/sound/sound_request.h"
#include "engine/sound/sound_system.h"
#include "tests/engine/framework/resource_fixture.h"
#include "tests/engine/sound/parking_clock.h"
#include "tests/engine/sound/sound_table_writers.h"

// A sound system whose update thread stays parked, over a resource system
// holding one request table and its bank, for tests of sound effects that
// start from their requests.

using SeEntryOffset = rSoundBank::Entry;
using SeRequestOffset = rSoundRequest::Request;

// A start request playing bank request `bankRequest`, centred, unlinked.
inline TestSeRequest startRequest(uint16_t number, uint16_t bankRequest = 0)
{
    TestSeRequest r = seRequest(number, 0);
    r.u32(SeRequestOffset::TYPE, 1)
        .u16(SeRequestOffset::LINK, 0xFFFF)
        .u16(SeRequestOffset::BANK_REQUEST, bankRequest)
        .u16(SeRequestOffset::PAN, 64);
    r.f32(SeRequestOffset::REVERB_SEND, -100.0f).f32(SeRequestOffset::LFE, -100.0f);
    return r;
}

// A tone without a wave: it starts without a source and plays until stopped.
inline TestBankEntry tone(uint8_t flags = 0)
{
    TestBankEntry e = bankEntry(0, 0, flags);
    e.record.u8(SeEntryOffset::NO_WAVE_MODE, 1).u8(SeEntryOffset::VOLUME, 127).u8(SeEntryOffset::KEY_VOLUME, 127);
    e.record.u8(SeEntryOffset::KEY_VOLUME + 1, 127);
    return e;
}

// The sound system with a request table whose bank requests each play the
// entry of the same index.
class SeStart : public ResourceFixture {
protected:
    explicit SeStart(platform::audio::AudioBackend backend = platform::audio::AudioBackend::NoDevice)
        : mBackend(backend)
    {}
    void SetUp() override
    {
        ResourceFixture::SetUp();
        mParked = std::make_unique<ParkedSound>(mBackend);
    }
    void TearDown() override
    {
        if (mpTable) {
            mpTable->release();
        }
        mParked.reset();
        ResourceFixture::TearDown();
    }

    sSound& sound() { return mParked->sound; }

    void load(const std::vector<TestSeRequest>& requests, const std::vector<TestBankEntry>& entries,
              const std::vector<TestBankRequest>& extra = {})
    {
        std::vector<TestBankRequest> bankRequests;
        for (uint32_t i = 0; i < entries.size(); ++i) {
            bankRequests.push_back({uint16_t(i), i, 1, 0});
        }
        bankRequests.insert(bankRequests.end(), extra.begin(), extra.end());
        writeNative("snd/bank.sbkr", buildBank(bankRequests, entries).text());
        writeNative("snd/table.srqr", buildRequestTable(requests, {"snd\\bank"}).text());
        mpTable = static_cast<rSoundRequest*>(get(rSoundRequest::DTI(), "snd\\table", sResource::FLAG_LOAD_NOW));
        ASSERT_NE(mpTable, nullptr);
    }

    // Advances the clock, then one frame step and one tick.
    void step(int64_t ms = 0)
    {
        mParked->clock.advanceMs(ms);
        sound().move();
        sound().tick();
    }

    // Handles in use, by table index.
    std::vector<uint32_t> playing()
    {
        std::lock_guard update(sound().getUpdateLock());
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < sSound::kSeHandleNum; ++i) {
            if (sound().getSeHandle(i).state != cSoundHandle::FREE) {
                out.push_back(i);
            }
        }
        return out;
    }
    cSoundSeHandle& handle(uint32_t i) { return sound().getSeHandle(i); }
    // The serial of the youngest handle in use.
    int32_t newestSerial()
    {
        int32_t serial = -1;
        for (uint32_t i : playing()) {
            serial = std::max(serial, handle(i).mSerial);
        }
        return serial;
    }

    platform::audio::AudioBackend mBackend;
    std::unique_ptr<ParkedSound> mParked;
    rSoundRequest* mpTable = nullptr;
};
