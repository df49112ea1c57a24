#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/base/string.h"
#include "engine/framework/system.h"
#include "engine/render/shader2_resource.h"

class cArea;
class rShaderPackage;

namespace platform::gfx {
class Shader;
class VertexDeclaration;
} // namespace platform::gfx

namespace nDraw {
class MaterialNull;
struct ShaderProgram;
} // namespace nDraw

// The shader system: holds the shader package, gives every package object
// its id, keeps the default value of every parameter slot, creates and
// shares the device shaders, declarations and programs, and follows the
// shader caches of the whole program, the current area and four extra
// sets. Turning a draw's parameters into a compiled variant is in
// shader_variant.cpp. One instance, reached through mpInstance; its lock
// is always taken (dynamic loading runs on job workers).
class sShader2 : public cSystem {
    KX_DTI_DECLARE(sShader2)

public:
    // The platform answered without a render system.
    static constexpr uint32_t kPlatformWithoutRender = 2;
    static constexpr uint32_t kMaxObjects = rShader2::kMaxObjects;
    static constexpr uint32_t kIndexMask = 0xFFF;
    static constexpr uint32_t kHashShift = 12;
    static constexpr uint32_t kHashMask = 0xFFFFF;
    static constexpr uint32_t kMaxDeviceObjects = 8192;
    static constexpr uint32_t kMaxPrograms = 8192;
    static constexpr uint32_t kMaxReferenceRecords = 22;
    static constexpr uint32_t kMaxConflicts = 1024;
    static constexpr uint32_t kOutputEncodingNum = 16;
    static constexpr uint32_t kCacheSlots = 6;
    static constexpr uint32_t kExtraCaches = 4;
    static constexpr uint32_t kAreaNameSize = 260;
    // The package's lighting options: full and approximate lighting, with
    // the name hashes they have in the package build.
    static constexpr uint32_t kFullLightingOption = 2207;
    static constexpr uint32_t kApproximateLightingOption = 2209;
    static constexpr uint32_t kFullLightingHash = 0xB2191;
    static constexpr uint32_t kApproximateLightingHash = 0x7A5B5;
    // Device-object kinds and the area flag of both tables.
    enum DeviceObjectKind : uint32_t {
        DEVICE_VERTEX_SHADER = 1,
        DEVICE_PIXEL_SHADER = 2,
        DEVICE_DECLARATION = 4,
        DEVICE_PROGRAM = 5,
    };
    static constexpr uint32_t kAreaFlag = 0x80000000;
    // Limits of one program.
    static constexpr uint32_t kMaxKeyWords = 256;
    static constexpr uint32_t kMaxBindingWords = 512;
    static constexpr uint32_t kMaxProgramObjects = 512;

    // One parameter slot: a native value and its id.
    struct Param {
        uintptr_t mValue = 0;
        uint32_t mId = 0;
        bool operator==(const Param&) const = default;
    };
    using ParamTable = std::array<Param, kMaxObjects>;
    // Descriptor of an object: name hash (bits 0-19), switch children
    // (20-25), other children (26-31); its children, switches first.
    struct Descriptor {
        uint32_t mWord = 0;
        const uint16_t* mpChildren = nullptr;
        uint32_t getHash() const { return mWord & kHashMask; }
        uint32_t getSwitchNum() const { return mWord >> 20 & 0x3F; }
        uint32_t getOtherNum() const { return mWord >> 26 & 0x3F; }
    };
    // A switch option with a reference stand-in: while the switch selects
    // the listed option, a missing variant is retried with the reference.
    struct ReferenceRecord {
        uint32_t mSwitch = 0;
        Param mOption;
        Param mReference;
    };
    struct DeviceObject {
        void* mpObject = nullptr;
        uint32_t mKind = 0;
        uint32_t mKey = 0;
    };
    struct ProgramEntry {
        nDraw::ShaderProgram* mpProgram = nullptr;
        uint32_t mKind = 0;
        uint32_t mKey = 0;
        uint32_t mCheck = 0;
    };

