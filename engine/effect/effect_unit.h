#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/framework/coord.h"

class cDraw;

// uEffect: the unit that plays one effect list in the world, one particle
// manager per usable element. Created through its type record or the
// effect system's factory and owned by the unit system. So far what the
// units built on it use: its particle generators, each drawing itself into
// a list with an alpha and the effect's buffer for that list, the
// per-viewport alpha table, the hidden test and the path of its effect
// list; playing is not built yet.
class uEffect : public uCoord {
    KX_DTI_DECLARE(uEffect)

public:
    static constexpr uint32_t kViewportNum = 8;
    static constexpr uint32_t kListNum = 16;

    // A particle generator of the effect.
    class Generator {
    public:
        virtual ~Generator() = default;
        virtual void draw(cDraw* list, float alpha, void* buffer) = 0;
    };

    uEffect();
    ~uEffect() override;

    // Every generator with the alpha of the list's viewport, unless hidden.
    void draw(cDraw* list) override;
    void postMove() override;
    // True when the effect draws nothing.
    virtual bool isHidden() const { return mHidden; }

    // Viewports above 7 use entry 0.
    float getAlpha(uint32_t viewport) const { return mAlpha[viewport < kViewportNum ? viewport : 0]; }
    void setAlpha(uint32_t viewport, float alpha) { mAlpha[viewport % kViewportNum] = alpha; }
    // The path of the effect list, which names the effect's branches.
    const char* getEffectListPath() const { return mEffectListPath.c_str(); }
    void setEffectListPath(const char* path) { mEffectListPath = path ? path : ""; }
    // The effect's buffer for the list's worker.
    void* getBuffer(const cDraw* list);
    // Generators stay the caller's.
    void addGenerator(Generator* generator) { mGenerators.push_back(generator); }

    bool mHidden = false;

protected:
    // Each generator into list with alpha.
    void drawGenerators(cDraw* list, float alpha);

private:
    float mAlpha[kViewportNum];
    std::string mEffectListPath;
    std::vector<Generator*> mGenerators;
    // Per worker list: a word the generators may keep state in.
    uint64_t mBuffers[kListNum] = {};
};
