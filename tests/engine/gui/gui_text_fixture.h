#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/gui/gui_font.h"
#include "engine/gui/gui_inst_text.h"
#include "engine/gui/gui_system.h"
#include "engine/gui/gui_unit.h"
#include "tests/engine/gui/gui_font_fixture.h"

namespace kx::test {

// A unit that logs what its text instances and text objects ("obj")
// report, each line stamped with the frame the test is at.
class uGUITypingLogDesc : public uGUI {
public:
    void onInstanceTyped(cGUIInstance*, uint32_t count) override { add("typed " + std::to_string(count)); }
    void onInstanceCharTyped(cGUIInstance*, uint32_t code) override { add(std::string("char ") + char(code)); }
    void onInstanceTypingState(cGUIInstance*, uint32_t state, uint32_t old) override
    {
        add("state " + std::to_string(state) + "<" + std::to_string(old));
    }
    void onObjectTyped(cGUIObject*, uint32_t count) override { add("obj typed " + std::to_string(count)); }
    void onObjectCharTyped(cGUIObject*, uint32_t code) override { add(std::string("obj char ") + char(code)); }
    void onObjectTypingState(cGUIObject*, uint32_t state, uint32_t old) override
    {
        add("obj state " + std::to_string(state) + "<" + std::to_string(old));
    }
    void onHookEvent(uint32_t a, uint32_t b, uint32_t c) override
    {
        add("hook " + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c));
    }
    void add(const std::string& entry) { log += (log.empty() ? "" : " | ") + std::to_string(frame) + ":" + entry; }

    std::string log;
    int frame = 0;
};

// A GUI system whose unknown tags become hook events with the words 1, 2
// and the parameter's number.
class sGUIHookEventDesc : public sGUI {
public:
    void onTag(cGUIMessageAnalyzer* analyzer, uint32_t, const char* parameter, bool closing, uGUI*) override
    {
        if (closing)
            return;
        if (cGUIMessageAnalyzer::Command* command = analyzer->append(cGUIMessageAnalyzer::Command::KIND_HOOK_EVENT)) {
            command->mWords[0] = 1;
            command->mWords[1] = 2;
            command->mWords[2] = uint32_t(std::atoi(parameter));
        }
    }
};

// The GUI system with the fixture font in system font slot 0 and a logging
// unit that owns the instances the tests make.
class GUITextFixture : public GUIFontFixture {
protected:
    using Command = cGUIMessageAnalyzer::Command;

    void SetUp() override
    {
        GUIFontFixture::SetUp();
        writePage("ui/fnt_00.tex", 39);
        std::vector<uint8_t> bytes = guiFixtureFont();
        KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
        ASSERT_TRUE(font.load(&stream));
        gui.setFontSlot(0, &font);
    }
    void TearDown() override
    {
        unit.releaseResource();
        gui.setFontSlot(0, nullptr);
        GUIFontFixture::TearDown();
    }

    template <class T>
    T* make()
    {
        auto* instance = static_cast<T*>(unit.createInstance(T::DTI()));
        unit.addInstance(instance);
        return instance;
    }

    // A file below the resource root.
    void writeResource(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        writeFile("resource/" + relative, bytes);
    }
    void writeFile(const std::string& relative, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = mFolder / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // The characters of a command list ('?' for a missing glyph).
    static std::string chars(const Command* list)
    {
        std::string out;
        for (const Command* c = list; c; c = c->mpNext)
            if (c->mKind == Command::KIND_CHAR)
                out += c->mpItem ? char(static_cast<const rGUIFont::Glyph*>(c->mpItem)->mCode) : '?';
        return out;
    }
    static const Command* nthChar(const Command* list, uint32_t n)
    {
        for (const Command* c = list; c; c = c->mpNext)
            if (c->mKind == Command::KIND_CHAR && n-- == 0)
                return c;
        return nullptr;
    }

    sGUIHookEventDesc gui;
    rGUIFont font;
    uGUITypingLogDesc unit;
};

} // namespace kx::test
