// Property-tree XML: one element per property, objects nested in the
// elements of the properties that hold them.
#include <cstring>
#include <span>

#include "engine/core/io/stream.h"
#include "engine/core/object/object.h"
#include "engine/core/property/property.h"
#include "engine/core/property/property_custom_type.h"
#include "engine/core/property/property_list.h"
#include "engine/core/serial/qfs.h"
#include "engine/core/serial/xml_tokenizer.h"
#include "engine/core/serial/xml_value.h"
#include "engine/core/serial/xml_writer.h"

namespace {

using P = KxProperty;

// Levels of nested objects and arrays the reader applies; deeper elements
// are ignored.
constexpr int32_t kMaxLevels = 510;

bool hasXmlForm(uint32_t type)
{
    switch (type) {
        case P::TYPE_CLASS:
        case P::TYPE_CLASSREF:
        case P::TYPE_PROPERTY:
        case P::TYPE_PROPERTYLIST:
            return true;
        default:
            return type >= P::TYPE_CUSTOM ? P::getCustomType(type) != nullptr : KxXmlValue::hasForm(type);
    }
}

// The writer skips transient properties but keeps KX_PROP_NOBINARY ones;
// types without a text form are never written.
bool isStoredXml(const KxProperty& p, KxQfs::Mode mode)
{
    return !(p.mAttr & KX_PROP_TRANSIENT) && KxQfs::passesMode(p.mAttr, mode) && hasXmlForm(p.mType);
}

bool isObjectType(uint32_t type)
{
    return type == P::TYPE_CLASS || type == P::TYPE_CLASSREF;
}

// Elements that open a level of their own.
bool opensLevel(uint32_t type)
{
    return isObjectType(type) || type == P::TYPE_ARRAY;
}

// Calls f for each stored property of the object, in registration order.
template <class F>
void forEachStored(KxObject* object, KxQfs::Mode mode, F&& f)
{
    KxPropertyList list;
    object->registerProperties(&list);
    for (KxProperty* p = list.getTail(); p; p = p->mpPrev)
        if (isStoredXml(*p, mode))
            f(*p);
}

// An "id" text as an object number; kNoObject for a negative one.
uint32_t parseNumber(const char* text)
{
    const int32_t n = KxXmlValue::parseInt(text);
    return n < 0 ? KxQfs::kNoObject : uint32_t(n);
}

// Numbers every object of the tree and counts how often each is reached.
// False when the table cannot grow or the tree nests deeper than the writer
// can write.
bool countReferences(KxQfs& qfs, KxObject* object, bool body, KxQfs::Mode mode, uint32_t depth)
{
    if (!object)
        return true;
    uint32_t n = qfs.findObject(object);
    if (n == KxQfs::kNoObject && (n = qfs.addObject(object)) == KxQfs::kNoObject)
        return false;
    qfs.addReference(n);
    if (!body || qfs.isWritten(n))
        return true;
    if (depth >= KxXmlWriter::kMaxDepth)
        return false;
    qfs.setWritten(n);
    bool ok = true;
    forEachStored(object, mode, [&](KxProperty& p) {
        const uint32_t count = KxQfs::getElementCount(p);
        for (uint32_t i = 0; i < count && ok; ++i) {
            p.mIndex = i;
            if (isObjectType(p.mType)) {
                ok = countReferences(qfs, p.getData(), !(p.mAttr & KX_PROP_REFERENCE), mode, depth + 1);
            } else if (p.mType == P::TYPE_PROPERTY || p.mType == P::TYPE_PROPERTYLIST) {
                const uint32_t owner = qfs.findObject(p.getProperty().mpOwner);
                if (owner != KxQfs::kNoObject)
                    qfs.addReference(owner);
            }
        }
    });
    return ok;
}

} // namespace

bool KxQfs::saveXml(KxStream* stream, const char* name, KxObject* root, KxQfs::Mode mode, KxQfs::TextFlag flag)
{
    if (!stream || !stream->isWritable() || !resetObjects(mObjectCapacity))
        return false;
    mbSaveFailed = !countReferences(*this, root, true, mode, 0);
    clearWrittenMarks();
    bool ok = false;
    if (!mbSaveFailed) {
        KxXmlWriter writer(stream, flag == TextFlag::CONVERT ? KxXmlWriter::CONVERSION_SJIS_TO_UTF8
                                                             : KxXmlWriter::CONVERSION_NONE);
        writer.beginDocument();
        writer.beginElement("class");
        writer.addAttribute("name", name ? name : "");
        writeXmlElement(writer, root, true, mode);
        writer.endElement();
        ok = writer.endDocument() && !mbSaveFailed;
    }
    releaseObjects();
    return ok;
}

