#pragma once
#include <cstdint>

#include "engine/core/base/string.h"
#include "engine/framework/resource.h"
#include "engine/math/vector.h"

class KxGeometry;
class KxStreamReader;
class cAIQuadTree;

// The "way" resource: a way-point network. Numbered nodes with attribute
// and expansion words, an optional shape and links (each with its own
// words, cost, size and height), node groups and a quad tree over the
// nodes. A loaded resource keeps every word list in two pools. Owns all of
// it.
class rAIWayPoint : public cResource {
    KX_DTI_DECLARE(rAIWayPoint)

public:
    // A link to another node. Its words lie in the resource's pool while
    // mPooled is set and the list was not resized since.
    class Link : public KxObject {
        KX_DTI_DECLARE(Link)

    public:
        Link() = default;
        ~Link() override;
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;

        void registerProperties(KxPropertyList* list) override;

        uint32_t getAttribute(uint32_t i) { return i < attributeCount() ? mpAttribute[i] : 0; }
        void setAttribute(uint32_t value, uint32_t i);
        // A new zero-filled list of n words (old words are not kept); a
        // list in the pool is left there.
        void resizeAttribute(uint32_t n);
        uint32_t attributeCount() const
        {
            return mNumberOfAttribute < mAttributeCapacity ? mNumberOfAttribute : mAttributeCapacity;
        }
        // mID, the words and mCost of other.
        void copyFrom(const Link& other);

        uint8_t mPooled = 0;
        uint8_t mNumberOfAttribute = 0;
        uint16_t mID = 0;
        float mCost = 0.0f;
        float mSize = 0.0f;
        float mHeight = 0.0f;
        uint32_t* mpAttribute = nullptr;

    private:
        friend class rAIWayPoint;
        uint32_t mAttributeCapacity = 0;
        bool mbOwnAttribute = false;
    };

    // One way point.
    class Node : public KxObject {
        KX_DTI_DECLARE(Node)

    public:
        Node() = default;
        ~Node() override;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        void registerProperties(KxPropertyList* list) override;

        uint32_t getAttribute(uint32_t i) { return i < attributeCount() ? mpAttribute[i] : 0; }
        void setAttribute(uint32_t value, uint32_t i);
        void resizeAttribute(uint32_t n);
        uint32_t getExpData(uint32_t i) { return i < expDataCount() ? mpExpData[i] : 0; }
        void setExpData(uint32_t value, uint32_t i);
        void resizeExpData(uint32_t n);
        Link* getLinkEntry(uint32_t i) { return i < legacyLinkCount() ? &mpLink[i] : nullptr; }
        Link* getLinkPtr(uint32_t i) { return i < linkCount() ? &mpLinkPtr[i] : nullptr; }
        // Copy mID, the words and mCost of link into entry i (in range).
        void setLink(Link* link, uint32_t i);
        void setLinkPtr(Link* link, uint32_t i);
        // n default links in place of the old ones.
        void resizeLink(uint32_t n);
        void resizeLinkPtr(uint32_t n);
        KxGeometry* getGeometry() { return mpGeometry; }
        // Deletes the old shape; only shapes are taken.
        void setGeometry(KxObject* shape);

        uint32_t attributeCount() const
        {
            return mNumberOfAttribute < mAttributeCapacity ? mNumberOfAttribute : mAttributeCapacity;
        }
        uint32_t expDataCount() const
        {
            return mNumberOfExpData < mExpDataCapacity ? mNumberOfExpData : mExpDataCapacity;
        }
        uint32_t linkCount() const { return mNumberOfLink < mLinkPtrCapacity ? mNumberOfLink : mLinkPtrCapacity; }
        uint32_t legacyLinkCount() const
        {
            return mNumberOfLegacyLink < mLegacyLinkCapacity ? mNumberOfLegacyLink : mLegacyLinkCapacity;
        }

        uint8_t mPooled = 0;
        uint16_t mID = 0;
        uint16_t mNumberOfAttribute = 0;
        uint16_t mNumberOfLink = 0;
        uint8_t mType = 0;
        uint8_t mNumberOfExpData = 0;
        KxGeometry* mpGeometry = nullptr;
        uint32_t* mpExpData = nullptr;
        uint32_t* mpAttribute = nullptr;
        Link* mpLinkPtr = nullptr;
        KxVector3 mPos{};
        uint16_t mNumberOfLegacyLink = 0;
        Link* mpLink = nullptr;

