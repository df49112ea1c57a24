#include "game/game_systems/game_data_table_manager.h"

#include <string>
#include <string_view>

#include "engine/framework/resource_system.h"

KX_DTI_DEFINE(sGameDataTableManager, cSystem, 0, 0)

sGameDataTableManager* sGameDataTableManager::mpInstance = nullptr;

namespace {

constexpr const char* kFolder = "soft\\chara";
constexpr const char* kTableNames[] = {"wp\\WeaponPartsTable\\WeaponPartsTable",
                                       "pl\\plcommon\\PlayerSkillCampaignTable"};

} // namespace

sGameDataTableManager::sGameDataTableManager()
{
    mpInstance = this;
}

sGameDataTableManager::~sGameDataTableManager()
{
    mWeaponParts.setTable(nullptr);
    mPlayerSkill.setTable(nullptr);
    if (mpInstance == this)
        mpInstance = nullptr;
}

void sGameDataTableManager::loadTables()
{
    sResource* resources = sResource::mpInstance;
    if (!resources)
        return;
    for (const char* name : kTableNames) {
        const std::string path = std::string(kFolder) + "\\" + name;
        cResource* resource = resources->getResource(&rExcelToolTable::DTI(), path.c_str(), sResource::FLAG_LOAD_NOW);
        if (!resource)
            continue;
        setTable(path.c_str(), static_cast<rExcelToolTable*>(resource));
        resource->release();
    }
}

void sGameDataTableManager::setTable(const char* path, rExcelToolTable* table)
{
    std::string_view last(path);
    if (const size_t slash = last.find_last_of("\\/"); slash != std::string_view::npos)
        last.remove_prefix(slash + 1);
    if (last.find("WeaponPartsTable") != std::string_view::npos)
        mWeaponParts.setTable(table);
    else if (last.find("PlayerSkillCampaignTable") != std::string_view::npos)
        mPlayerSkill.setTable(table);
}

float sGameDataTableManager::getSkillValue1(int32_t key) const
{
    cPlayerSkillTable::Skill skill;
    return mPlayerSkill.getSkill(key, &skill) ? skill.mValue1 : 0.0f;
}

float sGameDataTableManager::getSkillValue2(int32_t key) const
{
    cPlayerSkillTable::Skill skill;
    return mPlayerSkill.getSkill(key, &skill) ? skill.mValue2 : 0.0f;
}
