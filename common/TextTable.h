// The language text table: every shown text passes through LookupText with a
// symbolic "IDLNG_" key or the English text itself as key. Each deliverable keeps
// its own current section. The language file "mmlng.dat" lies beside the running
// executable; it is kept in memory once read and read again only when it changed
// on disk (its size, times or file identity), so a lookup costs a file status
// and a hash look-up, with the results of reading the file afresh. The state
// (section, file path, cipher key schedule, the cached file) is guarded, so the instruments' drawing workers may
// look up their readout formats while the user-interface thread switches the
// language; a lookup then sees the old or the new section.
#pragma once
#include <QString>
#include <optional>
#include <string>

// Makes MD5(sectionText) the current section, e.g. "AudioCapturer_Eng".
void SetLanguageSection(const QString& sectionText);
// The translation in the current section, or the key itself when there is none;
// the empty text when the stored value cannot be decoded.
QString LookupText(const QString& key);
// A translated printf format, checked against the built-in English format: the
// translation is used only when its conversions match englishFormat's in count
// and kind (and it has no other conversions); otherwise englishFormat is returned.
// The key is usually the symbolic key; englishFormat is the format the caller
// will pass its arguments to.
QString LookupFormat(const QString& key, const QString& englishFormat);
// LookupText of a numbered string resource.
QString LookupStringResource(int nResourceId);
// Decodes one stored value; nothing when it is malformed.
std::optional<std::u16string> DecodeText(const std::string& storedValue);
// Frees the cipher key schedule and the cached language file (library exit).
void ReleaseTextKeys();

// This deliverable's numbered string resources (its string table), read by
// LookupStringResource; registering an id again replaces its text.
void SetStringResource(int nResourceId, const QString& text);

// The full path of the running executable (QCoreApplication's when one exists);
// empty when it cannot be had.
QString ExecutableFilePath();
// The language file beside the given executable path, or empty when there is no
// folder separator or the result would reach 260 characters.
QString LanguageFilePathFor(const QString& executablePath);
// The current section: 32 lowercase hex digits, empty before SetLanguageSection.
QString CurrentLanguageSection();
// Tests and tools: read this language file instead of the one beside the
// executable (an empty path finds nothing). Fixes the path like the first lookup.
void SetLanguageFilePath(const QString& path);
