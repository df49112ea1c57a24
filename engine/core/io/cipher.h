#pragma once
#include <cstdint>

// The engine's symmetric cipher and digest. Blowfish over 8-byte units, each
// unit two little-endian 32-bit words (left half first), units enciphered
// independently and a short tail padded with zero bytes; the digest is
// SHA-1. Save data, enciphered archives and the cipher stream use it. One
// object belongs to one thread; the key text is not owned.
//
// Call order: construct, setKey, schedule, any number of encrypt/decrypt.
class KxCipher {
public:
    static constexpr uint32_t kBlockSize = 8;
    static constexpr uint32_t kDigestSize = 20;

    // Starts with the built-in pass phrase; nothing is scheduled yet.
    KxCipher();
    virtual ~KxCipher();
    KxCipher(const KxCipher&) = delete;
    KxCipher& operator=(const KxCipher&) = delete;

    // Takes effect at the next schedule. Null counts as an empty key.
    void setKey(const char* text);
    // Builds the key schedule from the current key. False when the tables
    // cannot be allocated; the object then stays unscheduled.
    bool schedule();
    bool isScheduled() const { return mpP != nullptr; }

    // Enciphers n bytes (source and destination may be the same buffer) and
    // returns n rounded up to a multiple of 8: the destination must hold that
    // many bytes. Stops the program when called before schedule.
    uint32_t encrypt(const void* source, void* destination, uint32_t n) const;
    // Deciphers n bytes; a tail under 8 bytes is deciphered as a unit padded
    // with zeros and only its first bytes are stored.
    void decrypt(const void* source, void* destination, uint32_t n) const;

    void encryptBlock(uint32_t& left, uint32_t& right) const;
    void decryptBlock(uint32_t& left, uint32_t& right) const;

    // 20 bytes into out: the five SHA-1 state words, each stored
    // little-endian. Independent of the key.
    static void digest(const void* data, uint32_t length, uint8_t* out);

    const char* getKey() const { return mpKey; }
    uint32_t getKeyLength() const { return mKeyLength; }

private:
    void releaseTables();

    const char* mpKey;
    uint32_t mKeyLength;
    uint32_t* mpP = nullptr; // 18 words, GLOBAL category
    uint32_t* mpS = nullptr; // 4 x 256 words, GLOBAL category
};
