#pragma once
#include "engine/framework/system.h"

// The enemies' hearing of sounds. So far a least form. Made and deleted
// through its own instance operations.
class sDetectEnemySound : public cSystem {
    KX_DTI_DECLARE(sDetectEnemySound)

public:
    sDetectEnemySound();
    ~sDetectEnemySound() override;

    // The instance, made (through the system factory) when there is none.
    static sDetectEnemySound* createInstance();
    // Deletes the instance when there is one.
    static void releaseInstance();

    static sDetectEnemySound* mpInstance;
};
