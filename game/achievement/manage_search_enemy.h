#pragma once
#include "engine/framework/system.h"

// The enemies' search of the players. So far a least form. Made and deleted
// through its own instance operations.
class sManageSearchEnemy : public cSystem {
    KX_DTI_DECLARE(sManageSearchEnemy)

public:
    sManageSearchEnemy();
    ~sManageSearchEnemy() override;

    // The instance, made (through the system factory) when there is none.
    static sManageSearchEnemy* createInstance();
    // Deletes the instance when there is one.
    static void releaseInstance();

    static sManageSearchEnemy* mpInstance;
};