    private:
        friend class rAIWayPoint;
        uint32_t mAttributeCapacity = 0;
        uint32_t mExpDataCapacity = 0;
        uint32_t mLinkPtrCapacity = 0;
        uint32_t mLegacyLinkCapacity = 0;
        bool mbOwnAttribute = false;
        bool mbOwnExpData = false;
    };

    // A group of node numbers.
    class Group : public KxObject {
        KX_DTI_DECLARE(Group)

    public:
        Group() = default;
        ~Group() override;
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

        void registerProperties(KxPropertyList* list) override;

        uint32_t getNodeIndex(uint32_t i) { return i < nodeCount() ? mpNodeIndex[i] : 0; }
        void setNodeIndex(uint32_t value, uint32_t i);
        // A new zero-filled list; a list in the pool is left there.
        void resizeNodeIndex(uint32_t n);
        uint32_t nodeCount() const { return mNumberOfNode < mCapacity ? mNumberOfNode : mCapacity; }

        uint8_t mPooled = 0;
        uint32_t mNumberOfNode = 0;
        uint32_t* mpNodeIndex = nullptr;

    private:
        friend class rAIWayPoint;
        uint32_t mCapacity = 0;
        bool mbOwnList = false;
    };

    struct CoreHeader {
        uint32_t magic = 0x00594157;
        uint32_t version = 37;
        uint32_t expansion = 0;
    };

    static constexpr uint32_t kMagic = 0x00594157; // "WAY"
    static constexpr uint32_t kVersion = 37;
    // Saving with a version up to this one writes the legacy lists.
    static constexpr uint32_t kLastLegacyVersion = 35;

    rAIWayPoint();
    ~rAIWayPoint() override;
    rAIWayPoint(const rAIWayPoint&) = delete;
    rAIWayPoint& operator=(const rAIWayPoint&) = delete;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "way"; }
    // False for a wrong magic or version (only the header words change) and
    // for a file whose counts the data cannot hold, whose lists overrun the
    // pools the header sizes or whose tree is deeper than eight levels (the
    // resource is then empty).
    bool load(KxStream* stream) override;
    bool save(KxStream* stream) override;
    void unload() override;

    // Resizes the legacy group list (n default groups).
    void resizeLegacyGroup(uint32_t n);
    Group* getGroup(uint32_t i) { return i < mNumberOfGroup ? &mpGroup[i] : nullptr; }
    Group* getLegacyGroup(uint32_t i) { return i < mNumberOfLegacyGroup ? &mpLegacyGroup[i] : nullptr; }

    CoreHeader mCoreHeader;
    uint32_t mNumberOfIndex = 0;
    uint32_t mNumberOfGroupIndex = 0;
    cAIQuadTree* mpQuadTree = nullptr;
    KxString mName;
    uint32_t mNumberOfNode = 0;
    Node** mpNodeTable = nullptr;
    uint32_t* mpIndexPool = nullptr;
    Node* mpNodeArray = nullptr;
    uint32_t mTotalNumberOfAttribute = 0;
    uint32_t mTotalNumberOfLink = 0;
    uint32_t mTotalNumberOfLinkAttribute = 0;
    uint32_t mTotalNumberOfExpData = 0;
    uint32_t mNumberOfGroup = 0;
    Group* mpGroup = nullptr;
    uint32_t* mpGroupIndexPool = nullptr;
    uint32_t mNumberOfLegacyGroup = 0;
    Group* mpLegacyGroup = nullptr;
    // The tree box as the file gave it; saving writes it unchanged.
    KxVector3 mTreeBoxMax{};
    KxVector3 mTreeBoxMin{};

private:
    void clearWayPoint();
    bool readBody(KxStreamReader& reader);
    bool readNode(KxStreamReader& reader, Node& node, uint64_t& used);
    bool readTree(KxStreamReader& reader);
    bool readGroups(KxStreamReader& reader);
};
