#pragma once
#include <cstdint>

#include "engine/core/object/dti.h"
#include "engine/framework/system.h"
#include "game/game_systems/player_skill_table.h"
#include "game/game_systems/weapon_parts_table.h"

// The game data tables the game area asks for: the weapon-parts and the
// player-skill tables, loaded from the resource system. One instance at a
// time; it has no per-frame work.
class sGameDataTableManager : public cSystem {
    KX_DTI_DECLARE(sGameDataTableManager)

public:
    sGameDataTableManager();
    // Gives both tables back.
    ~sGameDataTableManager() override;

    // Loads both tables now; a table that does not load leaves its holder
    // as it was (empty at first).
    void loadTables();
    // Column 1 / column 2 of the skill row of the key; 0 without one.
    float getSkillValue1(int32_t key) const;
    float getSkillValue2(int32_t key) const;

    const cWeaponPartsTable& getWeaponPartsTable() const { return mWeaponParts; }
    const cPlayerSkillTable& getPlayerSkillTable() const { return mPlayerSkill; }

    static sGameDataTableManager* mpInstance;

private:
    // Hands table to the holder named by the last element of its path.
    void setTable(const char* path, rExcelToolTable* table);

    cWeaponPartsTable mWeaponParts;
    cPlayerSkillTable mPlayerSkill;
};
