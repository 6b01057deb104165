// Child program for the process tests.
//   childprobe exit <code>          ends at once with that code
//   childprobe sleep <seconds>      sleeps, then ends with 0
//   childprobe fds <fd>...          ends with 0 when exactly 0, 1, 2 and the given descriptors are
//                                   open; 1 when another one is open, 2 when a given one is missing
//   childprobe args <file> <text>...  writes the texts to file, each followed by a NUL byte
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

int checkDescriptors(int argc, char** argv)
{
    std::set<int> expected = {0, 1, 2};
    for (int i = 2; i < argc; ++i)
        expected.insert(std::atoi(argv[i]));
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return 3;
    std::set<int> open;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            open.insert(std::atoi(entry->d_name));
    }
    open.erase(dirfd(dir));
    closedir(dir);
    for (int fd : open) {
        if (!expected.count(fd)) {
            std::fprintf(stderr, "childprobe: unexpected descriptor %d\n", fd);
            return 1;
        }
    }
    return open.size() == expected.size() ? 0 : 2;
}

int writeArguments(int argc, char** argv)
{
    FILE* out = std::fopen(argv[2], "wb");
    if (!out)
        return 3;
    for (int i = 3; i < argc; ++i)
        std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, out);
    return std::fclose(out) == 0 ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 99;
    const std::string mode = argv[1];
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "sleep" && argc == 3) {
        sleep(static_cast<unsigned>(std::atoi(argv[2])));
        return 0;
    }
    if (mode == "fds")
        return checkDescriptors(argc, argv);
    if (mode == "args" && argc >= 3)
        return writeArguments(argc, argv);
    return 99;
}
