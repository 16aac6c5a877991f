// zvlngwriter TABLE OUTPUT: writes the language file "mmlng.dat" from the
// readable source table. Any problem in the table fails the run (exit 1) with
// one line per problem, so the build stops instead of shipping a broken file.
#include "LangTable.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zvlngwriter TABLE.tsv OUTPUT/mmlng.dat\n");
        return 2;
    }
    std::vector<std::string> errors;
    const std::vector<zvlang::TableRow> rows = zvlang::ReadLangTable(argv[1], errors);
    if (errors.empty())
        zvlang::WriteLanguageFile(rows, argv[2], errors);
    for (const std::string& e : errors)
        std::fprintf(stderr, "zvlngwriter: %s\n", e.c_str());
    if (!errors.empty()) {
        std::fprintf(stderr, "zvlngwriter: %zu problem(s); %s not written\n", errors.size(), argv[2]);
        return 1;
    }
    std::printf("zvlngwriter: %zu rows, 3 languages -> %s\n", rows.size(), argv[2]);
    return 0;
}
