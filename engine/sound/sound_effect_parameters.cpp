#include "engine/sound/sound_effect_parameters.h"

namespace {

// Pointers to the members in table order; integer members are flagged.
struct Member {
    int32_t SoundI3DL2Parameters::*integer;
    float SoundI3DL2Parameters::*real;
};

constexpr Member kMembers[SoundI3DL2Parameters::kValueNum] = {
    {&SoundI3DL2Parameters::room, nullptr},        {&SoundI3DL2Parameters::roomHF, nullptr},
    {nullptr, &SoundI3DL2Parameters::decayTime},   {nullptr, &SoundI3DL2Parameters::decayHFRatio},
    {&SoundI3DL2Parameters::reflections, nullptr}, {nullptr, &SoundI3DL2Parameters::reflectionsDelay},
    {&SoundI3DL2Parameters::reverb, nullptr},      {nullptr, &SoundI3DL2Parameters::reverbDelay},
    {nullptr, &SoundI3DL2Parameters::diffusion},   {nullptr, &SoundI3DL2Parameters::density},
    {nullptr, &SoundI3DL2Parameters::hfReference}, {nullptr, &SoundI3DL2Parameters::earlyReflectionScaler},
    {nullptr, &SoundI3DL2Parameters::lfReference}, {nullptr, &SoundI3DL2Parameters::roomLF},
};

} // namespace

float SoundI3DL2Parameters::get(uint32_t i) const
{
    if (i >= kValueNum)
        return 0.0f;
    return kMembers[i].integer ? float(this->*kMembers[i].integer) : this->*kMembers[i].real;
}

void SoundI3DL2Parameters::set(uint32_t i, float value)
{
    if (i >= kValueNum)
        return;
    if (kMembers[i].integer)
        this->*kMembers[i].integer = value > -2147483520.0f && value < 2147483520.0f ? static_cast<int32_t>(value) : 0;
    else
        this->*kMembers[i].real = value;
}