    // The type record's form: the engine package, root cache loaded.
    sShader2();
    // Fetches the package at path (fatal "Shader compile failed. %s" when
    // it cannot be had); loads the root cache when asked.
    sShader2(const char* path, bool loadRootCache);
    // Takes over the caller's reference of an already built package.
    sShader2(rShader2* package, bool loadRootCache);
    ~sShader2() override;

    static sShader2* mpInstance;

    void registerProperties(KxPropertyList* list) override;
    // Rebuilds the index when asked; follows the innermost started area.
    void move() override;

    // The render system's feature level; 2 without a render system.
    virtual uint32_t getPlatform();
    // 0-2 "DX9", 3 "DX10", 4 "DX101", 5 "DX11", 6 "X360", 7 "PS3", 9 "VITA",
    // 10 "CAFE", 11 "PS4", 12 "XB1", others "Undefined"; -1 means
    // getPlatform().
    virtual const char* getPlatformName(int32_t platform);
    virtual const char* getTag();

    // ---- Objects ----

    // The id rebuilt from the package for an object whose hash is bits
    // 12-31 of id, else 0.
    uint32_t findObject(uint32_t id) const;
    uint32_t makeObjectCode(uint32_t index) const;
    // Linear search from index 1 by exact name; 0 when absent.
    uint32_t findObjectByName(const char* name) const;
    // Member word of a constant (element type, rows - 1, columns - 1,
    // offset field, buffer index), or 0; "<buffer>__packed<N>" names the
    // packed member in register N.
    uint32_t findConstant(const char* name) const;
    // The id a switch has while it selects option.
    static uint32_t selectId(uint32_t switchId, uint32_t optionId)
    {
        return ((switchId ^ optionId) & ~kIndexMask) | (optionId & kIndexMask);
    }

    uint32_t getObjectNum() const { return mObjectNum; }
    const rShader2::Object* getObject(uint32_t index) const;
    const Descriptor& getDescriptor(uint32_t index) const { return mDescriptors[index]; }
    const ParamTable& getDefaults() const { return mDefaults; }
    const uint32_t* getOutputEncodings() const { return mOutputEncodings; }
    std::span<const ReferenceRecord> getReferenceRecords() const { return {mReferences, mReferenceNum}; }
    rShader2* getPackage() const { return mpShader; }
    nDraw::MaterialNull* getNullMaterial() const { return mpNullMaterial; }
    bool isSRGBEnabled() const { return mbSRGBEnable; }
    // Asks the next move to rebuild the object index (the package reloaded).
    void requestIndexRebuild() { mbRebuildIndex = true; }

    // ---- Device objects and caches ----

    // Shared through the device-object table, keyed by the blob's hash
    // word and the area flag; null when the blob is malformed or the table
    // is full (nothing is left unowned).
    platform::gfx::Shader* getVertexShader(std::span<const uint8_t> blob, bool area);
    platform::gfx::Shader* getPixelShader(std::span<const uint8_t> blob, bool area);
    platform::gfx::VertexDeclaration* getVertexDeclaration(const uint32_t* layouts, std::span<const uint8_t> vertexBlob,
                                                           bool area);
    // The same device calls without the table (shader-cache packages).
    platform::gfx::Shader* createVertexShader(std::span<const uint8_t> blob);
    platform::gfx::Shader* createPixelShader(std::span<const uint8_t> blob);
    // Elements of the layouts of streams 0-3 concatenated, usages by
    // position; null when there is no device or the elements pass 16.
    platform::gfx::VertexDeclaration* createVertexDeclaration(const uint32_t* layouts);

    rShaderPackage* loadShaderCache(const char* name);
    void setExtraCache(uint32_t slot, rShaderPackage* cache);
    rShaderPackage* getCache(uint32_t slot) const { return slot < kCacheSlots ? mpCaches[slot] : nullptr; }
    void switchAreaCache(cArea* area);
    const char* getAreaCacheName() const { return mAreaCacheName.c_str(); }
    void countCacheConflicts();
    std::span<const uint32_t> getConflicts() const { return mConflicts; }
    uint32_t getConflictSIDNum() const { return mConflictSIDNum; }
    uint32_t getDuplicatedShader() const { return mDuplicatedShader; }

