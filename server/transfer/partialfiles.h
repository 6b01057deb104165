#pragma once

#include <string>

// The temporary files of files being received. A file arrives under a hidden temporary name in
// its folder and replaces the target only when complete; each temporary is noted here (one small
// record per file in a folder of the durable state), so that those a crash leaves behind are
// removed at the next start.
class PartialFiles {
public:
    static constexpr char kPrefix[] = ".velmorant-part-";

    explicit PartialFiles(std::string folder);

    // A new temporary name (kPrefix and random digits); empty when no random bytes were had.
    static std::string newName();

    // Notes the temporary at path (absolute); false with error set when it cannot be noted.
    bool note(const std::string& name, const std::string& path, std::string* error);
    void forget(const std::string& name);
    // Removes every noted temporary that is still there, and the notes.
    void removeLeftovers();

private:
    std::string mFolder;
};
