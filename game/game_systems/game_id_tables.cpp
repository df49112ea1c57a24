#include "game/game_systems/game_id_tables.h"

#include <iterator>

namespace nGameIdTable {

namespace {

constexpr uint32_t kEndA = 0;
constexpr uint32_t kTableA[32] = {0x145, 0x146, 0x147, 0x149, 0x301, 0x304, 0x305, kEndA};

constexpr uint32_t kEndB = 0xFFFF;
constexpr uint32_t kTableB[] = {0x100,  0x300,  0x400,  0x900,  0x1000, 0x1200, 0x1300, 0x1400, 0x1500, 0x1600,
                                0x1700, 0x2000, 0x2200, 0x2400, 0x2500, 0x3200, 0x3300, 0x3400, 0x3600, 0x3800,
                                0x4100, 0x4200, 0x4300, 0x4400, 0x4500, 0x4600, 0x4700, kEndB};

struct IdFlag {
    uint16_t id;
    uint16_t flag;
};
constexpr IdFlag kTableH[] = {
    {261, 1}, {262, 1}, {263, 1}, {264, 1}, {265, 1}, {268, 1}, {269, 1}, {271, 1}, {272, 1}, {277, 1},
    {278, 1}, {279, 1}, {280, 1}, {284, 1}, {285, 1}, {286, 1}, {293, 1}, {294, 1}, {295, 1}, {296, 1},
    {300, 1}, {301, 1}, {302, 1}, {303, 1}, {304, 1}, {309, 1}, {310, 1}, {314, 1}, {315, 1}, {362, 1},
    {363, 1}, {364, 1}, {365, 1}, {366, 1}, {367, 1}, {368, 1}, {369, 1}, {370, 1}, {371, 1}, {372, 1},
    {373, 1}, {374, 1}, {375, 1}, {376, 1}, {320, 0}, {321, 0}, {323, 0}, {324, 0}, {325, 0}, {326, 0},
    {327, 0}, {328, 0}, {329, 0}, {330, 0}, {331, 0}, {332, 0}, {333, 0}, {334, 0}, {341, 0}, {342, 0},
    {343, 0}, {346, 0}, {347, 0}, {258, 0}, {344, 0}, {335, 0}, {336, 0},
};
static_assert(std::size(kTableH) == 67);

constexpr uint32_t kTableJ[] = {0, 1, 2, 3, 4};
constexpr uint32_t kNotFoundJ = 9;

} // namespace

uint32_t countA()
{
    uint32_t n = 0;
    while (n < std::size(kTableA) && kTableA[n] != kEndA)
        ++n;
    return n;
}

int32_t findA(uint32_t value)
{
    if (value == kEndA)
        return -1;
    for (uint32_t i = 0; i < countA(); ++i) {
        if (kTableA[i] == value)
            return int32_t(i);
    }
    return -1;
}

uint32_t getA(uint32_t index)
{
    return index < countA() ? kTableA[index] : kEndA;
}

uint32_t countB()
{
    uint32_t n = 0;
    while (n < std::size(kTableB) && kTableB[n] != kEndB)
        ++n;
    return n;
}

uint32_t getB(uint32_t index)
{
    return index < countB() ? kTableB[index] : kEndB;
}

int32_t findB(uint32_t value)
{
    if (value == kEndB)
        return -1;
    for (uint32_t i = 0; i < countB(); ++i) {
        if (kTableB[i] == value)
            return int32_t(i);
    }
    return -1;
}

int32_t findH(uint32_t id)
{
    for (uint32_t i = 0; i < std::size(kTableH); ++i) {
        if (kTableH[i].id == (id & 0xFFFF))
            return int32_t(i);
    }
    return -1;
}

uint32_t getJ(uint32_t index)
{
    return index < std::size(kTableJ) ? kTableJ[index] : kNotFoundJ;
}

} // namespace nGameIdTable
