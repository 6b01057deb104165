#pragma once

#include <chrono>
#include <set>
#include <string>

// The temporary files of one receiving connection. A file arrives under a hidden temporary name in
// its folder and replaces the target only when complete. The connection keeps one journal in a
// folder of the durable state: every temporary's name begins with the journal's own name, and the
// journal lists each folder that temporaries are made in, once. So a crash costs nothing per file
// to prepare for: at the next start every temporary of a journal in the folders it lists is
// removed, and the journal with them. The journal is synced when it is made and then in batches;
// a kill of the process loses none of it either way.
class PartialFiles {
public:
    static constexpr char kPrefix[] = ".velmorant-part-";

    explicit PartialFiles(std::string stateFolder);
    // Removes the journal; the caller has removed or renamed every temporary by then.
    ~PartialFiles();
    PartialFiles(const PartialFiles&) = delete;
    PartialFiles& operator=(const PartialFiles&) = delete;

    // A new temporary name for a file in localFolder (absolute), the folder noted first; empty
    // with error set when it cannot be noted.
    std::string newName(const std::string& localFolder, std::string* error);

    // Removes every temporary that the journals in stateFolder name, and the journals.
    static void removeLeftovers(const std::string& stateFolder);

private:
    bool openJournal(std::string* error);
    bool noteFolder(const std::string& localFolder, std::string* error);

    const std::string mStateFolder;
    std::string mJournalName;
    int mJournal = -1;
    uint64_t mCount = 0;
    std::set<std::string> mFolders;
    bool mUnsynced = false;
    std::chrono::steady_clock::time_point mLastSync {};
};
