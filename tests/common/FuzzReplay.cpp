// Runs the fuzz entry over deterministic generated inputs, so every build checks
// what the fuzzer checks: random bytes, and damaged copies of good values, INI
// text and formats.
#include "LangCipher.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    // Inputs to run come from the first argument, else 1000; strtol gives 0 for text that is not a
    // number, so then no input runs.
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    // A fixed seed gives the same sequence of inputs in every run and on every build.
    std::mt19937 rng(20261213);
    // The first byte of each seed picks the fuzz entry's target (0 stored values, 1 INI text, 2
    // formats), as data[0] % 3 does there.
    const std::vector<std::string> seeds = {
        std::string(1, '\0') + zvlang::EncodeValue(u"Trigger Mode").value_or(""),
        std::string(1, '\0') + zvlang::EncodeValue(std::u16string(252, u'\x89E6')).value_or(""),
        std::string(1, '\1') + "[S]\r\nk = \"value\"\r\n[T]\nk=2\n;c\n",
        std::string(1, '\1') + "\xEF\xBB\xBF[ s ]\nK=\xE4\xB8\xAD\xF0\x9F\x8E\xB5\n",
        std::string(1, '\2') + "Peak %.2f Hz %% %-08.3e",
        std::string(1, '\2') + "%g %n %*d %1$f %.999f",
    };
    const std::string alphabet = "[]=;\"' \t\r\n%.*$-+#0123456789abcdefABCDEFglnsxLz\xE4\xB8\xAD";
    for (long i = 0; i < count; ++i) {
        std::string input;
        // Three kinds in turn: raw random bytes, a target byte followed by parser-relevant
        // characters, or an edited seed.
        const unsigned kind = rng() % 3;
        if (kind == 0) {
            const size_t n = rng() % 300;
            for (size_t j = 0; j < n; ++j)
                input.push_back(static_cast<char>(rng()));
        } else if (kind == 1) {
            const size_t n = rng() % 200;
            input.push_back(static_cast<char>(rng() % 3));
            for (size_t j = 0; j < n; ++j)
                input.push_back(alphabet[rng() % alphabet.size()]);
        } else {
            input = seeds[rng() % seeds.size()];
            const unsigned edits = 1 + rng() % 6;
            // Edits start at index 1, so the seed's target byte never changes, and the loop stops
            // once only that byte is left, which also keeps the modulo nonzero.
            for (unsigned e = 0; e < edits && input.size() > 1; ++e) {
                const size_t at = 1 + rng() % (input.size() - 1);
                switch (rng() % 4) {
                case 0: input[at] = static_cast<char>(rng()); break;
                // erase stops at the end of the string when the count runs past it.
                case 1: input.erase(at, 1 + rng() % 8); break;
                case 2: input.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
                default: input.resize(at); break;
                }
            }
        }
        // The return value is ignored: a failing input traps or crashes the process.
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    }
    std::printf("%ld inputs\n", count);
    return 0;
}
