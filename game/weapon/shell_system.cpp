#include "game/weapon/shell_system.h"

KX_DTI_DEFINE(sShell, sVyrModel, 0, 0)

sShell* sShell::mpInstance = nullptr;

sShell::sShell()
{
    mpInstance = this;
}

sShell::~sShell()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}
