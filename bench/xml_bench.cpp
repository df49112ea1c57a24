// The XML tokenizer against pugixml on the same generated text of about
// 1 MB, shaped like the engine's property-tree XML: nested elements with a
// few attributes each (some values with entities and references), arrays,
// a comment now and then and short text contents. The tokenizer reports
// events; pugixml builds its tree, once alone and once walked afterwards so
// that both sides touch every attribute value.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/xml_tokenizer.h"

namespace {

const std::string& sampleText()
{
    static const std::string text = [] {
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<class name=\"bench\" type=\"Scene\">\r\n";
        for (int i = 0; s.size() < (1u << 20); ++i) {
            const std::string n = std::to_string(i);
            s += "\t<classref name=\"mpUnit" + n + "\" type=\"cUnit\" id=\"" + n + "\">\r\n";
            s += "\t\t<s32 name=\"mValue\" value=\"" + std::to_string(i * 7919 % 100000) + "\"/>\r\n";
            s += "\t\t<string name=\"mName\" value=\"unit &lt;" + n + "&gt; &amp; &quot;friend&quot;&#x21;\"/>\r\n";
            s += "\t\t<vector3 name=\"mPosition\" x=\"" + std::to_string(i % 301) + ".250000\" y=\"-1.500000\" z=\"" +
                 std::to_string(i % 59) + ".000000\"/>\r\n";
            s += "\t\t<array name=\"mFlags\" type=\"bool\" count=\"3\">\r\n"
                 "\t\t\t<bool value=\"true\"/>\r\n\t\t\t<bool value=\"false\"/>\r\n\t\t\t<bool value=\"true\"/>\r\n"
                 "\t\t</array>\r\n";
            if (i % 8 == 0)
                s += "\t\t<!-- group " + n + " -->\r\n\t\t<note>some text of the note " + n + "</note>\r\n";
            s += "\t</classref>\r\n";
        }
        s += "</class>\r\n";
        return s;
    }();
    return text;
}

// Both sides do the same small work per element.
struct Tally {
    uint64_t elements = 0;
    uint64_t bytes = 0;
};

class KxTally : public KxXmlHandler {
public:
    void startElement(const char* name, const KxXmlAttribute* attributes, uint32_t count) override
    {
        ++tally.elements;
        tally.bytes += std::strlen(name);
        for (uint32_t i = 0; i < count; ++i)
            tally.bytes += std::strlen(attributes[i].value);
    }
    void characters(const char*, uint32_t length) override { tally.bytes += length; }

    Tally tally;
};

void walk(const pugi::xml_node& node, Tally& tally)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            ++tally.elements;
            tally.bytes += std::strlen(child.name());
            for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
                tally.bytes += std::strlen(a.value());
        } else if (child.type() == pugi::node_pcdata) {
            tally.bytes += std::strlen(child.value());
        }
        walk(child, tally);
    }
}

void BM_KxXmlTokenizer(benchmark::State& state)
{
    const std::string& text = sampleText();
    for (auto _ : state) {
        KxMemoryStream stream(const_cast<char*>(text.data()), uint32_t(text.size()), KxMemoryStream::FLAG_READ);
        KxXmlTokenizer tokenizer(&stream, KxXmlTokenizer::MODE_NONE);
        KxTally handler;
        if (!tokenizer.parse(&handler))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(handler.tally);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_KxXmlTokenizer);

void BM_PugixmlParse(benchmark::State& state)
{
    const std::string& text = sampleText();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_buffer(text.data(), text.size()))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PugixmlParse);

void BM_PugixmlParseAndWalk(benchmark::State& state)
{
    const std::string& text = sampleText();
    for (auto _ : state) {
        pugi::xml_document document;
        if (!document.load_buffer(text.data(), text.size()))
            state.SkipWithError("parse failed");
        Tally tally;
        walk(document, tally);
        benchmark::DoNotOptimize(tally);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_PugixmlParseAndWalk);

} // namespace
