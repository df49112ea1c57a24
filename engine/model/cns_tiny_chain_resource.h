#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "engine/framework/resource.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

// The set-up of one tiny chain unit ("ctc"): the solver settings, the chain
// groups and the nodes of every group, read field by field. The unit copies
// them when the resource is given to it; the resource keeps nothing else.
class rCnsTinyChain : public cResource {
    KX_DTI_DECLARE(rCnsTinyChain)

public:
    static constexpr uint32_t kMagic = 0x00435443; // "CTC\0"
    static constexpr uint32_t kVersion = 22;
    static constexpr uint32_t kHeaderBytes = 60;
    static constexpr uint32_t kGroupBytes = 80;
    static constexpr uint32_t kNodeBytes = 96;

    // The 44-byte set-up header.
    struct Header {
        uint32_t groupNum = 0;
        uint32_t nodeNum = 0;
        uint32_t attr = 0;
        float stepTime = 0.0f;
        float gravityScaling = 0.0f;
        float globalDamping = 0.0f;
        float globalTransForceCoef = 0.0f;
        float springScaling = 0.0f;
        float windScaling = 0.0f;
        uint8_t solveStrNum = 0;
        uint8_t solveAngNum = 0;
        uint8_t solveMdlColNum = 0;
        uint8_t solveSelColNum = 0;
        uint8_t solveScrColNum = 0;
        uint8_t solveChnColNum = 0;
    };

    struct GroupRecord {
        uint32_t nodeNum = 0;
        uint32_t attr = 0;
        uint32_t colAttribute = 0;
        uint32_t colGroup = 0;
        uint32_t colType = 0;
        KxVector3 gravity;
        float damping = 0.0f;
        float transForceCoef = 0.0f;
        float springCoef = 0.0f;
        float windCoef = 0.0f;
        float limitForce = 0.0f;
        float frictionCoef = 0.0f;
        float reflectCoef = 0.0f;
    };

    struct NodeRecord {
        uint8_t jointNo = 0;
        uint8_t attr = 0;
        uint8_t attach = 0;
        uint8_t rotMode = 0;
        uint8_t angleMode = 0;
        uint8_t refJntNo = 0;
        uint8_t shapeObject = 0;
        uint8_t shapeScroll = 0;
        float r = 0.0f;
        KxMatrix44 angleAxis;
        float angleLimit = 0.0f;
        float mass = 0.0f;
        float elasticCoef = 0.0f;
    };

    rCnsTinyChain();
    ~rCnsTinyChain() override;

    void registerProperties(KxPropertyList* list) override;
    const char* getExtension() override { return "ctc"; }
    // False for a wrong magic or version, for counts the file cannot hold,
    // for group node counts that do not add up to the header's, and for a
    // file that ends early; a refused file leaves no records.
    bool load(KxStream* stream) override;
    // Clears the header and drops the records.
    void unload() override;

    const Header& getHeader() const { return mHeader; }
    std::span<const GroupRecord> getGroups() const { return mGroups; }
    std::span<const NodeRecord> getNodes() const { return mNodes; }

    // As a constraint resource: the identifier and priority a unit takes.
    uint32_t mID = 0;
    uint32_t mPri = 1000;
    uint32_t mMagic = kMagic;
    uint32_t mVersion = kVersion;

private:
    Header mHeader;
    std::vector<GroupRecord> mGroups;
    std::vector<NodeRecord> mNodes;
};
