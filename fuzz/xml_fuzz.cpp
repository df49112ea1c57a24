// Runs arbitrary bytes through the XML tokenizer, whole and in small stream
// pieces, and checks that both give the same events, that the events keep
// their promises and that an error ends the parse; then loads the bytes as
// property-tree XML into new and given objects of the test classes and, when
// a tree came back, saves it and loads the saved text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/serial/qfs.h"
#include "engine/core/serial/xml_tokenizer.h"
#include "tests/engine/core/io/chunked_stream.h"
#include "tests/engine/core/serial/qfs_test_classes.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

class CheckingHandler : public KxXmlHandler {
public:
    void endDocument() override { add("Z", {}); }
    void endElement(const char* name) override { add("E", name); }
    void characters(const char* text, uint32_t length) override
    {
        // The last piece counts its zero, an early one does not.
        check(length > 0 && length <= KxXmlTokenizer::kTextPiece + 1);
        check(text[length - 1] == 0 || text[length] == 0);
        check(std::strlen(text) + 1 >= length);
        add("C", text);
    }
    void processingInstruction(const char* target, const char* data) override
    {
        add("P", target);
        add("p", data);
    }
    void xmlDeclaration() override { add("D", {}); }
    void startElement(const char* name, const KxXmlAttribute* attributes, uint32_t count) override
    {
        check(count <= KxXmlTokenizer::kMaxAttributes);
        add("S", name);
        for (uint32_t i = 0; i < count; ++i) {
            add("a", attributes[i].name);
            add("v", attributes[i].value);
        }
    }
    void error(const char* message) override
    {
        check(!mbError && std::strcmp(message, "Unknown error.") == 0);
        KxXmlHandler::error(message);
    }

    std::string mLog;

private:
    void add(std::string_view kind, std::string_view text)
    {
        check(!mbError); // nothing after an error
        mLog.append(kind).append(text).push_back('\x1F');
    }
};

struct Run {
    bool ok;
    bool complete;
    std::string log;
};

Run tokenize(std::string_view input, uint32_t mode, uint32_t piece)
{
    ChunkedStream stream(input, piece);
    KxXmlTokenizer tokenizer(&stream, mode);
    CheckingHandler handler;
    const bool ok = tokenizer.parse(&handler);
    check(ok != handler.mbError);
    check(!tokenizer.isComplete() || ok);
    return {ok, tokenizer.isComplete(), handler.mLog};
}

// Finds the classes a load could create: the document element's and those
// of "classref" elements. Loads create whatever class a text names; the
// target only lets them create the test classes that it can free again.
class CreatedClasses : public KxXmlHandler {
public:
    void startElement(const char* name, const KxXmlAttribute* attributes, uint32_t count) override
    {
        if (mbFirst || std::strcmp(name, "classref") == 0) {
            const KxDTI* type = KxDTI::findByName(getAttribute("type", attributes, count), &KxDTI::root());
            if (type && !isFreeable(type))
                mbOnlyTestClasses = false;
        }
        mbFirst = false;
    }

    bool mbOnlyTestClasses = true;

private:
    static bool isFreeable(const KxDTI* type)
    {
        for (const KxDTI* r = type; r; r = r->getParent())
            if (r->isSameClass(&qfs_test::Tracked::DTI()))
                return true;
        return false;
    }
    bool mbFirst = true;
};

bool createsOnlyTestClasses(std::string_view input)
{
    ChunkedStream stream(input);
    KxXmlTokenizer tokenizer(&stream, KxXmlTokenizer::MODE_NONE);
    CreatedClasses classes;
    tokenizer.parse(&classes);
    return classes.mbOnlyTestClasses;
}

// Loads the text; a tree that comes back is saved, and a saved text loads
// again completely.
void loadAndSave(std::string_view input, KxObject* root, uint32_t mode, uint32_t flag)
{
    ChunkedStream stream(input, 1 + uint32_t(input.size() % 5));
    KxQfs qfs(64);
    KxObject* loaded = qfs.loadXml(&stream, "", root, mode, flag);
    check(!root || !loaded || loaded == root);
    check(!qfs.isComplete() || loaded);
    if (!loaded)
        return;
    ChunkedStream saved;
    if (!qfs.saveXml(&saved, "fuzz", loaded, mode, flag))
        return;
    ChunkedStream again(saved.written());
    KxObject* reloaded = qfs.loadXml(&again, "", nullptr, mode, flag);
    check(reloaded != nullptr && qfs.isComplete());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    test_resource::registered();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const uint32_t mode = size ? data[size - 1] % 3 : 0;

    const Run whole = tokenize(input, mode, UINT32_MAX);
    const Run pieces = tokenize(input, mode, 1 + uint32_t(size % 7));
    check(whole.ok == pieces.ok && whole.complete == pieces.complete && whole.log == pieces.log);

    if (!createsOnlyTestClasses(input))
        return 0;
    loadAndSave(input, nullptr, mode, size % 2);
    loadAndSave(input, new qfs_test::All, mode, 0);
    loadAndSave(input, new qfs_test::Node, 2, 1);
    qfs_test::freeTracked();
    return 0;
}
