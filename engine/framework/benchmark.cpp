#include "engine/framework/benchmark.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/fatal_error.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_list.h"
#include "engine/framework/app.h"
#include "engine/framework/app_item.h"
#include "engine/framework/area.h"
#include "engine/framework/area_system.h"
#include "engine/framework/main_system.h"

KX_DTI_DEFINE(sBenchmark, cSystem, 0, 0)
KX_DTI_DEFINE(sBenchmark::BenchmarkInfo, KxObject, 0, 0)

sBenchmark* sBenchmark::mpInstance = nullptr;

namespace {

using platform::automation::Command;
using platform::automation::Value;
using platform::automation::ValueType;

constexpr const char* kSwitch = "-openautomate";
constexpr const char* kJumpFailed = "Benchmark jump failed.";

// The process's command line, rebuilt from its arguments.
KxString processCommandLine()
{
    std::vector<const char*> args;
    for (uint32_t n = 0; n < sApp::getArgCount(); ++n)
        args.push_back(sApp::getArg(n));
    return sApp::buildCommandLine(int(args.size()), args.data());
}

// The first item of the table named exactly name (case-sensitive).
sApp::Item* findItemExact(const char* name)
{
    sApp* app = sApp::mpInstance;
    for (uint32_t n = 0; app && n < app->getItemCount(); ++n)
        if (sApp::Item* item = app->getItem(n); item && std::strcmp(item->getName(), name) == 0)
            return item;
    return nullptr;
}

// The name of the row holding value; null when none does.
const char* rowName(const sApp::Item& item, int32_t value)
{
    for (const sApp::EnumValue* row = item.getTable(); row && row->name; ++row)
        if (row->value == value)
            return row->name;
    return nullptr;
}

} // namespace

void sBenchmark::BenchmarkInfo::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    KxObject::registerProperties(list);
    list->addProperty(P::initString(this, "mName", &mName));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMeasureFrame", mMeasureFrame));
    list->addProperty(P::member<P::TYPE_F32>(this, "mAvgFPS", mAvgFPS));
    list->addProperty(P::member<P::TYPE_F32>(this, "mPrevAvgFPS", mPrevAvgFPS));
}

sBenchmark::sBenchmark() : sBenchmark(processCommandLine().getText(), platform::automation::createClient()) {}

sBenchmark::sBenchmark(const char* commandLine, std::unique_ptr<platform::automation::Client> client)
    : mpClient(std::move(client))
{
    mpInstance = this;
    KxString optionText;
    if (!findOptionText(commandLine, &optionText))
        return;
    if (!mpClient || !mpClient->init(optionText.getText()))
        fatalError("%s", optionText.getText());
    mbClientReady = true;
    mOAEnable = true;
    mBenchmarkState = STATE_AUTOMATION;
}

sBenchmark::~sBenchmark()
{
    if (mpInstance == this)
        mpInstance = nullptr;
}

bool sBenchmark::findOptionText(const char* commandLine, KxString* out)
{
    const char* at = commandLine ? std::strstr(commandLine, kSwitch) : nullptr;
    if (!at)
        return false;
    const char* start = at + std::strlen(kSwitch);
    while (*start == ' ' || *start == '\t' || *start == '"')
        ++start;
    const char* end = std::strchr(start, '"');
    *out = KxString(std::string(start, end ? size_t(end - start) : std::strlen(start)).c_str());
    return true;
}

KxObject* sBenchmark::getInfoObject(uint32_t index)
{
    return index < mBenchmarkNum ? &mInfo[index] : nullptr;
}

void sBenchmark::registerProperties(KxPropertyList* list)
{
    using P = KxProperty;
    cSystem::registerProperties(list);
    list->addProperty(P::member<P::TYPE_U32>(this, "mBenchmarkNum", mBenchmarkNum));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBenchmarkIndex", mBenchmarkIndex));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mBenchmarkAll", mBenchmarkAll));
    list->addProperty(P::member<P::TYPE_BOOL>(this, "mOAEnable", mOAEnable));
    list->addProperty(P::member<P::TYPE_U32>(this, "mBenchmarkState", mBenchmarkState));
    list->addProperty(P::member<P::TYPE_F32>(this, "mFrameTime", mFrameTime));
    list->addProperty(P::member<P::TYPE_U32>(this, "mMaxFrameTime", mMaxFrameTime));
    list->addProperty(P::member<P::TYPE_U32>(this, "mFrameCount", mFrameCount));
    list->addProperty(P::accessor<P::TYPE_CLASSREF, &sBenchmark::getInfoObject, nullptr, &sBenchmark::getBenchmarkNum>(
        this, "BenchmarkInfo", KX_PROP_ARRAY | KX_PROP_READONLY));
}

