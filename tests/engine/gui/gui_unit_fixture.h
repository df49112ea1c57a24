#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/gui/gui_inst_null.h"
#include "engine/gui/gui_inst_root.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "engine/gui/gui_variable.h"
#include "tests/fixtures/gui_writer.h"

namespace kx::test {

// A GUI unit that counts its flow hooks.
class uGUICountingDesc : public uGUI {
public:
    void onFlowEnd() override { ++flowEnds; }
    void onFlowChange(const rGUI::FlowItem* item, const rGUI::FlowItem*) override
    {
        changes.push_back(item ? item->mId : 0xFFFFFFFF);
    }
    void onEvent(uint32_t flowItemId, uint32_t number) override { events.push_back({flowItemId, number}); }
    uint32_t flowEnds = 0;
    std::vector<uint32_t> changes;
    std::vector<std::pair<uint32_t, uint32_t>> events;
};

inline uint32_t floatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// A GUI system, a unit and the layouts the tests write.
class GUIUnitFixture : public ::testing::Test {
protected:
    ~GUIUnitFixture() override
    {
        unit.setResource(nullptr);
        for (rGUI* layout : layouts)
            layout->release();
    }
    // The loaded layout (the fixture keeps one reference), or null.
    rGUI* load(const GuiWriter& w)
    {
        std::vector<uint8_t> bytes = w.build();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        auto* layout = new rGUI;
        if (!layout->load(&stream)) {
            layout->release();
            return nullptr;
        }
        layouts.push_back(layout);
        return layout;
    }
    bool setUp(const GuiWriter& w)
    {
        rGUI* layout = load(w);
        if (!layout)
            return false;
        unit.setResource(layout);
        return unit.getResource() == layout;
    }
    cGUIInstNull* null(uint32_t id) { return static_cast<cGUIInstNull*>(unit.getInstance(id)); }
    cGUIVarInt* intVariable(uint32_t id) { return static_cast<cGUIVarInt*>(unit.getVariable(id)); }

    static uint32_t nullClass() { return cGUIInstNull::DTI().getID(); }
    static uint32_t intClass() { return cGUIVarInt::DTI().getID(); }
    static uint32_t floatClass() { return cGUIVarFloat::DTI().getID(); }

    sGUI gui;
    uGUICountingDesc unit;
    std::vector<rGUI*> layouts;
};

} // namespace kx::test
