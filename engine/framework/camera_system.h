#pragma once
#include <cstdint>

#include "engine/core/base/rect.h"
#include "engine/framework/system.h"
#include "engine/math/matrix44.h"
#include "engine/math/vector.h"

class cDraw;
class cResource;
class uCamera;
namespace nDraw {
class Scene;
}

// What the camera system needs of the renderer. The render library sits
// above this one and registers these functions when it is linked in;
// without them the screen is empty and nothing is recorded.
struct CameraDrawInterface {
    // The render system's screen size (0 x 0 without one).
    void (*getScreenSize)(uint32_t& outWidth, uint32_t& outHeight);
    // The size of a scene texture in pixels.
    void (*getSceneTextureSize)(cResource* texture, int32_t& outWidth, int32_t& outHeight);
    // The scene set-up's background colour and the occluder system's reset
    // before the viewports of a display are recorded.
    void (*beginViewports)(nDraw::Scene* scene, uint32_t bgColor);
    // Scene pass 0, the priority part of the state word and the list's group.
    void (*beginViewport)(cDraw* list, uint32_t priority, uint32_t group);
    // The list's camera block with the scene system's tone map and scene
    // set-up and the shadow hook; previous holds previous view x previous
    // projection, previous view and previous projection (parameter slot 353).
    void (*setCamera)(cDraw* list, const KxMatrix44& view, const KxMatrix44& projection, const KxRect& rect,
                      float focusDistance, const KxMatrix44 (&previous)[3]);
    // The camera key, then the scene's recording start: into the scene
    // texture's scene and branch when there is one, else into scene and
    // the "Scene" branch.
    void (*drawScene)(cDraw* list, uint32_t cameraKey, cResource* sceneTexture, nDraw::Scene* scene);
    void (*endScene)(cDraw* list);
    // Viewport rect and a clear of colour, depth and stencil.
    void (*clearRect)(cDraw* list, const KxRect& rect, const float (&color)[4]);
};

// The camera system: the eight viewports of the screen. Each binds a
// camera unit to a rectangle of a display or of a scene texture. Once a
// frame it takes the cameras' matrices (keeping the previous frame's) and
// rebuilds each viewport's frustum; when a display is recorded it sets the
// visible viewports up as camera blocks and has the unit system draw into
// them, and fills what no viewport covers. One instance, reached through
// mpInstance; the game derives its own.
class sCamera : public cSystem {
    KX_DTI_DECLARE(sCamera)

public:
    static constexpr uint32_t kViewportNum = 8;
    static constexpr uint32_t kBlankRectMax = 32;
    // The parameter slot of the previous frame's matrices.
    static constexpr uint32_t kPreviousMatrixSlot = 353;
    static constexpr float kDefaultFocusDistance = 100.0f;
    static constexpr uint32_t kDefaultBGColor = 0xFF404040;
    static constexpr uint32_t kDefaultBlankColor = 0xFF000000;

    enum Mode : uint8_t {
        MODE_FULL = 0,
        MODE_FREE = 1,
        MODE_TOP = 2,
        MODE_BOTTOM = 3,
        MODE_LEFT = 4,
        MODE_RIGHT = 5,
        MODE_TOP_LEFT = 6,
        MODE_BOTTOM_LEFT = 7,
        MODE_TOP_RIGHT = 8,
        MODE_BOTTOM_RIGHT = 9,
        MODE_VIRTUAL = 10,
    };

    // One viewport: a camera, a region and a priority.
    class Viewport : public KxObject {
        KX_DTI_DECLARE(Viewport)

    public:
        Viewport();
        ~Viewport() override;
        void registerProperties(KxPropertyList* list) override;

        // Releases the old texture and holds the new one.
        void setSceneTexture(cResource* texture);
        cResource* getSceneTexture() const { return mpSceneTexture; }

