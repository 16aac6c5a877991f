/*
 * Builds stored language-file values. The text's UTF-16LE bytes are zero-padded to whole 8-byte
 * blocks and enciphered with Blowfish-CBC under the key and vector assembled here. The result is
 * written as a four-hex-digit byte count followed by the ciphertext in hex; Md5Hex gives the hex
 * MD5 of any bytes.
 */
#include "LangCipher.h"

#ifndef OPENSSL_API_COMPAT
#define OPENSSL_API_COMPAT 0x10100000L
#endif
#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <vector>

namespace zvlang {

namespace {
// The key is never stored whole: these two tables combine byte by byte.
constexpr unsigned char kKeyA[32] = {
    0x91, 0xB5, 0x92, 0xF0, 0xED, 0x3D, 0x0A, 0xB0, 0x6B, 0xA2, 0x3A, 0x19, 0x04, 0x1D, 0x34, 0x6B,
    0xB3, 0x12, 0x8B, 0x22, 0x43, 0x05, 0xD5, 0x24, 0xAE, 0x39, 0x75, 0x3D, 0x07, 0x61, 0xD6, 0x6B};
constexpr unsigned char kKeyB[32] = {
    0x3A, 0x09, 0x1F, 0xC8, 0x91, 0xAD, 0x84, 0x50, 0x02, 0x31, 0x04, 0xFD, 0x21, 0xA2, 0x2C, 0xCC,
    0x29, 0xD9, 0x64, 0x45, 0xDE, 0x16, 0x80, 0xEB, 0xD2, 0x7A, 0xD2, 0xC5, 0xBA, 0x87, 0xF3, 0xBC};
constexpr char kIV[9] = "hVqTrkwZ";

constexpr char kHexDigits[] = "0123456789abcdef";
} // namespace

std::string Md5Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // An empty string comes back when OpenSSL's digest fails.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr) != 1)
        return {};
    std::string hex;
    hex.reserve(size * 2);
    for (unsigned int i = 0; i < size; ++i) {
        hex.push_back(kHexDigits[digest[i] >> 4]);
        hex.push_back(kHexDigits[digest[i] & 0x0F]);
    }
    return hex;
}

std::array<unsigned char, 32> LanguageKey()
{
    std::array<unsigned char, 32> key{};
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<unsigned char>(kKeyA[i] ^ kKeyB[i]);
    return key;
}

std::array<unsigned char, 8> LanguageIV()
{
    std::array<unsigned char, 8> iv{};
    // Only the first eight characters are copied; kIV's ninth element is the string's terminator.
    for (size_t i = 0; i < iv.size(); ++i)
        iv[i] = static_cast<unsigned char>(kIV[i]);
    return iv;
}

std::optional<std::string> EncodeValue(const std::u16string& text)
{
    const size_t plainBytes = text.size() * 2;
    if (plainBytes > kMaxPlainBytes)
        return std::nullopt;
    // Rounds up to whole Blowfish blocks: 5 units make 10 bytes, padded to 16 with the last 6
    // zero.
    const size_t padded = (plainBytes + 7) / 8 * 8;
    std::vector<unsigned char> plain(padded, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        plain[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
        plain[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
    }
    std::vector<unsigned char> cipher(padded, 0);
    // Empty text leaves nothing to encipher and yields just "0000".
    if (padded > 0) {
        const auto key = LanguageKey();
        // The vector is a fresh copy because BF_cbc_encrypt overwrites it with the last cipher
        // block.
        auto iv = LanguageIV();
        BF_KEY schedule;
        BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
        BF_cbc_encrypt(plain.data(), cipher.data(), static_cast<long>(padded), &schedule,
                       iv.data(), BF_ENCRYPT);
        OPENSSL_cleanse(&schedule, sizeof schedule);
    }
    std::string value;
    value.reserve(4 + 2 * padded);
    // The length field holds plainBytes, not the padded size, as four hex digits: 10 bytes give
    // "000a", and the 504-byte limit fits well within them.
    for (int shift = 12; shift >= 0; shift -= 4)
        value.push_back(kHexDigits[(plainBytes >> shift) & 0x0F]);
    for (unsigned char c : cipher) {
        value.push_back(kHexDigits[c >> 4]);
        value.push_back(kHexDigits[c & 0x0F]);
    }
    if (value.size() > kReadBufferChars - 1)
        return std::nullopt;
    return value;
}

} // namespace zvlang
