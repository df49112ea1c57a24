#pragma once
#include "engine/core/io/blowfish.h"

// The web-service client's block cipher is the engine's one Blowfish.
using KxNetCipher = KxBlowfish;
