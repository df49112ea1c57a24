// Analyses arbitrary bytes as a message text: the first byte picks whether
// the owner types and which page is shown, the second how much of the rest
// the length admits. Whatever the text, the GUI system's command pool gets
// every node back, after the text is laid out again in a narrower box, and
// after a text instance has typed it out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/gui/gui_font.h"
#include "engine/gui/gui_inst_text.h"
#include "engine/gui/gui_message_analyzer.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_wrap_point.h"

namespace {

struct FuzzOwner : cGUIMessageAnalyzer::Owner {
    rGUIFont* getSlotFont(int32_t slot) override { return slot >= 0 && slot < 2 ? fonts[slot] : nullptr; }
    int32_t getFontSlot() override { return 0; }
    void getFontSize(int32_t* w, int32_t* h) override { *w = *h = 20; }
    float getTypingSpeed() override { return 1.0f; }
    int16_t getLetterSpace() override { return 0; }
    void getSize(float* w, float* h) override
    {
        *w = boxWidth;
        *h = 100.0f;
    }
    uint32_t getLayoutWord() override { return layout; }
    float getLineSpace() override { return 2.0f; }
    bool isAutoScale() override { return autoScale; }
    bool isUseRuby() override { return true; }
    bool isTyping() override { return typing; }
    bool areTagsEnabled() override { return true; }
    uGUI* getUnit() override { return nullptr; }

    rGUIFont* fonts[2] = {};
    bool typing = true;
    float boxWidth = 100.0f;
    uint32_t layout = 0;
    bool autoScale = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1u << 16)
        return 0;
    static sGUI* gui = [] {
        sGUI* system = new sGUI(512, 64, 1024);
        for (uint32_t code : {46u, 9u, 32u, 33u})
            system->getWrapPointList().push(new nGUI::WrapPoint(code, code != 33, true));
        return system;
    }();
    static rGUIFont* font = new rGUIFont;
    FuzzOwner owner;
    owner.fonts[0] = owner.fonts[1] = font;
    owner.typing = (data[0] & 1) != 0;
    const int32_t page = (data[0] >> 1) == 0x7F ? -1 : int32_t(data[0] >> 1) % 4;
    // The text in a block of its own size, without a terminator, so that any
    // read past the length is caught.
    std::vector<char> text(data + 2, data + size);
    const uint32_t length = uint32_t(text.size()) * data[1] / 255;
    const uint32_t free = gui->getFreeCommandNum();
    {
        cGUIMessageAnalyzer analyzer(&owner, 0, page, data[1] % 4 - 1, data[1] % 3);
        cGUIMessageAnalyzer::Command* list = analyzer.analyze(text.data(), length);
        // Again in a narrower box, wrapping and squeezing by the first byte.
        owner.boxWidth = float(data[1] % 64);
        owner.layout = uint32_t(data[0]) << 4 | uint32_t(data[1] & 3) << 18;
        owner.autoScale = (data[0] & 0x80) != 0;
        cGUIMessageAnalyzer again(&owner, 0, page);
        if (list && !again.relayout(list))
            list = nullptr; // wrapping ran out of nodes and returned the chain
        gui->freeCommands(&list);
    }
    if (gui->getFreeCommandNum() != free)
        std::abort();

    // The same text typed out by a text instance, laid out again in a
    // narrow box part way, with the releases and requests the bytes pick.
    {
        static const bool slotSet = (gui->setFontSlot(0, font), true);
        (void)slotSet;
        cGUIInstText typing;
        typing.setSize(float(data[1] % 64), 0.0f);
        typing.setLayoutField(cGUIInstMessage::AUTO_WRAP_SHIFT, 3, data[1] & 3, false);
        typing.setTypingSpeed(float(data[0] % 5));
        typing.setMessage(text.data(), length);
        for (uint32_t frame = 0; frame < 64 && typing.getCommands(); ++frame) {
            const uint8_t pick = size > 2 ? data[2 + frame % (size - 2)] : data[0];
            if (pick & 1)
                typing.cancelStay();
            if (pick & 2)
                typing.nextPage();
            if ((pick & 0x3C) == 0x3C)
                typing.skipPage();
            if ((pick & 0x3C) == 0x38)
                typing.revealAtOnce();
            if (frame == 8)
                typing.setFontSize(int32_t(pick % 40), int32_t(pick % 40));
            typing.update(float(pick >> 6));
        }
    }
    if (gui->getFreeCommandNum() != free)
        std::abort();
    return 0;
}
