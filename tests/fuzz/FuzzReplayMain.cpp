// SPDX-License-Identifier: MIT
// Feeds every file under the given folders to a fuzz entry point, for builds without libFuzzer. An entry
// point reports a broken invariant by aborting, which fails the run.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<uint8_t> contents(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char **argv) {
    size_t replayed = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[i])) {
                if (!entry.is_regular_file())
                    continue;
                const std::vector<uint8_t> input = contents(entry.path());
                LLVMFuzzerTestOneInput(input.data(), input.size());
                ++replayed;
            }
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
