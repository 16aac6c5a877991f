#include "TextTable.h"

#include "FormatCheck.h"
#include "IniReader.h"
#include "LangCipher.h"

#ifndef OPENSSL_API_COMPAT
#define OPENSSL_API_COMPAT 0x10100000L
#endif
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>
#if defined(__linux__)
#include <climits>
#include <unistd.h>
#endif

namespace {

// What identifies one version of the language file on disk: when any of it
// differs from the cached file's, the file is read again.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long modifiedNs = 0;
    long long changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    id.changedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
    return id;
}

// The language file kept in memory, and an index of each section asked for:
// key to value, with the profile-string rules of the INI reader (first section
// of a name, first entry of a key, blanks and one pair of quotes dropped).
struct LanguageFileCache {
    std::string path;
    std::optional<FileIdentity> identity;
    std::string text;
    std::unordered_map<std::string, std::unordered_map<std::string_view, std::string_view>> sections;

    void Drop()
    {
        path.clear();
        identity.reset();
        text.clear();
        text.shrink_to_fit();
        sections.clear();
    }
};

// The state of this deliverable's copy. Lookups come from the user-interface
// thread and from the instruments' drawing workers (readouts), so it is guarded.
struct TextTableState {
    std::mutex lock;
    std::string section;                 // hex digest, empty until a section is set
    std::optional<std::string> filePath; // fixed on first use, UTF-8
    std::unique_ptr<BF_KEY> schedule;    // built on the first decode
    QHash<int, QString> resources;
    std::mutex fileLock;                 // the cache below; taken without `lock`
    LanguageFileCache file;
};

TextTableState& State()
{
    static TextTableState state;
    return state;
}

// Indexes the first section named `name` (exact match) of text; the first entry
// of a key wins, as a lookup in the file would find it.
std::unordered_map<std::string_view, std::string_view> IndexSection(std::string_view text,
                                                                    std::string_view name)
{
    std::unordered_map<std::string_view, std::string_view> entries;
    ForEachIniEntry(text, name, IniNameMatch::Exact, [&](std::string_view key, std::string_view value) {
        entries.emplace(key, value);
        return true;
    });
    return entries;
}

// The stored value of key in section, from the cached file, which is read
// again when it changed on disk since it was cached.
std::optional<std::string> CachedValue(TextTableState& s, const std::string& path,
                                       const std::string& section, const std::string& key)
{
    std::lock_guard guard(s.fileLock);
    LanguageFileCache& c = s.file;
    const std::optional<FileIdentity> now = IdentityOf(path);
    if (!now) {
        c.Drop();
        return std::nullopt;
    }
    if (c.path != path || c.identity != now) {
        c.Drop();
        try {
            std::optional<std::string> text = ReadIniFileText(path);
            if (!text)
                return std::nullopt;
            c.text = std::move(*text);
        } catch (const std::bad_alloc&) {
            c.Drop();
            return std::nullopt;
        }
        c.path = path;
        c.identity = now;
    }
    auto it = c.sections.find(section);
    if (it == c.sections.end())
        it = c.sections.emplace(section, IndexSection(c.text, section)).first;
    const auto entry = it->second.find(key);
    if (entry == it->second.end())
        return std::nullopt;
    return CutIniValue(entry->second, zvlang::kReadBufferChars);
}

constexpr qsizetype kMaxPathChars = 260;
// A function, not a QString object: a plug-in may look texts up while the
// library's static objects are still being made.
QString FileName()
{
    return QStringLiteral("mmlng.dat");
}

std::string FilePathLocked(TextTableState& s)
{
    if (!s.filePath)
        s.filePath = LanguageFilePathFor(ExecutableFilePath()).toStdString();
    return *s.filePath;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "\n" and "\r" written as two characters become the real control characters.
QString ExpandBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('n') || next == QLatin1Char('r')) {
                out.append(next == QLatin1Char('n') ? QLatin1Char('\n') : QLatin1Char('\r'));
                ++i;
                continue;
            }
        }
        out.append(text[i]);
    }
    return out;
}

} // namespace

QString ExecutableFilePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#if defined(__linux__)
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n > 0)
        return QString::fromLocal8Bit(buffer, n);
#endif
    return {};
}

QString LanguageFilePathFor(const QString& executablePath)
{
    qsizetype slash = executablePath.lastIndexOf(QLatin1Char('/'));
#if defined(_WIN32)
    slash = std::max(slash, executablePath.lastIndexOf(QLatin1Char('\\')));
#endif
    if (slash < 0)
        return {};
    if (slash + 1 + FileName().size() >= kMaxPathChars)
        return {};
    return executablePath.left(slash + 1) + FileName();
}