        // The world-space frustum planes (nx, ny, nz, d), normals inward:
        // left, right, top, bottom, near, far.
        const KxVector4* getFrustum() const { return mFrustum; }
        const KxMatrix44& getView() const { return mView; }
        const KxMatrix44& getProjection() const { return mProjection; }
        const KxMatrix44& getPrevView() const { return mPrevView; }
        const KxMatrix44& getPrevProjection() const { return mPrevProjection; }

        uCamera* mpCamera = nullptr;
        uCamera* mpTestCamera = nullptr;
        bool mVisible = false;
        uint8_t mNo = 0;
        uint8_t mPriority = 0;
        uint8_t mMode = MODE_FULL;
        uint8_t mDisplay = 0;
        KxRect mRegion;

    private:
        friend class sCamera;
        KxObject* getCameraObject() const;
        void setCameraObject(KxObject* object);
        KxObject* getTestCameraObject() const;
        void setTestCameraObject(KxObject* object);
        KxObject* getSceneTextureObject() const;
        void setSceneTextureObject(KxObject* object);

        cResource* mpSceneTexture = nullptr;
        KxVector4 mFrustum[6] = {};
        KxMatrix44 mView;
        KxMatrix44 mProjection;
        KxMatrix44 mPrevView;
        KxMatrix44 mPrevProjection;
    };

    sCamera();
    ~sCamera() override;
    void registerProperties(KxPropertyList* list) override;

    // Every viewport loses its camera and scene texture, hides (viewport 0
    // shows), takes mode 0 and its default priority; colours to defaults.
    void reset() override;
    // The per-frame step: update.
    void move() override;
    // Regions, aspects, matrices (previous kept unless frozen) and
    // frustums of the eight viewports.
    virtual void update();
    // Records the visible viewports of display into list.
    virtual void drawViewports(cDraw* list, nDraw::Scene* scene, uint32_t display);

    // Fills the parts of rect that no visible viewport without scene
    // texture covers with mBlankColor.
    void drawBlank(cDraw* list, const KxRect& rect);
    // The list's camera block for a viewport; false when it is not visible.
    bool setupViewportCamera(Viewport& viewport, cDraw* list);
    // Rebuilds the frustum of every viewport showing camera while the
    // camera is active. Cameras call it from their third pass.
    void updateCameraFrustum(uCamera* camera);

    bool isVisibleSphere(uint32_t viewport, const KxVector3& centre, float radius) const;
    bool isVisibleBox(uint32_t viewport, const KxVector3& minimum, const KxVector3& maximum) const;

    // The rectangles of rect left after taking out every visible viewport
    // without scene texture; a subtraction that would overflow the list
    // leaves the rectangle it would split whole. Answers the count.
    uint32_t getBlankRects(const KxRect& rect, KxRect (&out)[kBlankRectMax]) const;

    Viewport& getViewport(uint32_t i) { return mViewport[i & 7]; }
    const Viewport& getViewport(uint32_t i) const { return mViewport[i & 7]; }
    const KxRect& getScreenRect() const { return mScreenRect; }
    // The camera key of a region: CRC-32 of its 16 bytes.
    static uint32_t regionKey(const KxRect& region);

    static void setDrawInterface(const CameraDrawInterface* table);
    static const CameraDrawInterface* getDrawInterface();

    static sCamera* mpInstance;

    float mProjectionOffset[2] = {0.0f, 0.0f};
    float mBlendFactor = 0.0f;
    float mWorldBlendFactor = 0.0f;
    KxRect mVirtualRect;
    uint32_t mBlankColor = kDefaultBlankColor;
    uint32_t mBGColor = kDefaultBGColor;
    bool mPause = false;

private:
    Viewport* getViewportObject(uint32_t i) { return i < kViewportNum ? &mViewport[i] : nullptr; }
    void setViewportObject(Viewport* viewport, uint32_t i);
    uint32_t getViewportCount() const { return kViewportNum; }
    void refreshScreen();
    void refreshRegion(Viewport& viewport) const;
    void rebuildFrustum(Viewport& viewport);

    Viewport mViewport[kViewportNum];
    KxRect mScreenRect;
};
