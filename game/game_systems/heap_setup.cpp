#include "game/game_systems/heap_setup.h"

#include <iterator>

#include "engine/core/base/string.h"
#include "engine/core/memory/allocator.h"
#include "engine/core/memory/allocator_category_list.h"
#include "engine/core/memory/scalable_allocator.h"

namespace {

struct ClassCategory {
    const char* name;
    KxMemoryAllocator::Category category;
};

// The class-to-category rows, in the order they are added.
const ClassCategory kClassCategories[] = {
    // DEFAULT
    {"sMain", KxMemoryAllocator::DEFAULT},
    {"sApp", KxMemoryAllocator::DEFAULT},
    {"sResource::RemoteInfo", KxMemoryAllocator::DEFAULT},
    {"KxAllocator", KxMemoryAllocator::DEFAULT},
    // GLOBAL
    {"KxPerformance", KxMemoryAllocator::GLOBAL},
    {"KxPerformanceCounter", KxMemoryAllocator::GLOBAL},
    {"KxPerformanceTimer", KxMemoryAllocator::GLOBAL},
    {"KxPreProcessor", KxMemoryAllocator::GLOBAL},
    {"KxPreProcessor::Include", KxMemoryAllocator::GLOBAL},
    {"KxPropertyObject", KxMemoryAllocator::GLOBAL},
    {"KxRegistry", KxMemoryAllocator::GLOBAL},
    {"KxStream", KxMemoryAllocator::GLOBAL},
    {"KxThread", KxMemoryAllocator::GLOBAL},
    {"KxFile", KxMemoryAllocator::GLOBAL},
    {"KxFile::FileInfo", KxMemoryAllocator::GLOBAL},
    {"cBlendState", KxMemoryAllocator::GLOBAL},
    {"cDraw", KxMemoryAllocator::GLOBAL},
    {"cArchiveLoader", KxMemoryAllocator::GLOBAL},
    {"KxObject_Game<KxMemoryAllocator::GLOBAL>", KxMemoryAllocator::GLOBAL},
    // STRING
    {"KxObject_Game<KxMemoryAllocator::STRING>", KxMemoryAllocator::STRING},
    // ARRAY
    {"KxArray", KxMemoryAllocator::ARRAY},
    {"KxTree", KxMemoryAllocator::ARRAY},
    {"KxMap", KxMemoryAllocator::ARRAY},
    {"KxDtiArray", KxMemoryAllocator::ARRAY},
    {"KxDtiSelecter", KxMemoryAllocator::ARRAY},
    {"KxPropertyList", KxMemoryAllocator::ARRAY},
    {"KxObject_Game<KxMemoryAllocator::ARRAY>", KxMemoryAllocator::ARRAY},
    // COLLISION
    {"KxCollision", KxMemoryAllocator::COLLISION},
    {"KxCollisionUtil", KxMemoryAllocator::COLLISION},
    {"KxGeometry", KxMemoryAllocator::COLLISION},
    {"KxCollisionGjk", KxMemoryAllocator::COLLISION},
    {"KxCollisionMpr", KxMemoryAllocator::COLLISION},
    {"KxCollisionEpa", KxMemoryAllocator::COLLISION},
    {"cDynamicBVHCollision", KxMemoryAllocator::COLLISION},
    {"nCollision", KxMemoryAllocator::COLLISION},
    {"nCollisionUtil", KxMemoryAllocator::COLLISION},
    {"KxObject_Game<KxMemoryAllocator::COLLISION>", KxMemoryAllocator::COLLISION},
    // TEMPORARY
    {"KxObject_Game<KxMemoryAllocator::TEMPORARY>", KxMemoryAllocator::TEMPORARY},
    // DEVELOP
    {"KxCollada", KxMemoryAllocator::DEVELOP},
    {"cUUID", KxMemoryAllocator::DEVELOP},
    {"nShaderCollection", KxMemoryAllocator::DEVELOP},
    {"nArchiveTest", KxMemoryAllocator::DEVELOP},
    {"cReleaseNote", KxMemoryAllocator::DEVELOP},
    {"cPropertySearch", KxMemoryAllocator::DEVELOP},
    {"cPropertySearch::ConditionStringEq", KxMemoryAllocator::DEVELOP},
    {"KxObject_Game<KxMemoryAllocator::DEVELOP>", KxMemoryAllocator::DEVELOP},
    // UI
    {"KxUI", KxMemoryAllocator::UI},
    {"KxCollisionUI", KxMemoryAllocator::UI},
    {"KxUIGraphics", KxMemoryAllocator::UI},
    {"KxObject_Game<KxMemoryAllocator::UI>", KxMemoryAllocator::UI},
    // RESOURCE
    {"cResource", KxMemoryAllocator::RESOURCE},
    {"nDraw", KxMemoryAllocator::RESOURCE},
    {"cSwingParameters", KxMemoryAllocator::RESOURCE},
    {"KxFCurve", KxMemoryAllocator::RESOURCE},
    {"KxFCurve::Key", KxMemoryAllocator::RESOURCE},
    {"nGraphComponent::Base", KxMemoryAllocator::RESOURCE},
    {"cBVHCollision", KxMemoryAllocator::RESOURCE},
    {"cGridCollision", KxMemoryAllocator::RESOURCE},
    {"cAIResource", KxMemoryAllocator::RESOURCE},
    {"cResourceData", KxMemoryAllocator::RESOURCE},
    {"nZone", KxMemoryAllocator::RESOURCE},
    {"cMetaSetPropertyData", KxMemoryAllocator::RESOURCE},
    {"cSbBatchTable", KxMemoryAllocator::RESOURCE},
    {"cSbLocalPrimInfo", KxMemoryAllocator::RESOURCE},
    {"AHCameraArea", KxMemoryAllocator::RESOURCE},
    {"AHCameraElement", KxMemoryAllocator::RESOURCE},
    {"AHCameraInfo", KxMemoryAllocator::RESOURCE},
    {"AHCameraSequenceList", KxMemoryAllocator::RESOURCE},
    {"AHEffectData", KxMemoryAllocator::RESOURCE},
    {"AreaHitShape", KxMemoryAllocator::RESOURCE},
    {"cAreaHitShapeData", KxMemoryAllocator::RESOURCE},
    {"cCameraInfo3", KxMemoryAllocator::RESOURCE},
    {"cCameraMotionElement", KxMemoryAllocator::RESOURCE},
    {"cCameraRailParam", KxMemoryAllocator::RESOURCE},
    {"cCameraSetElement", KxMemoryAllocator::RESOURCE},
    {"cGoalPos", KxMemoryAllocator::RESOURCE},
    {"cIdAnimDisp", KxMemoryAllocator::RESOURCE},
    {"cIdAnimVector3", KxMemoryAllocator::RESOURCE},
    {"cIdAnimColor", KxMemoryAllocator::RESOURCE},
    {"cIdAnimAlpha", KxMemoryAllocator::RESOURCE},
    {"cIdAnimUV", KxMemoryAllocator::RESOURCE},
    {"cIdAnim", KxMemoryAllocator::RESOURCE},
    {"cJointExBase", KxMemoryAllocator::RESOURCE},
    {"cLinkUnit", KxMemoryAllocator::RESOURCE},
    {"cMark", KxMemoryAllocator::RESOURCE},
    {"cParam", KxMemoryAllocator::RESOURCE},
    {"cPlActParam", KxMemoryAllocator::RESOURCE},
    {"cRoomParam", KxMemoryAllocator::RESOURCE},
    {"cScenario", KxMemoryAllocator::RESOURCE},
    {"cScenarioArg", KxMemoryAllocator::RESOURCE},
    {"cScenarioData", KxMemoryAllocator::RESOURCE},
    {"cScenarioParam", KxMemoryAllocator::RESOURCE},
    {"cScrHideArea", KxMemoryAllocator::RESOURCE},
    {"cScrHideNo", KxMemoryAllocator::RESOURCE},
    {"cScrHideList", KxMemoryAllocator::RESOURCE},
    {"cScrHiding", KxMemoryAllocator::RESOURCE},
    {"cSetInfoSmMiniGame::cSetInfoStep", KxMemoryAllocator::RESOURCE},
    {"cSetInfoSmMiniGame::cSetInfoStep::cMiniDemoSetting", KxMemoryAllocator::RESOURCE},
    {"cSMHideArea", KxMemoryAllocator::RESOURCE},
    {"cSMHideList", KxMemoryAllocator::RESOURCE},
    {"cSMHideShape", KxMemoryAllocator::RESOURCE},
    {"ChangeRhythmData", KxMemoryAllocator::RESOURCE},
    {"CommonEffectParam", KxMemoryAllocator::RESOURCE},
    {"HitInfo", KxMemoryAllocator::RESOURCE},
    {"MllData", KxMemoryAllocator::RESOURCE},
    {"nZone::ShapeInfoBase", KxMemoryAllocator::RESOURCE},
    {"QFPSElement", KxMemoryAllocator::RESOURCE},
    {"rVyrLayout::SetInfo", KxMemoryAllocator::RESOURCE},
    {"SoundMarkerData", KxMemoryAllocator::RESOURCE},
    {"SoundPositionData", KxMemoryAllocator::RESOURCE},
    {"uMovie", KxMemoryAllocator::RESOURCE},
    {"cIdKeyItem", KxMemoryAllocator::RESOURCE},
    {"rPad::PadDataInfo", KxMemoryAllocator::RESOURCE},
    {"KxObject_Game<KxMemoryAllocator::RESOURCE>", KxMemoryAllocator::RESOURCE},
    {"KxFCurve", KxMemoryAllocator::RESOURCE},
    {"cUUID", KxMemoryAllocator::RESOURCE},
    // SYSTEM
    {"cSystem", KxMemoryAllocator::SYSTEM},
    {"cPrimObj", KxMemoryAllocator::SYSTEM},
    {"cShadowPriorityState", KxMemoryAllocator::SYSTEM},
    {"sCollision", KxMemoryAllocator::SYSTEM},
    {"cWind", KxMemoryAllocator::SYSTEM},
    {"cZoneLayout", KxMemoryAllocator::SYSTEM},
    {"sApp::Item", KxMemoryAllocator::SYSTEM},
    {"System::GROUND_CONTACT_INFO", KxMemoryAllocator::SYSTEM},
    {"cGameInfo", KxMemoryAllocator::SYSTEM},
    {"cSystemInfo", KxMemoryAllocator::SYSTEM},
    {"SCE_AH_LIST", KxMemoryAllocator::SYSTEM},
    {"cStartPos", KxMemoryAllocator::SYSTEM},
    {"cSMHiding", KxMemoryAllocator::SYSTEM},
    {"cSMHiding::cAreaInfo", KxMemoryAllocator::SYSTEM},
    {"cSMHiding::cAreaHitInfo", KxMemoryAllocator::SYSTEM},
    {"cSubMixerPair", KxMemoryAllocator::SYSTEM},
    {"StartInfo", KxMemoryAllocator::SYSTEM},
    {"NetworkCommunity", KxMemoryAllocator::SYSTEM},
    {"NetworkMultipleUdp", KxMemoryAllocator::SYSTEM},
    {"NetworkMultipleUdpLive", KxMemoryAllocator::SYSTEM},
    {"NetworkMultipleUdpNP", KxMemoryAllocator::SYSTEM},
    {"NetworkRanking", KxMemoryAllocator::SYSTEM},
    {"NetworkSession", KxMemoryAllocator::SYSTEM},
    {"NetworkSessionManager", KxMemoryAllocator::SYSTEM},
    {"nDraw::ExternalRegion", KxMemoryAllocator::SYSTEM},
    {"nDraw::RenderTargetView", KxMemoryAllocator::SYSTEM},
    {"rSoundSubMixer::Fader", KxMemoryAllocator::SYSTEM},
    {"cWkDemo", KxMemoryAllocator::SYSTEM},
    {"KxObject_Game<KxMemoryAllocator::SYSTEM>", KxMemoryAllocator::SYSTEM},
    {"sShader2", KxMemoryAllocator::SYSTEM},
    // UNIT
    {"cUnit", KxMemoryAllocator::UNIT},
    {"nPrim::PrimVertex", KxMemoryAllocator::UNIT},
    {"cSwing", KxMemoryAllocator::UNIT},
    {"cInstancing", KxMemoryAllocator::UNIT},
    {"cInstancingCulling", KxMemoryAllocator::UNIT},
    {"cInstancingDirect", KxMemoryAllocator::UNIT},
    {"cInstancingDynamic", KxMemoryAllocator::UNIT},
    {"cInstancingFromNulls", KxMemoryAllocator::UNIT},
    {"cInstancingFromMatrices", KxMemoryAllocator::UNIT},
    {"cSCGPlusInstancing", KxMemoryAllocator::UNIT},
    {"uSynchroPointLight", KxMemoryAllocator::UNIT},
    {"uSynchroSpotLight", KxMemoryAllocator::UNIT},
    {"uSynchroLightShaft", KxMemoryAllocator::UNIT},
    {"uSynchroModel", KxMemoryAllocator::UNIT},
    {"uSynchroGrassWindPoint", KxMemoryAllocator::UNIT},
    {"uSynchroGrassWindDirection", KxMemoryAllocator::UNIT},
    {"uSynchroGrassWindLine", KxMemoryAllocator::UNIT},
    {"uSynchroAdhesion", KxMemoryAllocator::UNIT},
    {"cZoneListener", KxMemoryAllocator::UNIT},
    {"cZoneContents", KxMemoryAllocator::UNIT},
    {"cSimWaterDraw", KxMemoryAllocator::UNIT},
    {"AH_CREATE_INFO", KxMemoryAllocator::UNIT},
    {"qoMath::Swing", KxMemoryAllocator::UNIT},
    {"cAction", KxMemoryAllocator::UNIT},
    {"cActionManager", KxMemoryAllocator::UNIT},
    {"cActionButton", KxMemoryAllocator::UNIT},
    {"cAnimParamBase", KxMemoryAllocator::UNIT},
    {"cAreaHit", KxMemoryAllocator::UNIT},
    {"cVyrAICopiableParameter", KxMemoryAllocator::UNIT},
    {"cCameraInfo", KxMemoryAllocator::UNIT},
    {"cCameraMotionSdlMgr", KxMemoryAllocator::UNIT},
    {"cCnsOffsetMgr", KxMemoryAllocator::UNIT},
    {"cCnsShakeMgr", KxMemoryAllocator::UNIT},
    {"cDropItem", KxMemoryAllocator::UNIT},
    {"cEmParam", KxMemoryAllocator::UNIT},
    {"cEm4400AreaParam", KxMemoryAllocator::UNIT},
    {"cEvMot", KxMemoryAllocator::UNIT},
    {"cFSMOrder", KxMemoryAllocator::UNIT},
    {"cFSMRelate", KxMemoryAllocator::UNIT},
    {"cFSMRelateChip", KxMemoryAllocator::UNIT},
    {"cFSMTaskCtrl", KxMemoryAllocator::UNIT},
    {"cFxMgr", KxMemoryAllocator::UNIT},
    {"cGoalData", KxMemoryAllocator::UNIT},
    {"cHit", KxMemoryAllocator::UNIT},
    {"cHit::HitNode", KxMemoryAllocator::UNIT},
    {"cHit::HitNode::ContactInfo", KxMemoryAllocator::UNIT},
    {"cHit::HitGeom", KxMemoryAllocator::UNIT},
    {"cHit::Sight", KxMemoryAllocator::UNIT},
    {"cIdParts", KxMemoryAllocator::UNIT},
    {"cInterp", KxMemoryAllocator::UNIT},
    {"cItemSetInfo", KxMemoryAllocator::UNIT},
    {"cJointEx", KxMemoryAllocator::UNIT},
    {"cMotVarSelecter", KxMemoryAllocator::UNIT},
    {"cNeck", KxMemoryAllocator::UNIT},
    {"cNetBase", KxMemoryAllocator::UNIT},
    {"cPad", KxMemoryAllocator::UNIT},
    {"cPadEx", KxMemoryAllocator::UNIT},
    {"cParabola", KxMemoryAllocator::UNIT},
    {"cPlHelperParam", KxMemoryAllocator::UNIT},
    {"cPos", KxMemoryAllocator::UNIT},
    {"cPosAdjust", KxMemoryAllocator::UNIT},
    {"cPosList", KxMemoryAllocator::UNIT},
    {"cSculpPart", KxMemoryAllocator::UNIT},
    {"cSm5905Part", KxMemoryAllocator::UNIT},
    {"cSmMiniGameStep", KxMemoryAllocator::UNIT},
    {"cSmNet", KxMemoryAllocator::UNIT},
    {"cThinkMgr", KxMemoryAllocator::UNIT},
    {"cThinkTrace", KxMemoryAllocator::UNIT},
    {"cThink2Mgr", KxMemoryAllocator::UNIT},
    {"cThink2Trace", KxMemoryAllocator::UNIT},
    {"cVecSeqInfo", KxMemoryAllocator::UNIT},
    {"EffectLog", KxMemoryAllocator::UNIT},
    {"EffectLogMan", KxMemoryAllocator::UNIT},
    {"FSMPrm", KxMemoryAllocator::UNIT},
    {"SceData", KxMemoryAllocator::UNIT},
    {"nGM::Fl", KxMemoryAllocator::UNIT},
    {"nGM::FlCol", KxMemoryAllocator::UNIT},
    {"nGM::FlDest", KxMemoryAllocator::UNIT},
    {"nGM::FlDist", KxMemoryAllocator::UNIT},
    {"nGM::FlEmStatus", KxMemoryAllocator::UNIT},
    {"nGM::FlStatus", KxMemoryAllocator::UNIT},
    {"nGM::St", KxMemoryAllocator::UNIT},
    {"nGM::StDistNear", KxMemoryAllocator::UNIT},
    {"PlSub::Reset", KxMemoryAllocator::UNIT},
    {"PlSub::HelpPos", KxMemoryAllocator::UNIT},
    {"uPlEmIndividual", KxMemoryAllocator::UNIT},
    {"uSoundZoneBase::cGroupManager", KxMemoryAllocator::UNIT},
    {"uWp1350::cPreLockInfo", KxMemoryAllocator::UNIT},
    {"uSm4000::CtrlBase", KxMemoryAllocator::UNIT},
    {"ChaserCameraWk", KxMemoryAllocator::UNIT},
    {"cInvisible", KxMemoryAllocator::UNIT},
    {"cJeepSubActionBeep", KxMemoryAllocator::UNIT},
    {"cJeepSubActionLight", KxMemoryAllocator::UNIT},
    {"cSmPlJeepCameraKindParam", KxMemoryAllocator::UNIT},
    {"cSmPlJeepCameraModeParam", KxMemoryAllocator::UNIT},
    {"cSmPlJeepCameraParam", KxMemoryAllocator::UNIT},
    {"cSmPlJeepCameraSiteParam", KxMemoryAllocator::UNIT},
    {"cSmPlJeepParam", KxMemoryAllocator::UNIT},
    {"cSmPlJeepSteerParam", KxMemoryAllocator::UNIT},
    {"cSm9036Point", KxMemoryAllocator::UNIT},
    {"cSmoothHoming", KxMemoryAllocator::UNIT},
    {"cSteerParam", KxMemoryAllocator::UNIT},
    {"cVulcanAngCorrectParam", KxMemoryAllocator::UNIT},
    {"cVtolParam", KxMemoryAllocator::UNIT},
    {"cAircraftCtrlNPC", KxMemoryAllocator::UNIT},
    {"cBalloonPart", KxMemoryAllocator::UNIT},
    {"cCameraCtrlAdjust", KxMemoryAllocator::UNIT},
    {"cFloatingCameraParam", KxMemoryAllocator::UNIT},
    {"cPlAIParam", KxMemoryAllocator::UNIT},
    {"cSteerCameraParam", KxMemoryAllocator::UNIT},
    {"cSm9096Camera", KxMemoryAllocator::UNIT},
    {"KxObject_Game<KxMemoryAllocator::UNIT>", KxMemoryAllocator::UNIT},
    // AREA
    {"cArea", KxMemoryAllocator::AREA},
    {"cDemoBase", KxMemoryAllocator::AREA},
    {"cEventSdl", KxMemoryAllocator::AREA},
    {"KxObject_Game<KxMemoryAllocator::AREA>", KxMemoryAllocator::AREA},
    // SOUND
    {"rSoundRequest", KxMemoryAllocator::SOUND},
    {"rSoundCurveSet", KxMemoryAllocator::SOUND},
    {"rSoundDirectionalSet", KxMemoryAllocator::SOUND},
    {"rSoundPackage", KxMemoryAllocator::SOUND},
    {"rSoundSourceSE", KxMemoryAllocator::SOUND},
    {"rSoundRandom", KxMemoryAllocator::SOUND},
    {"rSoundSource", KxMemoryAllocator::SOUND},
    {"rSoundStreamRequest", KxMemoryAllocator::SOUND},
    {"rSoundReverb", KxMemoryAllocator::SOUND},
    {"rSoundEQ", KxMemoryAllocator::SOUND},
    {"rSoundSpeakerSetXml", KxMemoryAllocator::SOUND},
    {"rSoundAttributeSe", KxMemoryAllocator::SOUND},
    {"rSoundMotionSe", KxMemoryAllocator::SOUND},
    {"rSoundSimpleCurve", KxMemoryAllocator::SOUND},
    {"rSoundSubMixer", KxMemoryAllocator::SOUND},
    {"rSoundSequenceSe", KxMemoryAllocator::SOUND},
    {"rSoundSourceMusic", KxMemoryAllocator::SOUND},
    {"cSoundStreamTransition", KxMemoryAllocator::SOUND},
    {"cSoundLayoutInfo", KxMemoryAllocator::SOUND},
    {"cSoundEnemyParam", KxMemoryAllocator::SOUND},
    {"cSoundGunData", KxMemoryAllocator::SOUND},
    {"cSoundGunDataElement", KxMemoryAllocator::SOUND},
    {"cSoundHitData", KxMemoryAllocator::SOUND},
    {"cSoundRangeParam", KxMemoryAllocator::SOUND},
    {"cSoundSmOcclusion", KxMemoryAllocator::SOUND},
    {"cSoundCondition", KxMemoryAllocator::SOUND},
    {"cSoundZoneSwitch", KxMemoryAllocator::SOUND},
    {"cSoundBGMControl", KxMemoryAllocator::SOUND},
    {"cGlassSequenceSe", KxMemoryAllocator::SOUND},
    {"KxObject_Game<KxMemoryAllocator::SOUND>", KxMemoryAllocator::SOUND},
    // PHYSICS
    {"nPhysics", KxMemoryAllocator::PHYSICS},
    {"nPhysics::System", KxMemoryAllocator::PHYSICS},
    {"RBPARAM", KxMemoryAllocator::PHYSICS},
    // NETWORK
    {"KxNetObject", KxMemoryAllocator::NETWORK},
    {"cRemoteProcedure", KxMemoryAllocator::NETWORK},
    {"cRemoteCall", KxMemoryAllocator::NETWORK},
    {"nNetwork", KxMemoryAllocator::NETWORK},
    {"cHttpClient", KxMemoryAllocator::NETWORK},
    {"cStateMachineBase", KxMemoryAllocator::NETWORK},
    {"KxObject_Game<KxMemoryAllocator::NETWORK>", KxMemoryAllocator::NETWORK},
    // AI
    {"nAI", KxMemoryAllocator::AI},
    {"cAIObject", KxMemoryAllocator::AI},
    {"cAIBoid", KxMemoryAllocator::AI},
    {"cAIExtractionConditionList", KxMemoryAllocator::AI},
    {"cPlAIActionButtonChecker", KxMemoryAllocator::AI},
    {"KxObject_Game<KxMemoryAllocator::AI>", KxMemoryAllocator::AI},
    // EFFECT
    {"cParticleManager", KxMemoryAllocator::EFFECT},
    {"uBaseEffect", KxMemoryAllocator::EFFECT},
    {"uEffect2D", KxMemoryAllocator::EFFECT},
    {"uSimpleEffect", KxMemoryAllocator::EFFECT},
    {"uEffectEmitter", KxMemoryAllocator::EFFECT},
    {"uMultiFilter", KxMemoryAllocator::EFFECT},
    {"FilterBase", KxMemoryAllocator::EFFECT},
    {"LightBase", KxMemoryAllocator::EFFECT},
    {"ToneMapPlug", KxMemoryAllocator::EFFECT},
    {"BloomPlug", KxMemoryAllocator::EFFECT},
    {"BokehPlug", KxMemoryAllocator::EFFECT},
    {"ImagePlanePlug", KxMemoryAllocator::EFFECT},
    {"ColorCorrectPlug", KxMemoryAllocator::EFFECT},
    {"TVNoisePlug", KxMemoryAllocator::EFFECT},
    {"ColorFogPlug", KxMemoryAllocator::EFFECT},
    {"ShadowPlug", KxMemoryAllocator::EFFECT},
    {"LanternLightPlug", KxMemoryAllocator::EFFECT},
    {"ScareLightPlug", KxMemoryAllocator::EFFECT},
    {"KxObject_Game<KxMemoryAllocator::EFFECT>", KxMemoryAllocator::EFFECT},
    // GUI
    {"nGUI", KxMemoryAllocator::GUI},
    {"uGUI", KxMemoryAllocator::GUI},
    {"cGUIObject", KxMemoryAllocator::GUI},
    {"cGUIInstance", KxMemoryAllocator::GUI},
    {"cGUIVariable", KxMemoryAllocator::GUI},
    {"cGUIMessageAnalyzer", KxMemoryAllocator::GUI},
    {"cGUIFontFilter", KxMemoryAllocator::GUI},
    {"KxObject_Game<KxMemoryAllocator::GUI>", KxMemoryAllocator::GUI},
    // SHADER
    {"rShaderPackage", KxMemoryAllocator::SHADER},
    {"rShaderCache", KxMemoryAllocator::SHADER},
};

constexpr uint32_t kClassListCapacity = 410;
constexpr uint32_t kMiB = 1024 * 1024;

struct HeapRow {
    const char* name;
    uint16_t type;
    uint32_t size;
    uint32_t spanIndex;
    KxMemoryAllocator::Category categories[4];
    uint32_t categoryCount;
};

using M = KxMemoryAllocator;

// Names carry their double quotes.
const HeapRow kHeaps[] = {
    {"\"Resource\"", 0, 256 * kMiB, 4, {M::RESOURCE, M::COLLADA, M::COLLISION}, 3},
    {"\"Global\"", 0, 64 * kMiB, 4, {M::GLOBAL}, 1},
    {"\"Temp\"", 0, 128 * kMiB, 4, {M::TEMPORARY}, 1},
    {"\"System\"", 3, 96 * kMiB, 1, {M::SYSTEM, M::NETWORK, M::AREA}, 3},
    {"\"Unit\"", 0, 64 * kMiB, 4, {M::UNIT, M::EFFECT, M::AI, M::GUI}, 4},
    {"\"Array/String\"", 0, 15 * kMiB, 4, {M::ARRAY, M::STRING}, 2},
    {"\"Sound\"", 0, 128 * kMiB, 4, {M::SOUND}, 1},
    {"\"Physics\"", 3, 11 * kMiB, 4, {M::PHYSICS}, 1},
};

constexpr uint16_t kHeapAttributes = 0x06;
constexpr uint32_t kHeapSubManagers = 6;

} // namespace