void SetLanguageFilePath(const QString& path)
{
    TextTableState& s = State();
    {
        std::lock_guard guard(s.lock);
        s.filePath = path.toStdString();
    }
    std::lock_guard guard(s.fileLock);
    s.file.Drop();
}

void SetLanguageSection(const QString& sectionText)
{
    const std::string digest = zvlang::Md5Hex(sectionText.toStdString());
    TextTableState& s = State();
    std::lock_guard guard(s.lock);
    s.section = digest;
}

QString CurrentLanguageSection()
{
    TextTableState& s = State();
    std::lock_guard guard(s.lock);
    return QString::fromStdString(s.section);
}

std::optional<std::u16string> DecodeText(const std::string& storedValue)
{
    if (storedValue.size() < 4)
        return std::nullopt;
    unsigned length = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int v = HexValue(storedValue[i]);
        if (v < 0)
            return std::nullopt;
        length = length * 16 + static_cast<unsigned>(v);
    }
    if (length >= zvlang::kDecoderLengthLimit)
        return std::nullopt;
    const size_t padded = (length + 7u) / 8u * 8u;
    // Hex pairs from the fifth character on; a single digit left at the end does not count.
    const size_t pairs = (storedValue.size() - 4) / 2;
    if (pairs != padded)
        return std::nullopt;
    try {
        std::vector<unsigned char> cipher(padded);
        for (size_t i = 0; i < padded; ++i) {
            const int hi = HexValue(storedValue[4 + 2 * i]);
            const int lo = HexValue(storedValue[5 + 2 * i]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            cipher[i] = static_cast<unsigned char>(hi * 16 + lo);
        }
        if (storedValue.size() % 2 == 1 && HexValue(storedValue.back()) < 0)
            return std::nullopt;
        // Two zero bytes follow the text, so an odd length ends in a whole character.
        std::vector<unsigned char> plain(padded + 2, 0);
        if (padded > 0) {
            auto iv = zvlang::LanguageIV();
            TextTableState& s = State();
            std::lock_guard guard(s.lock);
            if (!s.schedule) {
                const auto key = zvlang::LanguageKey();
                auto schedule = std::make_unique<BF_KEY>();
                BF_set_key(schedule.get(), static_cast<int>(key.size()), key.data());
                s.schedule = std::move(schedule);
            }
            BF_cbc_encrypt(cipher.data(), plain.data(), static_cast<long>(padded), s.schedule.get(),
                           iv.data(), BF_DECRYPT);
        }
        plain[length] = 0;
        plain[length + 1] = 0;
        std::u16string text;
        for (size_t i = 0; i + 1 < length + 2; i += 2) {
            const char16_t unit = static_cast<char16_t>(plain[i] | (plain[i + 1] << 8));
            if (unit == 0)
                break;
            text.push_back(unit);
        }
        return text;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

QString LookupText(const QString& key)
{
    std::string section;
    std::string path;
    {
        TextTableState& s = State();
        std::lock_guard guard(s.lock);
        path = FilePathLocked(s);
        section = s.section;
    }
    if (section.empty() || path.empty())
        return key;
    const std::optional<std::string> value =
        CachedValue(State(), path, section, zvlang::Md5Hex(key.toStdString()));
    if (!value || value->empty())
        return key;
    const std::optional<std::u16string> text = DecodeText(*value);
    if (!text)
        return {};
    return ExpandBreaks(QString::fromStdU16String(*text));
}

QString LookupFormat(const QString& key, const QString& englishFormat)
{
    const QString translated = LookupText(key);
    if (zvfmt::SameArguments(translated.toStdString(), englishFormat.toStdString()))
        return translated;
    return englishFormat;
}

void SetStringResource(int nResourceId, const QString& text)
{
    TextTableState& s = State();
    std::lock_guard guard(s.lock);
    s.resources.insert(nResourceId, text);
}

QString LookupStringResource(int nResourceId)
{
    QString text;
    {
        TextTableState& s = State();
        std::lock_guard guard(s.lock);
        const auto it = s.resources.constFind(nResourceId);
        if (it == s.resources.constEnd())
            return {};
        text = *it;
    }
    return LookupText(text);
}

void ReleaseTextKeys()
{
    TextTableState& s = State();
    {
        std::lock_guard guard(s.lock);
        if (s.schedule) {
            OPENSSL_cleanse(s.schedule.get(), sizeof(BF_KEY));
            s.schedule.reset();
        }
    }
    std::lock_guard guard(s.fileLock);
    s.file.Drop();
}
