#pragma once
#include <cstdint>

#include "engine/core/object/object.h"
#include "engine/network/platform/net_lobby_info.h"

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

} // namespace nNetwork
