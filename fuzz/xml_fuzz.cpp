// Runs arbitrary bytes through the XML tokenizer, whole and in small stream
// pieces, and checks that both give the same events, that the events keep
// their promises and that an error ends the parse; then loads the bytes as
// property-tree XML into new objects of any class the text names (every
// class of the program is registered) and into given test objects and,
// when a tree came back, saves it and loads the saved text again. Objects
// of engine classes orphaned by a later value are the text's to leak, so
// allocations inside a type record's createInstance are not reported.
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

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:createInstance\n";
}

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

// Deletes a root of an engine class the load made; tracked test objects
// are freed together afterwards.
void freeUntracked(KxObject* object)
{
    if (object && !object->isKindOf(&qfs_test::Tracked::DTI()))
        delete object;
}

// Loads the text; a tree that comes back is saved, and a saved text loads
// again completely.
void loadAndSave(std::string_view input, KxObject* root, KxQfs::Mode mode, KxQfs::TextFlag flag)
{
    ChunkedStream stream(input, 1 + uint32_t(input.size() % 5));
    KxQfs qfs(64);
    KxObject* loaded = qfs.loadXml(&stream, "", root, mode, flag);
    check(!root || !loaded || loaded == root);
    check(!qfs.isComplete() || loaded);
    check(!loaded || loaded->getDTI()->isLoadable() || loaded == root);
    if (!loaded)
        return;
    ChunkedStream saved;
    if (qfs.saveXml(&saved, "fuzz", loaded, mode, flag)) {
        ChunkedStream again(saved.written());
        KxObject* reloaded = qfs.loadXml(&again, "", nullptr, mode, flag);
        check(reloaded != nullptr && qfs.isComplete());
        freeUntracked(reloaded);
    }
    if (loaded != root)
        freeUntracked(loaded);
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

    const auto loadMode = static_cast<KxQfs::Mode>(mode);
    loadAndSave(input, nullptr, loadMode, size % 2 ? KxQfs::TextFlag::RAW : KxQfs::TextFlag::CONVERT);
    loadAndSave(input, new qfs_test::All, loadMode, KxQfs::TextFlag::CONVERT);
    loadAndSave(input, new qfs_test::Node, KxQfs::Mode::ALL, KxQfs::TextFlag::RAW);
    qfs_test::freeTracked();
    return 0;
}
