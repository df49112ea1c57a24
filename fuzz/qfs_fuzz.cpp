// Loads arbitrary bytes as a QFS file of format 1, into a created root and
// into a given one, then saves whatever came back. Every class of the
// program is registered, so a file may name any of them. Objects the loads create
// are freed afterwards; what cannot be freed by its owner (an object of an
// engine class the file names, orphaned by a later value) is the file's to
// leak, so allocations made inside a type record's createInstance are not
// reported as leaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/io/memory_stream.h"
#include "engine/core/serial/qfs.h"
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

KxObject* load(std::vector<uint8_t>& bytes, KxObject* root, bool& complete)
{
    KxMemoryStream stream(bytes.data(), uint32_t(bytes.size()), KxMemoryStream::FLAG_READ);
    KxQfs qfs(0x10000);
    KxObject* result = qfs.load(&stream, 1, root);
    complete = qfs.isComplete();
    check(stream.tell() <= bytes.size());
    check(!result || !root || result == root);
    check(result || !complete);
    check(!result || result == root || result->getDTI()->isLoadable());
    return result;
}

void saveAgain(KxObject* root)
{
    KxMemoryStream out(0, KxMemoryStream::FLAG_READ | KxMemoryStream::FLAG_WRITE | KxMemoryStream::FLAG_OWN);
    KxQfs qfs(0x10000);
    qfs.save(&out, 1, root, KxQfs::Mode::ALL);
}

// Deletes an object of an engine class that no tracked object owns.
void freeUntracked(KxObject* object)
{
    if (object && !object->isKindOf(&qfs_test::Tracked::DTI()))
        delete object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    bool complete = false;

    KxObject* created = load(bytes, nullptr, complete);
    if (created)
        saveAgain(created);
    freeUntracked(created);
    qfs_test::freeTracked();

    auto* given = new qfs_test::All;
    if (load(bytes, given, complete))
        saveAgain(given);
    qfs_test::freeTracked();
    return 0;
}
