// A temporary folder for one test, removed with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Owns one uniquely named folder under the system temporary directory; copying is deleted so only
// one object ever removes it.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zvcommon-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place; on failure m_path stays empty and the destructor
        // removes nothing.
        if (mkdtemp(tmpl.data()))
            m_path = tmpl;
    }
    ~TempDir()
    {
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = File(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        return path;
    }

private:
    std::filesystem::path m_path;
};
