#pragma once
#include <cstdint>

// Blowfish with its own key schedule, for the web-service client. It also
// holds the one Blowfish key expansion and block routine of the engine,
// which KxCipher runs over its own tables.
class KxBlowfish {
public:
    static constexpr uint32_t kPWords = 18;
    static constexpr uint32_t kSWords = 4 * 256;

    // Allocates the tables from the GLOBAL category and, when both exist
    // and a key of non-zero length is given, runs setKey.
    KxBlowfish(const uint8_t* key, uint32_t keyLength);
    ~KxBlowfish();
    KxBlowfish(const KxBlowfish&) = delete;
    KxBlowfish& operator=(const KxBlowfish&) = delete;

    // False when the tables could not be allocated.
    bool isValid() const { return mpP && mpS; }
    // Fresh key expansion over the object's tables; ignored while they are
    // missing.
    void setKey(const uint8_t* key, uint32_t keyLength);

    void encryptBlock(uint32_t& left, uint32_t& right) const { encipher(mpP, mpS, left, right); }
    void decryptBlock(uint32_t& left, uint32_t& right) const { decipher(mpP, mpS, left, right); }

    // ECB over bytes, each 8-byte block's halves read and written
    // big-endian. encrypt zero-fills the last partial block (in place the
    // input must have room up to paddedLength) and returns paddedLength;
    // output equal to input works in place. -1 while a table is missing.
    int32_t encrypt(const uint8_t* input, uint8_t* output, uint32_t length) const;
    // 0 on success. -1 while a table is missing, or for a length that is not
    // a multiple of 8 (nothing is written: replies are untrusted).
    int32_t decrypt(const uint8_t* input, uint8_t* output, uint32_t length) const;
    // length rounded up to a multiple of 8.
    static uint32_t paddedLength(uint32_t length) { return (length + 7) & ~7u; }

    // The standard key expansion: the tables start as the digits of pi, the
    // P words take the key bytes big-endian (cycling through the key), then
    // an all-zero block enciphered over and over refills P and the S-boxes.
    // An empty key leaves the P words as they start.
    static void expandKey(uint32_t* p, uint32_t* s, const uint8_t* key, uint32_t keyLength);
    static void encipher(const uint32_t* p, const uint32_t* s, uint32_t& left, uint32_t& right);
    static void decipher(const uint32_t* p, const uint32_t* s, uint32_t& left, uint32_t& right);

private:
    uint32_t* mpP = nullptr; // kPWords, GLOBAL category
    uint32_t* mpS = nullptr; // kSWords, GLOBAL category
};