void KxQfs::writeXmlElement(KxXmlWriter& writer, KxObject* object, bool body, KxQfs::Mode mode)
{
    if (!object) {
        writer.addAttribute("type", "null");
        return;
    }
    writer.addAttribute("type", object->getDTI()->getName());
    uint32_t n = findObject(object);
    if (n == kNoObject)
        n = addObject(object);
    if (n == kNoObject) {
        mbSaveFailed = true;
        return;
    }
    if (getReferenceCount(n) > 1)
        KxXmlValue::writeInteger(writer, "id", n);
    // A writer that failed (too deep) stops the walk as well.
    if (isWritten(n) || !body || writer.hasError())
        return;
    setWritten(n);
    forEachStored(object, mode, [&](KxProperty& p) {
        const char* typeName = KxProperty::getTypeName(p.mType);
        const uint32_t count = KxQfs::getElementCount(p);
        if (p.isArray()) {
            writer.beginElement("array");
            writer.addAttribute("name", p.mName);
            writer.addAttribute("type", typeName);
            KxXmlValue::writeInteger(writer, "count", count);
        }
        for (uint32_t i = 0; i < count; ++i) {
            p.mIndex = i;
            writer.beginElement(typeName);
            if (!p.isArray())
                writer.addAttribute("name", p.mName);
            if (isObjectType(p.mType)) {
                writeXmlElement(writer, p.getData(), !(p.mAttr & KX_PROP_REFERENCE), mode);
            } else if (p.mType == P::TYPE_PROPERTY || p.mType == P::TYPE_PROPERTYLIST) {
                const KxProperty value = p.getProperty();
                KxObject* owner = value.mpOwner;
                uint32_t number = findObject(owner);
                if (owner && number == kNoObject)
                    number = addObject(owner);
                writer.addAttribute("classname", owner ? owner->getDTI()->getName() : "null");
                KxXmlValue::writeInteger(writer, "classid", owner && number != kNoObject ? number : 0);
                KxXmlValue::writeInteger(writer, "ptype", value.mType);
                writer.addAttribute("pname", value.mName ? value.mName : "");
                KxXmlValue::writeInteger(writer, "index", value.mIndex);
            } else if (p.mType >= P::TYPE_CUSTOM) {
                const KxPropertyCustomType* type = P::getCustomType(p.mType);
                writer.addAttribute("ctype", type->getName());
                const uint32_t fields = type->exportFields(p, mCustomFields);
                for (uint32_t f = 0; f < fields && f < kCustomTexts; ++f)
                    writer.addAttribute(mCustomFields[f].key ? mCustomFields[f].key : "",
                                        mCustomFields[f].text.getText());
            } else {
                KxXmlValue::write(writer, p);
            }
            writer.endElement();
        }
        if (p.isArray())
            writer.endElement();
    });
}

// The element handler of loadXml: a stack of the objects and arrays whose
// children are being applied.
class KxQfs::XmlReader : public KxXmlHandler {
public:
    struct Level {
        KxObject* object = nullptr;
        KxPropertyList list;
        // Array levels: the array property (an entry of the parent level's
        // list) and the index of its next element.
        KxProperty* array = nullptr;
        uint32_t next = 0;
        // Children of an ignored level change nothing.
        bool valid = false;
    };

    XmlReader(KxQfs& qfs, KxObject* root, KxQfs::Mode mode) : mQfs(qfs), mpRoot(root), mMode(mode) {}

    void startElement(const char* name, const KxXmlAttribute* attributes, uint32_t count) override
    {
        mQfs.readXmlElement(name, attributes, count);
    }
    void endElement(const char* name) override { mQfs.endXmlElement(name); }

    Level* top() { return mDepth >= 0 ? &mLevels[mDepth] : nullptr; }
    // A level for the object's properties (ignored without an object).
    void push(KxObject* object)
    {
        Level* level = pushIgnored();
        if (level && object) {
            level->object = object;
            object->registerProperties(&level->list);
            level->valid = true;
        }
    }
    // Null when the level lies beyond the table: it is only counted.
    Level* pushIgnored()
    {
        if (mDepth + 1 >= kMaxLevels) {
            ++mSkipped;
            return nullptr;
        }
        Level& level = mLevels[++mDepth];
        level.object = nullptr;
        level.array = nullptr;
        level.next = 0;
        level.valid = false;
        return &level;
    }
    void pop()
    {
        if (mSkipped > 0) {
            --mSkipped;
            return;
        }
        if (mDepth < 0)
            return;
        Level& level = mLevels[mDepth--];
        level.list.clear();
        level.array = nullptr;
        if (mDepth < 0)
            mbDocumentDone = true;
    }

