#pragma once
#include <cstdint>

#include "engine/core/property/property_custom_type.h"

class KxDTI;
class KxObject;
class KxProperty;
class KxPropertyList;
class KxStream;
class KxStreamReader;
class KxStreamWriter;
class KxXmlWriter;
struct KxXmlAttribute;

// Saves and loads object trees through their property lists: the binary
// object format "QFS" (qfs_save.cpp, qfs_load.cpp) and property-tree XML
// (qfs_xml*.cpp). Objects are numbered in an object table shared by both
// formats, so that an object reached from several places is stored once.
// A KxQfs is a local of one load or save function and serves one load or
// save at a time; it owns its tables for the duration of that call only.
// Objects created by a load belong to the members that receive them; a root
// created by a load belongs to the caller.
//
// Save modes: SCENE stores a KX_PROP_CONFIG property only when it also has
// KX_PROP_SCENE; CONFIG stores only KX_PROP_CONFIG properties; ALL (and any
// other value) stores all. Resources use SCENE.
class KxQfs {
public:
    // Which properties a save stores and a load reads.
    enum class Mode : uint32_t { SCENE = 0, CONFIG = 1, ALL = 2 };
    // XML texts: CONVERT keeps Shift-JIS in memory and UTF-8 in the file,
    // RAW (any other value) converts nothing.
    enum class TextFlag : uint32_t { CONVERT = 0, RAW = 1 };

    static constexpr uint32_t kVersion = 15;

    // Binary layout. Header (kHeaderSize bytes): "QFS\0", u16 version, u16
    // format, u32 object count, u32 reserved, u32 definition count, u32
    // definition block size.
    static constexpr uint32_t kHeaderSize = 24;
    static constexpr uint32_t kObjectCountOffset = 8;
    // Definition block: one u32 offset per class definition, then each
    // definition: u32 class id and a count word, followed by its property
    // definitions of kPropertyRecordSize bytes (u32 name offset into the
    // block, u32 type word, 16 bytes kept for the reader's own use).
    static constexpr uint32_t kOffsetEntrySize = 4;
    static constexpr uint32_t kClassHeaderSize = 8;
    static constexpr uint32_t kClassCountOffset = 4;
    static constexpr uint32_t kPropertyCountMask = 0x7FFF;
    static constexpr uint32_t kPropertyRecordSize = 24;
    static constexpr uint32_t kTypeWordOffset = 4;
    // Type word: bits 0-7 the type code, 8-15 the low attribute bits,
    // 16-30 the size of one element.
    static constexpr uint32_t kTypeCodeMask = 0xFF;
    static constexpr uint32_t kTypeAttrShift = 8;
    static constexpr uint32_t kTypeAttrMask = 0xFF;
    static constexpr uint32_t kElementSizeShift = 16;
    static constexpr uint32_t kElementSizeMask = 0x7FFF;
    // Object tag: bit 0 a body follows, bits 1-15 the definition index,
    // bits 16-31 the object number. A body starts with its size in bytes,
    // the size word included.
    static constexpr uint32_t kTagBody = 1;
    static constexpr uint32_t kTagDefinitionShift = 1;
    static constexpr uint32_t kTagNumberShift = 16;
    static constexpr uint32_t kBodySizeWord = 4;
    // Tag of a null reference: definition index kNullDefinition, no body.
    static constexpr uint32_t kNullTag = 0xFFFE;
    static constexpr uint32_t kNullDefinition = 0x7FFF;

    static constexpr uint32_t makeTag(uint32_t number, uint32_t definition, bool body)
    {
        return number << kTagNumberShift | definition << kTagDefinitionShift | (body ? kTagBody : 0);
    }
    static constexpr uint32_t tagDefinition(uint32_t tag) { return (tag >> kTagDefinitionShift) & kNullDefinition; }
    static constexpr uint32_t tagNumber(uint32_t tag) { return tag >> kTagNumberShift; }
    static constexpr bool tagHasBody(uint32_t tag) { return (tag & kTagBody) != 0; }
    // Limits of one binary file.
    static constexpr uint32_t kMaxDefinitions = 4096;
    static constexpr uint32_t kNamePoolSize = 1u << 20;
    static constexpr uint32_t kMaxObjects = 0x10000;
    // Nested object bodies: the stream writer's frames less the outermost.
    static constexpr uint32_t kMaxBodyDepth = 63;
    // Texts of one custom-typed value that reach its custom type; further
    // texts in a file are read and dropped.
    static constexpr uint32_t kCustomTexts = 4;
    // Longest text stored from a file; the rest is read and dropped.
    static constexpr uint32_t kMaxText = 511;
    static constexpr uint32_t kNoObject = 0xFFFFFFFF;