void sBenchmark::createMenuProperty(KxPropertyList* menu)
{
    using P = KxProperty;
    if (mBenchmarkNum == 0)
        return;
    menu->addProperty(P::initEvent(this, P::TYPE_EVENT32, "All", P::eventFunction<&sBenchmark::startAll>(), 0, 0x0A));
    for (uint32_t i = 0; i < mBenchmarkNum; ++i)
        menu->addProperty(P::initEvent(this, P::TYPE_EVENT32, mInfo[i].mName.getText(),
                                       P::eventFunction<&sBenchmark::startAt>(), i, 0x0A));
}

bool sBenchmark::canClose()
{
    if (!mOAEnable)
        return true;
    if (mBenchmarkState == STATE_IDLE)
        mBenchmarkState = STATE_AUTOMATION;
    return false;
}

void sBenchmark::startBenchmark(int32_t index)
{
    mBenchmarkState = STATE_START;
    mBenchmarkAll = index < 0;
    mBenchmarkIndex = index < 0 ? 0 : uint32_t(index);
}

bool sBenchmark::startBenchmarkArea(BenchmarkInfo& info)
{
    if (!sArea::mpInstance || !info.mpAreaClass || !info.mpAreaClass->isKindOf(&cArea::DTI()))
        return false;
    sArea::mpInstance->requestArea(info.mpAreaClass);
    return true;
}

bool sBenchmark::isBenchmarkAreaReady(BenchmarkInfo& info)
{
    if (!sArea::mpInstance || !info.mpAreaClass)
        return false;
    for (uint32_t level = 0; level < sArea::kMaxDepth; ++level) {
        const cArea* area = sArea::mpInstance->getArea(level);
        if (area && area->getDTI()->isKindOf(info.mpAreaClass) && area->mInit)
            return true;
    }
    return false;
}

void sBenchmark::move()
{
    sMain* main = sMain::mpInstance;
    BenchmarkInfo& info = mInfo[mBenchmarkIndex < kMaxBenchmarks ? mBenchmarkIndex : 0];
    switch (mBenchmarkState) {
        case STATE_AUTOMATION:
            runAutomationCommands();
            break;
        case STATE_START:
            if (!startBenchmarkArea(info)) {
                if (mbClientReady)
                    mpClient->sendErrorSignal(kJumpFailed);
                mBenchmarkState = STATE_IDLE;
                break;
            }
            mBenchmarkState = STATE_WAIT;
            mFrameTime = 0.0f;
            mMaxFrameTime = info.mMeasureFrame;
            mFrameCount = 0;
            info.mPrevAvgFPS = info.mAvgFPS;
            break;
        case STATE_WAIT:
            if (!isBenchmarkAreaReady(info))
                break;
            mBenchmarkState = STATE_SETTLE;
            mFrameCount = 0;
            if (main) {
                mSavedFrameWait = main->getFrameWait();
                mSavedMaxFps = main->getMaxFps();
                main->setFrameWait(false);
                main->setMaxFps(kMeasureMaxFps);
            }
            break;
        case STATE_SETTLE:
            if (main)
                main->setPause(true);
            if (++mFrameCount < kSettleFrames)
                break;
            if (main)
                main->setPause(false);
            mFrameCount = 0;
            if (mbClientReady)
                mpClient->benchmarkStart();
            mBenchmarkState = STATE_MEASURE;
            break;
        case STATE_MEASURE: {
            if (mbClientReady)
                mpClient->benchmarkAddFrame(mFrameTime);
            mFrameTime += main ? main->getDeltaTime() : 1.0f;
            ++mFrameCount;
            const float fps = main ? main->getFps() : 60.0f;
            info.mAvgFPS = 1000.0f / ((1000.0f / fps) * mFrameTime / float(mFrameCount));
            if (mFrameTime >= float(mMaxFrameTime))
                mBenchmarkState = STATE_FINISH;
            break;
        }
        case STATE_FINISH:
            finish();
            break;
        default:
            break;
    }
}

void sBenchmark::finish()
{
    if (mbClientReady) {
        mpClient->benchmarkAddResult("AvgFPS", ValueType::Real, mInfo[mBenchmarkIndex].mAvgFPS);
        mpClient->benchmarkEnd();
    }
    if (mOAEnable) {
        mBenchmarkState = STATE_AUTOMATION;
    } else if (mBenchmarkAll && mBenchmarkIndex + 1 < mBenchmarkNum) {
        ++mBenchmarkIndex;
        mBenchmarkState = STATE_START;
    } else {
        mBenchmarkState = STATE_IDLE;
    }
    if (sMain* main = sMain::mpInstance) {
        main->setFrameWait(mSavedFrameWait);
        main->setMaxFps(mSavedMaxFps);
    }
}