    void setApproximateLighting(bool on);
    void clearShader();
    bool getDynamicShaderLoading() const { return mDynamicShaderLoading; }
    void setDynamicShaderLoading(bool on);
    bool getUseReferenceShader() const { return mUseReferenceShader; }
    void setUseReferenceShader(bool on) { mUseReferenceShader = on; }

    std::span<const DeviceObject> getDeviceObjects() const { return mDeviceObjects; }
    std::span<const ProgramEntry> getPrograms() const { return mPrograms; }

    // ---- Variants (shader_variant.cpp) ----

    // Shader request: a variant named by its technique pass, layouts,
    // variant word and the switch overrides against the defaults.
    struct ShaderRequest {
        static constexpr uint32_t kFormat = 9;
        static constexpr uint32_t kFixedSize = 56;
        uint32_t mKey = 0;
        uint32_t mCheck = 0;
        uint32_t mFormat = kFormat;
        uint32_t mSize = kFixedSize;
        uint32_t mTechnique = 0;
        uint32_t mLayouts[4] = {};
        uint32_t mVariant = 0;
        uint32_t mReserved = 0;
        uint16_t mPass = 0;
        uint16_t mOverrideNum = 0;
        struct Override {
            uint32_t mEntry = 0;
            uint32_t mValue = 0;
        };
        std::vector<Override> mOverrides;
    };
    // The key words of a pass under params (at most 256); false when the
    // technique or pass does not exist or the words would pass 256.
    bool makeKeyWords(uint32_t technique, uint32_t pass, const ParamTable& params, const uint32_t* layouts,
                      uint32_t variant, std::vector<uint32_t>& out) const;
    // 0 (and check 0) when the pass has no key (no such pass, or more than
    // 256 words).
    uint32_t makeShaderKey(uint32_t technique, uint32_t pass, const ParamTable& params, const uint32_t* layouts,
                           uint32_t variant, uint32_t* outCheck) const;
    static uint32_t hashKeyWords(std::span<const uint32_t> words);
    static uint32_t checkKeyWords(std::span<const uint32_t> words);
    // The root, area and extra caches in that order; no lock (they change
    // only between frames).
    nDraw::ShaderProgram* findProgram(uint32_t key, uint32_t check) const;
    // params is the draw's table; the reference retry changes and restores
    // it.
    nDraw::ShaderProgram* findShader(uint32_t technique, uint32_t pass, ParamTable& params, const uint32_t* layouts,
                                     uint32_t variant, uint32_t fallback);
    nDraw::ShaderProgram* createProgram(uint32_t key, uint32_t check, std::span<const uint8_t> vertexBlob,
                                        std::span<const uint8_t> pixelBlob, const uint32_t* layoutBlock, bool area);
    // Appends a stage's bindings and referenced objects; the number of
    // binding words written, -1 when the blob is malformed or an array
    // would overflow (nothing usable then).
    int32_t buildBindings(std::span<const uint8_t> blob, std::vector<uint32_t>& objects, uint32_t* outHeader,
                          std::vector<uint32_t>& words, uint32_t* outOutputs);
    ShaderRequest createRequest(uint32_t key, uint32_t check, uint32_t technique, uint32_t pass,
                                const ParamTable& params, const uint32_t* layouts, uint32_t variant) const;
    bool isRequestCurrent(const ShaderRequest& request) const;
    KxString formatShaderKey(const ShaderRequest& request, const char* cacheName) const;
    void digestRequest(const ShaderRequest& request, uint32_t platform, uint8_t (&out)[20]) const;
    // Reference retry on a table: saves replaced entries into saved.
    struct SavedParam {
        uint32_t mSlot = 0;
        Param mParam;
    };
    void applyReferenceStates(ParamTable& params, std::vector<SavedParam>& saved) const;
    static void restoreReferenceStates(ParamTable& params, const std::vector<SavedParam>& saved);
    // The blob's hash word and code; false for a blob under one word.
    static bool splitBlob(std::span<const uint8_t> blob, uint32_t* outHash, std::span<const uint8_t>* outCode);

private:
    // A vertex or pixel shader of kind through the device-object table.
    platform::gfx::Shader* getShader(std::span<const uint8_t> blob, uint32_t kind,
                                     platform::gfx::Shader* (sShader2::*create)(std::span<const uint8_t>));
    void construct(rShader2* package, bool loadRootCache);
    void registerPackage(rShader2* package);
    void buildObjectIndex();
    void releaseDefaults();
    void buildOutputEncodings();
    void buildReferenceRecords();
    uint32_t findKindByName(const char* name, uint32_t kind) const;
    void releaseDeviceObjects(bool areaOnly);
    void releasePrograms(bool areaOnly);
    bool appendProgram(nDraw::ShaderProgram* program, uint32_t key, uint32_t check, bool area);
    void completeOpenFrame();
    void walkKey(uint32_t object, const ParamTable& params, std::vector<uint32_t>& words, uint32_t depth) const;
    void walkOverrides(uint32_t object, const ParamTable& params, std::vector<ShaderRequest::Override>& out,
                       std::vector<bool>& seen, uint32_t depth) const;
    void walkContent(uint32_t object, const ParamTable& params, std::vector<uint32_t>& words, uint32_t depth) const;
    void applyOverrides(const ShaderRequest& request, ParamTable& table) const;
    const rShader2::Pass* findPass(uint32_t technique, uint32_t pass, bool* outArea) const;
    bool keyOf(uint32_t technique, uint32_t pass, const ParamTable& params, const uint32_t* layouts, uint32_t variant,
               uint32_t* outKey, uint32_t* outCheck) const;
    // The variant with the reference options of the records in place of
    // the selected ones, when that makes another key.
    nDraw::ShaderProgram* findReference(uint32_t technique, uint32_t pass, ParamTable& params, const uint32_t* layouts,
                                        uint32_t variant, uint32_t key, uint32_t check) const;
    // Under the lock: the variant's own cache file, made into a program.
    nDraw::ShaderProgram* loadDynamic(uint32_t technique, uint32_t key, uint32_t check);
    void clearShaderEvent() { clearShader(); }