    KxQfs& mQfs;
    KxObject* mpRoot;
    KxQfs::Mode mMode;
    // The load created the root: it is the caller's, or deleted on failure.
    bool mbCreatedRoot = false;
    bool mbDocumentDone = false;
    int32_t mDepth = -1;
    // Levels opened beyond the table or after the document element.
    uint32_t mSkipped = 0;
    Level mLevels[kMaxLevels];
};

KxObject* KxQfs::loadXml(KxStream* stream, const char* /*name*/, KxObject* root, KxQfs::Mode mode, KxQfs::TextFlag flag)
{
    mbComplete = false;
    if (!stream || !resetObjects(mObjectCapacity))
        return nullptr;
    XmlReader reader(*this, root, mode);
    mpXmlReader = &reader;
    KxXmlTokenizer tokenizer(stream,
                             flag == TextFlag::CONVERT ? KxXmlTokenizer::MODE_UTF8_TO_SJIS : KxXmlTokenizer::MODE_NONE);
    const bool ok = tokenizer.parse(&reader);
    mpXmlReader = nullptr;
    releaseObjects();
    mbComplete = ok && reader.mpRoot && tokenizer.isComplete() && reader.mbDocumentDone;
    if (!ok) {
        if (reader.mbCreatedRoot)
            delete reader.mpRoot;
        return nullptr;
    }
    return reader.mpRoot;
}

namespace {

// The property an element names: by type code and name, a custom-typed
// one by name among the custom codes.
KxProperty* findNamed(const KxPropertyList& list, uint32_t type, const char* name)
{
    if (type != P::TYPE_CUSTOM)
        return list.findTyped(type, name);
    for (KxProperty* p = list.getHead(); p; p = p->mpNext)
        if (p->mType >= P::TYPE_CUSTOM && p->mName && std::strcmp(p->mName, name) == 0)
            return p;
    return nullptr;
}

// The element's type code matches the array's element type.
bool isElementOf(const KxProperty& array, uint32_t type)
{
    return type == P::TYPE_CUSTOM ? array.mType >= P::TYPE_CUSTOM : array.mType == type;
}

} // namespace

