#pragma once
#include "engine/framework/system.h"

// The sounds the enemies can hear. So far a least form. Made and deleted
// through its own instance operations.
class sEnemySound : public cSystem {
    KX_DTI_DECLARE(sEnemySound)

public:
    sEnemySound();
    ~sEnemySound() override;

    // The instance, made (through the system factory) when there is none.
    static sEnemySound* createInstance();
    // Deletes the instance when there is one.
    static void releaseInstance();

    static sEnemySound* mpInstance;
};
