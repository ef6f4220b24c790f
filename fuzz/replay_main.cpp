// Runs a fuzz target once over files and folders of inputs, without libFuzzer: the normal
// build checks the seed corpora this way.
#include "fuzz_check.h"
#include "support/guarded_bytes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void runOne(const std::vector<uint8_t> &bytes)
{
    // A copy that ends where an unreadable page begins: a read past its end stops the replay
    // even without the sanitizers.
    const GuardedBytes copy(
        QByteArrayView(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(copy.data()), bytes.size());
}

} // namespace

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto &entry : std::filesystem::directory_iterator(path)) {
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
            }
        } else {
            inputs.push_back(path);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs given\n");
        return 1;
    }
    runOne({});
    for (const auto &path : inputs) {
        std::fprintf(stderr, "input %s\n", path.c_str());
        runOne(readFile(path));
    }
    std::fprintf(stderr, "%zu inputs and the empty one passed\n", inputs.size());
    return 0;
}
