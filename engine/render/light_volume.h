#pragma once

class cDraw;
class uLight;

// The volume a light is drawn with in the deferred light passes, made for
// a light on first need. This form keeps no geometry: the shadow services
// give each local light kind its own volume.
class cLightVolume {
public:
    virtual ~cLightVolume() = default;

    // The volume for the light's class.
    static cLightVolume* create(uLight* light);

    // Follows the light's bounds once a frame.
    virtual void update(uLight* light);
    // Records the light's volume into the list.
    virtual void draw(cDraw* list, uLight* light);
};