void setupHeapCategories()
{
    static const char* const kGameNames[] = {"RESOURCE", "SYSTEM", "UNIT",   "AREA", "SOUND",     "PHYSICS",
                                             "NETWORK",  "AI",     "EFFECT", "GUI",  "INSTANCING"};
    for (uint32_t i = 0; i < std::size(kGameNames); ++i)
        KxAllocator::setCategoryName(M::RESOURCE + i, kGameNames[i]);
    KxAllocator::setCategoryCount(21);
    KxAllocator::setCategoryName(M::SHADER, "SHADER");
    KxAllocator::setCategoryName(M::TEST_UNIT, "TEST_UNIT");
    KxAllocator::setCategoryCount(25);
    registerClassCategories();
    createGameHeaps();
    KxString::setAllocator(KxAllocator::getCategoryAllocator(M::STRING));
}

void registerClassCategories()
{
    KxAllocatorCategoryList list(kClassListCapacity);
    for (const ClassCategory& row : kClassCategories)
        list.add(row.name, row.category);
    list.apply();
}

bool createGameHeaps()
{
    bool all = true;
    KxAllocator* resourceHeap = nullptr;
    for (const HeapRow& row : kHeaps) {
        KxScalableAllocator* heap = new KxScalableAllocator;
        if (!heap ||
            !heap->initialize(row.name, row.type, row.size, kHeapAttributes, row.spanIndex, kHeapSubManagers)) {
            delete heap;
            all = false;
            continue;
        }
        for (uint32_t i = 0; i < row.categoryCount; ++i)
            KxAllocator::setCategoryAllocator(row.categories[i], heap);
        if (row.categories[0] == M::RESOURCE)
            resourceHeap = heap;
    }
    if (resourceHeap)
        KxAllocator::setCategoryAllocator(M::SHADER, resourceHeap);
    return all;
}