void sBenchmark::runAutomationCommands()
{
    for (;;) {
        std::string name;
        const uint32_t command = mbClientReady ? mpClient->getNextCommand(&name) : uint32_t(Command::Exit);
        switch (command) {
            case uint32_t(Command::Exit):
                mOAEnable = false;
                mBenchmarkState = STATE_IDLE;
                if (sMain::mpInstance)
                    sMain::mpInstance->quit();
                return;
            case uint32_t(Command::Run):
                mBenchmarkState = STATE_IDLE;
                return;
            case uint32_t(Command::GetAllOptions):
                listAllOptions();
                break;
            case uint32_t(Command::GetCurrentOptions):
                listCurrentOptions();
                break;
            case uint32_t(Command::SetOptions):
                setOptions();
                break;
            case uint32_t(Command::GetBenchmarks):
                for (uint32_t i = 0; i < mBenchmarkNum; ++i)
                    mpClient->addBenchmark(mInfo[i].mName.getText());
                break;
            case uint32_t(Command::RunBenchmark): {
                mBenchmarkIndex = 0;
                mBenchmarkAll = true;
                for (uint32_t i = 0; i < mBenchmarkNum; ++i) {
                    if (std::strcmp(mInfo[i].mName.getText(), name.c_str()) == 0) {
                        mBenchmarkIndex = i;
                        mBenchmarkAll = false;
                        break;
                    }
                }
                mBenchmarkState = STATE_START;
                return;
            }
            default:
                break;
        }
    }
}

void sBenchmark::listAllOptions()
{
    sApp* app = sApp::mpInstance;
    for (uint32_t n = 0; app && n < app->getItemCount(); ++n) {
        const sApp::Item* item = app->getItem(n);
        if (!item || (item->getGroup() & (sApp::GROUP_GRAPHICS | sApp::GROUP_DISPLAY)) == 0)
            continue;
        switch (item->getKind()) {
            case sApp::Item::KIND_ENUM:
                for (const sApp::EnumValue* row = item->getTable(); row && row->name; ++row)
                    mpClient->addOption(item->getName(), ValueType::Enum, 0.0, 0.0, row->name);
                break;
            case sApp::Item::KIND_REAL:
                mpClient->addOption(item->getName(), ValueType::Real, item->getRealMin(), item->getRealMax(), nullptr);
                break;
            case sApp::Item::KIND_INT:
                mpClient->addOption(item->getName(), ValueType::Int, item->getIntMin(), item->getIntMax(), nullptr);
                break;
            case sApp::Item::KIND_SWITCH:
                mpClient->addOption(item->getName(), ValueType::Bool, 0.0, 0.0, nullptr);
                break;
            default:
                break;
        }
    }
}

void sBenchmark::listCurrentOptions()
{
    sApp* app = sApp::mpInstance;
    constexpr uint16_t kGroups = sApp::GROUP_GRAPHICS | sApp::GROUP_DISPLAY | sApp::GROUP_CPU;
    for (uint32_t n = 0; app && n < app->getItemCount(); ++n) {
        const sApp::Item* item = app->getItem(n);
        if (!item || (item->getGroup() & kGroups) == 0)
            continue;
        Value value;
        switch (item->getKind()) {
            case sApp::Item::KIND_ENUM: {
                const char* name = rowName(*item, item->getIntValue());
                if (!name)
                    continue;
                value.type = ValueType::Enum;
                value.text = name;
                break;
            }
            case sApp::Item::KIND_REAL:
                value.type = ValueType::Real;
                value.realValue = item->getRealValue();
                break;
            case sApp::Item::KIND_INT:
                value.type = ValueType::Int;
                value.intValue = item->getIntValue();
                break;
            case sApp::Item::KIND_SWITCH:
                value.type = ValueType::Bool;
                value.intValue = item->getSwitchValue() ? 1 : 0;
                break;
            default:
                continue;
        }
        mpClient->addOptionValue(item->getName(), value);
    }
}

void sBenchmark::setOptions()
{
    std::string name;
    Value value;
    while (mpClient->getNextOptionValue(&name, &value)) {
        sApp::Item* item = findItemExact(name.c_str());
        if (!item)
            continue;
        const uint8_t kind = item->getKind();
        if (kind == sApp::Item::KIND_ENUM && value.type == ValueType::Enum) {
            for (const sApp::EnumValue* row = item->getTable(); row && row->name; ++row) {
                if (value.text == row->name) {
                    item->setIntValue(row->value);
                    break;
                }
            }
        } else if (kind == sApp::Item::KIND_REAL && value.type == ValueType::Real) {
            item->setRealValue(float(value.realValue));
        } else if (kind == sApp::Item::KIND_INT && value.type == ValueType::Int) {
            item->setIntValue(value.intValue);
        } else if (kind == sApp::Item::KIND_SWITCH && value.type == ValueType::Bool) {
            item->setSwitchValue(value.intValue != 0);
        }
    }
}
