#pragma once

// Installs the static collision world's sweeps for chains (the collision
// system does when it starts).
void installChainWorld();