    // objectCapacity: object-table entries of an XML save or load; resources
    // pass 65536. A binary save starts a small table and doubles it, a
    // binary load takes the file's object count (which then stays the
    // capacity).
    explicit KxQfs(uint32_t objectCapacity);
    ~KxQfs();
    KxQfs(const KxQfs&) = delete;
    KxQfs& operator=(const KxQfs&) = delete;

    // --- Binary format ------------------------------------------------------

    // Writes root (stored under type, or under its own class when type is
    // null) with a 4096-byte writer. False when the stream is not writable,
    // refuses bytes, or the tree exceeds a limit of the format; the stream
    // then holds an unusable file.
    bool save(KxStream* stream, uint32_t format, KxObject* root, Mode mode, const KxDTI* type = nullptr);
    bool writeBinary(KxStreamWriter& writer, uint32_t format, KxObject* root, Mode mode, const KxDTI* type);
    // One object tag and, when body is set and the object has not been
    // written with its body yet, its body. Only during writeBinary.
    void writeObject(KxStreamWriter& writer, KxObject* object, bool body, Mode mode, const KxDTI* type);

    // Reads a file of the given format number into root, or into a new
    // object of the stored root class when root is null. Returns the root,
    // or null: unreadable stream, wrong header (exactly 24 bytes consumed),
    // unknown class id, a root of the wrong class, or a corrupt file (an
    // offset, index, object number or nesting outside the file's own
    // bounds). On a corrupt file a root created by the load is deleted; a
    // given root may have been partly filled. The stream is left right
    // behind the bytes consumed.
    KxObject* load(KxStream* stream, uint32_t format, KxObject* root);
    KxObject* readBinary(KxStreamReader& reader, uint32_t format, KxObject* root);
    // One object tag and its body when present; object is the place's
    // current object (filled, never replaced) or null, place the entry that
    // receives the result (null for the root). Only during readBinary.
    KxObject* readObject(KxStreamReader& reader, KxObject* object, const KxProperty* place = nullptr);

    // Loads of owning trees: every object of the file goes to exactly one
    // place. A second reference to an object already placed (the root
    // included) makes the file corrupt, and an object made for a place that
    // does not keep it is deleted, and every array the load fills owns its
    // elements. Objects that a setter replaces during the load are then never
    // handed out again.
    void setSingleOwner(bool on) { mbSingleOwner = on; }

    // The last load returned a root read from the whole file: false after a
    // failure, and when the data ended early (values read as zero and the
    // root came back partly filled), so that a resource loader can refuse a
    // truncated file.
    bool isComplete() const { return mbComplete; }

    // --- Property-tree XML (qfs_xml*.cpp) -------------------------------------

    // name: the root element's "name" attribute; flag chooses the writer's
    // text conversion. False when the stream is not writable or refuses bytes.
    bool saveXml(KxStream* stream, const char* name, KxObject* root, Mode mode, TextFlag flag);
    // Returns the root (given or created) or null; TextFlag::CONVERT
    // converts UTF-8 texts to Shift-JIS, any other value converts nothing.
    KxObject* loadXml(KxStream* stream, const char* name, KxObject* root, Mode mode, TextFlag flag);
    // Element operations of loadXml's handler; its state is mpXmlReader.
    void readXmlElement(const char* name, const KxXmlAttribute* attributes, uint32_t count);
    void endXmlElement(const char* name);
    // The attributes and children of one object.
    void writeXmlElement(KxXmlWriter& writer, KxObject* object, bool body, Mode mode);

    // --- Shared by both formats -----------------------------------------------

    // The stored-property rule of the mode alone.
    static bool passesMode(uint16_t attr, Mode mode);
    // Binary: passes the mode, is neither KX_PROP_TRANSIENT nor
    // KX_PROP_NOBINARY, and its type has an encoding.
    static bool isStoredBinary(const KxProperty& property, Mode mode);
    // Elements a property stores: its count for arrays, else 1.
    static uint32_t getElementCount(const KxProperty& property);
    // Bytes of one element in a binary file for fixed-size types; 0 for
    // types with a variable encoding (class, classref, texts, property,
    // propertylist, custom) and for types without an encoding.
    static uint32_t getEncodedSize(uint32_t type);
    // Whether the binary format has an encoding for the type code.
    static bool hasEncoding(uint32_t type);