void KxQfs::readXmlElement(const char* name, const KxXmlAttribute* attributes, uint32_t count)
{
    if (!mpXmlReader) // only while loadXml runs
        return;
    XmlReader& r = *mpXmlReader;
    const uint32_t t = KxProperty::typeFromName(name);
    auto attribute = [&](const char* key) { return KxXmlHandler::getAttribute(key, attributes, count); };
    auto has = [&](const char* key) { return KxXmlHandler::hasAttribute(key, attributes, count); };
    auto ignore = [&] {
        if (opensLevel(t))
            r.pushIgnored();
    };
    auto number = [&] { return has("id") ? parseNumber(attribute("id")) : kNoObject; };
    // An object of the named class (or derived) under the id, else a new
    // one stored there; null for a class that is unknown or cannot be
    // created, or an id held by an object of another class. A class no
    // loader creates (abstract, a system) fails the load.
    auto findOrCreate = [&](const KxDTI* type) -> KxObject* {
        if (!type)
            return nullptr;
        const uint32_t n = number();
        if (KxObject* existing = getObject(n))
            return existing->isKindOf(type) ? existing : nullptr;
        if (!type->isLoadable()) {
            r.error("A file cannot create this class.");
            return nullptr;
        }
        return findOrCreateObject(n, type);
    };

    // Past the last level nothing is applied, not even the creation of an
    // object that could not get a level.
    if (r.mSkipped > 0 || (opensLevel(t) && r.mDepth + 1 >= kMaxLevels)) {
        ignore();
        return;
    }
    XmlReader::Level* level = r.top();
    if (!level) {
        // The document element; anything after it is ignored.
        if (r.mbDocumentDone) {
            ignore();
            return;
        }
        if (t != P::TYPE_CLASS) {
            r.error("Invalid format.");
            return;
        }
        const KxDTI* type = KxDTI::findByName(attribute("type"), &KxDTI::root());
        if (r.mpRoot) {
            if (!type || !r.mpRoot->isKindOf(type))
                r.mpRoot = nullptr;
            else
                setObject(number(), r.mpRoot);
        } else {
            r.mpRoot = findOrCreate(type);
            r.mbCreatedRoot = r.mpRoot != nullptr;
        }
        r.push(r.mpRoot);
        return;
    }
    if (!level->valid) {
        ignore();
        return;
    }

    KxProperty* p = nullptr;
    if (level->array) {
        p = level->array;
        const uint32_t index = level->next++;
        // A member array guards its own elements (a property list grows at
        // its end); an accessor's owner gets only indices it reports.
        if (!isElementOf(*p, t) || (p->isAccessor() && index >= p->getCount())) {
            ignore();
            return;
        }
        p->mIndex = index;
    } else {
        const uint32_t type = t == P::TYPE_ARRAY ? KxProperty::typeFromName(attribute("type")) : t;
        p = findNamed(level->list, type, attribute("name"));
        // An array is set through an "array" element only, and the other
        // way round.
        if (!p || p->isArray() != (t == P::TYPE_ARRAY) || !passesMode(p->mAttr, r.mMode) ||
            (r.mMode == Mode::ALL && (p->mAttr & KX_PROP_REFERENCE))) {
            ignore();
            return;
        }
        p->mIndex = 0;
    }

    switch (t) {
        case P::TYPE_CLASS: {
            KxObject* object = p->getData();
            if (object)
                setObject(number(), object);
            r.push(object);
            return;
        }
        case P::TYPE_CLASSREF: {
            const char* typeName = attribute("type");
            if (std::strcmp(typeName, "null") == 0) {
                p->setData(nullptr);
                r.pushIgnored();
                return;
            }
            const KxDTI* type = KxDTI::findByName(typeName, &KxDTI::root());
            if (type && !p->acceptsClass(type)) {
                r.error("The member does not hold this class.");
                return;
            }
            KxObject* object = p->getData();
            if (object && type && object->isKindOf(type)) {
                setObject(number(), object);
            } else {
                object = findOrCreate(type);
                if (object)
                    p->setData(object);
            }
            r.push(object);
            return;
        }
        case P::TYPE_ARRAY: {
            const int32_t n = KxXmlValue::parseInt(attribute("count"));
            p->setCount(n > 0 ? uint32_t(n) : 0);
            if (XmlReader::Level* array = r.pushIgnored()) {
                array->object = level->object;
                array->array = p;
                array->valid = true;
            }
            return;
        }
        case P::TYPE_PROPERTY:
        case P::TYPE_PROPERTYLIST: {
            if (std::strcmp(attribute("classname"), "null") == 0)
                return;
            KxObject* owner = getObject(parseNumber(attribute("classid")));
            if (!owner)
                return;
            KxPropertyList list;
            owner->registerProperties(&list);
            const KxProperty* target =
                list.findTyped(uint32_t(KxXmlValue::parseInt(attribute("ptype"))), attribute("pname"));
            if (!target)
                return;
            KxProperty value = *target;
            value.mpPrev = value.mpNext = nullptr;
            value.mIndex = 0;
            if (has("index")) {
                // Only an element the target holds.
                const uint32_t index = parseNumber(attribute("index"));
                if (index >= (target->isArray() ? target->getCount() : 1))
                    return;
                value.mIndex = index;
            }
            p->setProperty(value);
            return;
        }
        case P::TYPE_CUSTOM: {
            const KxPropertyCustomType* type = KxProperty::findCustomType(attribute("ctype"));
            if (!type || KxProperty::getCustomType(p->mType) != type)
                return;
            // Every attribute but the name and the type, in document order.
            uint32_t n = 0;
            for (uint32_t i = 0; i < count && n < kCustomTexts; ++i) {
                if (std::strcmp(attributes[i].name, "name") == 0 || std::strcmp(attributes[i].name, "ctype") == 0)
                    continue;
                mCustomFields[n].key = attributes[i].name;
                mCustomFields[n].text = attributes[i].value;
                ++n;
            }
            type->importFields(*p, std::span<const KxPropertyField>(mCustomFields, n));
            return;
        }
        default:
            KxXmlValue::read(*p, attributes, count);
            return;
    }
}

void KxQfs::endXmlElement(const char* name)
{
    if (mpXmlReader && opensLevel(KxProperty::typeFromName(name)))
        mpXmlReader->pop();
}
