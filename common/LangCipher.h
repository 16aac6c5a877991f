// The language file's names and values, shared by the text table (reading) and
// the language-file writer tool: MD5 names, the language key and vector, and the
// stored-value layout "LLLL" + ciphertext in hex pairs (Blowfish-CBC over the
// UTF-16LE text). Every function is free of shared state and safe on any thread.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zvlang {

// The read buffer of a value is 1024 characters: 1023 characters of value.
constexpr size_t kReadBufferChars = 1024;
// The longest plaintext that fits: 4 + 2 * 504 = 1012 characters, and 512 bytes
// of ciphertext would need 1028.
constexpr size_t kMaxPlainBytes = 504;
constexpr size_t kMaxTextUnits = kMaxPlainBytes / 2; // 252 UTF-16 characters
// The decoder's limit on the length field.
constexpr unsigned kDecoderLengthLimit = 409598;

// 32 lowercase hexadecimal digits of MD5(bytes).
std::string Md5Hex(std::string_view bytes);

// The 32-byte language key, put together from its two stored halves.
std::array<unsigned char, 32> LanguageKey();
// The fixed 8-byte initialisation vector (letters).
std::array<unsigned char, 8> LanguageIV();

// The stored value of a text: its UTF-16LE bytes enciphered, with the length field.
// Nothing when the text would not fit the 1024-character read buffer.
std::optional<std::string> EncodeValue(const std::u16string& text);

} // namespace zvlang