    rShader2* mpShader = nullptr;
    uint32_t mObjectNum = 0;
    std::vector<Descriptor> mDescriptors;
    std::vector<uint16_t> mChildList;
    std::vector<uint16_t> mSortedIndex;
    ParamTable mDefaults{};
    uint32_t mOutputEncodings[kOutputEncodingNum] = {};
    ReferenceRecord mReferences[kMaxReferenceRecords] = {};
    uint32_t mReferenceNum = 0;
    std::vector<DeviceObject> mDeviceObjects;
    std::vector<ProgramEntry> mPrograms;
    // The program table by (key, check word), for dynamic loading.
    std::unordered_map<uint64_t, nDraw::ShaderProgram*> mProgramIndex;
    rShaderPackage* mpCaches[kCacheSlots] = {};
    std::vector<uint32_t> mConflicts;
    std::string mAreaCacheName;
    nDraw::MaterialNull* mpNullMaterial = nullptr;
    bool mbRebuildIndex = false;
    bool mbSRGBEnable = true;

    uint32_t mShaderNum = 0;
    uint32_t mCacheNum = 0;
    bool mDynamicShaderLoading = false;
    bool mRequestOptimalShader = true;
    bool mTraceHLSLCode = false;
    bool mTracePreHLSLCode = false;
    bool mTracePreAssemblyCode = false;
    bool mUseReferenceShader = true;
    uint32_t mConflictSIDNum = 0;
    uint32_t mDuplicatedShader = 0;
};
