#pragma once
#include <cstdint>
#include <cstring>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_lobby_info.h"
#include "engine/network/platform/net_score_record.h"
#include "engine/network/session/net_session_database.h"

class KxPropertyList;

namespace nNetwork {

// Handles that show matchmaking records to tools and the property text
// formats: each holds a pointer to a record it does not own and registers
// the record's fields as properties; an unbound handle shows nothing.

// One search key: "Type", "Value".
class SearchKeyPtr : public KxObject {
    KX_DTI_DECLARE(SearchKeyPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(SearchKeyList::Key* key);
    // The key part of a filter, laid out apart from a key record.
    void bind(int32_t* type, uint32_t* value);
    bool isBound() const { return mpType != nullptr; }

private:
    int32_t* mpType = nullptr;
    uint32_t* mpValue = nullptr;
};

// A host's key list: its fields, then its 8 keys as "mList".
class SearchKeyListPtr : public KxObject {
    KX_DTI_DECLARE(SearchKeyListPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(SearchKeyList* record);
    SearchKeyPtr& getKey(int32_t i) { return mList[i & (SearchKeyList::kMaxKeys - 1)]; }

private:
    SearchKeyList* mpRecord = nullptr;
    SearchKeyPtr mList[SearchKeyList::kMaxKeys];
};

// One filter: its key part, then "Operator" and "Target".
class SearchFilterPtr : public KxObject {
    KX_DTI_DECLARE(SearchFilterPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(SearchFilterList::Filter* record);

private:
    SearchFilterList::Filter* mpRecord = nullptr;
    SearchKeyPtr mKey;
};

// A searcher's filter list: its fields, then its 8 filters as "mList".
class SearchFilterListPtr : public KxObject {
    KX_DTI_DECLARE(SearchFilterListPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(SearchFilterList* record);
    SearchFilterPtr& getFilter(int32_t i) { return mList[i & (SearchFilterList::kMaxFilters - 1)]; }

private:
    SearchFilterList* mpRecord = nullptr;
    SearchFilterPtr mList[SearchFilterList::kMaxFilters];
};

// A lobby's binary data: "mpBinary->mBuffer" (256 bytes) and
// "mpBinary->mDataLength".
class BinaryPtr : public KxObject {
    KX_DTI_DECLARE(BinaryPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(BinaryBlock* record) { mpBinary = record; }
    // The whole block cleared, then size bytes (at most its capacity).
    void setBlock(const void* data, uint32_t size);

private:
    BinaryBlock* mpBinary = nullptr;
};

// A session description: its key list, the local-network session id
// ("NONCE", "IP", "PORT"; zero for platform lobbies) and its binary data.
class SessionInfoPtr : public KxObject {
    KX_DTI_DECLARE(SessionInfoPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(LobbyInfo* record);
    SearchKeyListPtr& getKeys() { return mKeys; }
    BinaryPtr& getBinary() { return mBinary; }

private:
    LobbyInfo* mpRecord = nullptr;
    SearchKeyListPtr mKeys;
    BinaryPtr mBinary;
};

// One search result: "Name", "Rtt" (ms), then its description's
// properties.
class SearchResultPtr : public KxObject {
    KX_DTI_DECLARE(SearchResultPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(SessionDatabase::SearchResult* record);
    SessionInfoPtr& getInfo() { return mInfo; }
    const char* getName() const { return mpRecord ? mpRecord->mName : ""; }

private:
    SessionDatabase::SearchResult* mpRecord = nullptr;
    SessionInfoPtr mInfo;
};

// The search results as one list property, "SearchResultList": its count
// is the result count (negative read as 0, at most 32 stored), element i
// the result handle bound to result i.
class SearchResultListPtr : public KxObject {
    KX_DTI_DECLARE(SearchResultListPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(SessionDatabase::SearchResultList* record);
    uint32_t getCount() const;
    void setCount(uint32_t count);
    KxObject* getResult(uint32_t i);

private:
    SessionDatabase::SearchResultList* mpRecord = nullptr;
    SearchResultPtr mList[SessionDatabase::kMaxResults];
};

// One leaderboard score option: "Kind", then its 8-byte value seen as
// each of the types a kind can name.
class ScoreOptionPtr : public KxObject {
    KX_DTI_DECLARE(ScoreOptionPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(KxNetScoreOption* record) { mpRecord = record; }

    int8_t getInt8() const { return read<int8_t>(); }
    void setInt8(int8_t v) { write(v); }
    int16_t getInt16() const { return read<int16_t>(); }
    void setInt16(int16_t v) { write(v); }
    int32_t getInt32() const { return read<int32_t>(); }
    void setInt32(int32_t v) { write(v); }
    int64_t getInt64() const { return read<int64_t>(); }
    void setInt64(int64_t v) { write(v); }
    float getFloat32() const { return read<float>(); }
    void setFloat32(float v) { write(v); }
    double getFloat64() const { return read<double>(); }
    void setFloat64(double v) { write(v); }
    uint64_t getTime() const { return read<uint64_t>(); }
    void setTime(uint64_t v) { write(v); }

private:
    // The value's first sizeof(T) bytes, as the platform stores a kind's
    // value.
    template <class T>
    T read() const
    {
        T v{};
        if (mpRecord)
            std::memcpy(&v, mpRecord->mValue, sizeof(T));
        return v;
    }
    template <class T>
    void write(T v)
    {
        if (mpRecord)
            std::memcpy(mpRecord->mValue, &v, sizeof(T));
    }

    KxNetScoreOption* mpRecord = nullptr;
};

// One leaderboard update: "BoardId", "UniqueId", "Value", "OptionNum" and
// its 8 options as "mScoreOptionPtr".
class UpdaterPtr : public KxObject {
    KX_DTI_DECLARE(UpdaterPtr)

public:
    void registerProperties(KxPropertyList* list) override;
    void bind(KxNetScoreUpdate* record);
    ScoreOptionPtr& getOption(int32_t i) { return mList[i & (KxNetScoreUpdate::kMaxOptions - 1)]; }

private:
    KxNetScoreUpdate* mpRecord = nullptr;
    ScoreOptionPtr mList[KxNetScoreUpdate::kMaxOptions];
};

} // namespace nNetwork