    // Object table. An object's number is its index. Entries hold a
    // "written with its body" mark and a reference count (XML writer).
    // Empties the table and makes room for capacity zero-filled entries;
    // false when the memory cannot be had (the table is then empty).
    bool resetObjects(uint32_t capacity);
    void releaseObjects();
    uint32_t getObjectCapacity() const { return mObjectCapacity; }
    // Numbers in use: one past the highest number set.
    uint32_t getObjectCount() const { return mObjectCount; }
    // kNoObject when absent.
    uint32_t findObject(const KxObject* object) const;
    // Appends, doubling the capacity when full; kNoObject when the table
    // cannot grow.
    uint32_t addObject(KxObject* object);
    // Null for a number outside the table or not set yet.
    KxObject* getObject(uint32_t number) const;
    // False (nothing stored) for a number at or beyond the capacity.
    bool setObject(uint32_t number, KxObject* object);
    bool isWritten(uint32_t number) const;
    void setWritten(uint32_t number);
    void clearWrittenMarks();
    // Adds one reference and returns the new count; 0 outside the table.
    uint32_t addReference(uint32_t number);
    uint32_t getReferenceCount(uint32_t number) const;
    // The object under number; else a new object of type, stored under
    // number when the number lies inside the table. Null when there is no
    // object and type is null or its record creates none.
    KxObject* findOrCreateObject(uint32_t number, const KxDTI* type);

private:
    struct ObjectEntry {
        KxObject* object;
        // Bit 31: written with its body; bits 0-30: references.
        uint32_t word;
        // Binary writer: the definition the object's tags name.
        uint32_t definition;
    };
    struct SaveDefinition;
    struct LoadDefinition;
    struct LoadProperty;
    class XmlReader;

    // One fixed-size element in its file layout (getEncodedSize bytes).
    static uint32_t encodeElement(const KxProperty& entry, uint8_t* out);
    static void decodeElement(const KxProperty& entry, const uint8_t* in);

    // The address index: builds it, adds one number, drops it.
    bool buildObjectIndex() const;
    void indexObject(uint32_t number) const;
    void releaseObjectIndex() const;

    // Binary save (qfs_save.cpp).
    bool buildDefinitions(KxObject* root, Mode mode, const KxDTI* type);
    uint32_t findDefinition(uint32_t classId, const KxPropertyList& list, Mode mode) const;
    uint32_t addDefinition(uint32_t classId, const KxPropertyList& list, Mode mode);
    uint32_t addName(const char* name);
    void writeDefinitions(KxStreamWriter& writer);
    void writeValues(KxStreamWriter& writer, const KxProperty& property, Mode mode);
    void writePropertyValue(KxStreamWriter& writer, const KxProperty& value);
    void releaseSaveTables();

    // Binary load (qfs_load.cpp).
    bool readDefinitions(KxStreamReader& reader, uint32_t count, uint32_t size);
    void matchDefinition(LoadDefinition& definition, KxObject* object);
    void readValues(KxStreamReader& reader, KxObject* object, const LoadProperty& property);
    void readElement(KxStreamReader& reader, const KxProperty& entry);
    void readPropertyValue(KxStreamReader& reader, const KxProperty& entry);
    void readCustomValue(KxStreamReader& reader, const KxProperty* entry);
    void skipValues(KxStreamReader& reader, const LoadProperty& property, uint32_t count);
    void skipBody(KxStreamReader& reader);
    void releaseLoadTables();

    uint32_t mObjectCapacity = 0;
    uint32_t mObjectCount = 0;
    ObjectEntry* mpObjects = nullptr;
    // Object addresses to numbers, built by the first findObject (only the
    // writers search): open addressing, number + 1 per slot, 0 for free.
    mutable uint32_t* mpObjectIndex = nullptr;
    mutable uint32_t mObjectIndexMask = 0;
    mutable uint32_t mObjectIndexUsed = 0;

    // Binary save: definitions in index order and the name pool.
    SaveDefinition** mppSaveDefinitions = nullptr;
    uint32_t mDefinitionCount = 0;
    char* mpNamePool = nullptr;
    uint32_t mNamePoolSize = 0;
    // Grows by doubling up to kNamePoolSize.
    uint32_t mNamePoolCapacity = 0;
    // The save ran into a limit of the format.
    bool mbSaveFailed = false;

    // Binary load: the definition block, its definitions and properties.
    uint8_t* mpBlock = nullptr;
    LoadDefinition* mpLoadDefinitions = nullptr;
    LoadProperty* mpLoadProperties = nullptr;
    uint32_t mLoadPropertyCount = 0;
    // Nesting of the body being read.
    uint32_t mBodyDepth = 0;
    bool mbSingleOwner = false;
    // The file broke its own bounds; the load fails.
    bool mbCorrupt = false;
    bool mbComplete = true;

    // Texts of the custom value being read, with empty keys (binary) or the
    // keys of the XML attributes.
    KxPropertyField mCustomFields[kCustomTexts];

    // loadXml's handler state while it runs.
    XmlReader* mpXmlReader = nullptr;
};
