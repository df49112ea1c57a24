#pragma once
#include <cstring>
#include <span>

#include "engine/core/property/property.h"
#include "engine/core/property/property_custom_type.h"

// A stand-in for the resource system's "resource" custom type: a value is a
// pointer to one of a few fixed objects, carried as {"rtype", class name}
// and {"path", path} pairs.
namespace test_resource {

class Resource : public KxObject {
public:
    Resource(const char* className, const char* path) : mClassName(className), mPath(path) {}
    const char* mClassName;
    const char* mPath;
};

inline Resource gTable[] = {{"rTexture", "tex/a"}, {"rTexture", "tex/b"}, {"rModel", "mod/a"}};

inline Resource* lookUp(const char* className, const char* path)
{
    for (Resource& r : gTable)
        if (std::strcmp(r.mClassName, className) == 0 && std::strcmp(r.mPath, path) == 0)
            return &r;
    return nullptr;
}

class Type : public KxPropertyCustomType {
public:
    const char* getName() const override { return "resource"; }
    uint32_t exportFields(const KxProperty& entry, std::span<KxPropertyField> out) const override
    {
        if (out.size() < 2)
            return 0;
        const auto* r = static_cast<const Resource*>(entry.getData());
        out[0].key = "rtype";
        out[0].text = r ? r->mClassName : "null";
        out[1].key = "path";
        out[1].text = r ? r->mPath : "";
        return 2;
    }
    void importFields(const KxProperty& entry, std::span<const KxPropertyField> in) const override
    {
        if (in.size() < 2)
            return;
        entry.setData(lookUp(in[0].text.getText(), in[1].text.getText()));
    }
};

// Registered on first use; the first custom type of the process, so its
// entries carry code 128.
inline Type& registered()
{
    static Type type;
    static const bool done = (KxProperty::registerCustomType(&type), true);
    (void)done;
    return type;
}

} // namespace test_resource
