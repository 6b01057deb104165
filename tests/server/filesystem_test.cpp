// File-system commands against a stand-in serving a temporary folder tree.
#include "fstestsupport.h"

#include "apiclient/FileListing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fs_test;
using test_support::adminUser;
using test_support::plainUser;
using test_support::StandInServer;
using zx::velmorant::FileListing;

namespace {

// GoogleTest builds a new fixture for each test, so a test may rename, delete or chmod anything in
// its tree without disturbing the next. The helpers here wrap the two-step commands and turn their
// answers into values the tests can look up by path or by index.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // data/ is served as the root "data"; outside/ lies next to it and must stay out of reach.
        mTree.folder("data/sub/deeper");
        mTree.folder("outside");
        mTree.file("data/a.txt", "hello\n");
        mTree.file("data/pipe|name.txt", "a name with the row separator");
        mTree.file("data/.hidden", "");
        std::string bytes;
        for (int i = 0; i < 300000; ++i)
            bytes += static_cast<char>((i * 7919) & 0xFF);
        mTree.file("data/sub/b.bin", bytes);
        mTree.file("data/sub/deeper/c.txt", "deep");
        mTree.file("outside/secret.txt", "not for the user");
        // The target is relative to the folder holding the link, so data/link-in leads to data/sub
        // and stays inside the root. The next two links both lead to outside/, one by an absolute
        // path and one by climbing with "..", so that both ways of leaving are covered.
        ASSERT_EQ(::symlink("sub", mTree.path("data/link-in").c_str()), 0);
        ASSERT_EQ(::symlink(mTree.path("outside").c_str(), mTree.path("data/link-out").c_str()), 0);
        ASSERT_EQ(::symlink("../outside/secret.txt", mTree.path("data/secret-link").c_str()), 0);
        mServer = startServing(mTree.path("data"));
        mApi = logIn(*mServer, plainUser());
    }

    // Hands the logged-in API to the lambda as an argument, so callers need not capture the
    // fixture. Both steps have ended by the time it returns, which lets a lambda pass pointers to
    // its caller's local variables.
    APIResponse run(const std::function<bool(API&, uint64_t&, APIResponse*)>& start)
    {
        return runAsync(*mApi, [&](uint64_t& id, APIResponse* r) { return start(*mApi, id, r); });
    }

    // Keyed by full path, so the order in which the server lists entries does not matter. Entries
    // with equal paths would fall together into one, so a count taken from the map is a count of
    // distinct paths.
    std::map<std::string, FileEntry> listed(const std::string& path, bool binary)
    {
        const APIResponse response = listFolder(*mApi, path, binary);
        EXPECT_TRUE(response.success) << response.message;
        std::map<std::string, FileEntry> byName;
        for (FileEntry& entry : entriesOf(response.returnValue.child("ls")))
            byName[entry.path.genericString()] = entry;
        return byName;
    }

    // Asks for several paths in one request and gives back one listing per answer node. Tests
    // index the result by the position of the path in the request. A path that cannot be read is
    // reported in its own listing's error, while the request as a whole is still expected to
    // succeed.
    std::vector<FileListing> listWithHashes(const std::vector<std::string>& paths, bool statOnly,
                                            const std::string& hashType)
    {
        const APIResponse response = run([&](API& api, uint64_t& id, APIResponse* r) {
            return api.lsListAsync(paths, id, &statOnly, &hashType, r);
        });
        EXPECT_TRUE(response.success) << response.message;
        std::vector<FileListing> listings;
        for (const qv::JsonNode* node : response.returnValue.child("lsList").sequence()) {
            // The element is added first and then filled in place through back().
            listings.emplace_back();
            zx::velmorant::readFileListing(*node, listings.back());
        }
        return listings;
    }

    // Members are destroyed in reverse order: the API goes first, then the server, and the folder
    // tree is removed last, when nothing serves it any more.
    TempTree mTree;
    std::unique_ptr<StandInServer> mServer;
    SharedApi mApi;
};

// sha1sum of a local file, run as its own process.
std::string sha1sumOf(const std::string& path)
{
    // The path is put between single quotes for the shell, so it must not contain a single quote
    // itself.
    FILE* pipe = ::popen(("sha1sum '" + path + "'").c_str(), "r");
    if (!pipe)
        return {};
    char digest[41] = {};
    // A SHA-1 digest is 160 bits, printed as 40 hex digits. Reading stops there and leaves out the
    // file name that follows. If the command prints nothing, the result is an empty string, which
    // will not match a real hash.
    const size_t read = std::fread(digest, 1, 40, pipe);
    ::pclose(pipe);
    return std::string(digest, read);
}

TEST_F(FileSystemTest, RootsAndBothListingFormsShowTheSameEntries)
{
    const std::vector<FileEntry> roots = listRoots(*mApi);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].path.genericString(), "/data/");
    EXPECT_TRUE(roots[0].type & FileEntry::Folder);

    const auto binary = listed("/data/", true);
    const auto files = listed("/data/", false);
    // Equal sizes, together with the lookup of each binary path in the other map, prove that both
    // forms hold the same set of paths.
    ASSERT_EQ(binary.size(), files.size());
    for (const auto& [path, entry] : binary) {
        // Stops the test here with the path in the message, since at() on a missing key would
        // throw.
        ASSERT_TRUE(files.count(path)) << path;
        const FileEntry& other = files.at(path);
        EXPECT_EQ(entry.type, other.type) << path;
        EXPECT_EQ(entry.size, other.size) << path;
        EXPECT_EQ(entry.mtimeus, other.mtimeus) << path;
        EXPECT_EQ(entry.access, other.access) << path;
    }
    // Seven direct children of data/. The contents of sub are not among them, so the listing does
    // not descend. The size check below makes the table exact: an eighth entry would fail the test
    // even if these seven were right.
    const std::map<std::string, uint16_t> expected = {
        {"/data/a.txt", FileEntry::File},          {"/data/pipe|name.txt", FileEntry::File},
        {"/data/.hidden", FileEntry::File},        {"/data/sub", FileEntry::Folder},
        {"/data/link-in", FileEntry::SymbolicLink | FileEntry::Folder},
        // Links that lead out show as bare links: nothing about their targets.
        {"/data/link-out", FileEntry::SymbolicLink}, {"/data/secret-link", FileEntry::SymbolicLink}};
    ASSERT_EQ(binary.size(), expected.size());
    for (const auto& [path, type] : expected) {
        ASSERT_TRUE(binary.count(path)) << path;
        EXPECT_EQ(binary.at(path).type, type) << path;
    }
    EXPECT_EQ(binary.at("/data/a.txt").size, 6u);
    // Access is a set of bits, 4 for reading and 2 for writing, so 6 means both. Masking leaves
    // the execute bit out of the check.
    EXPECT_EQ(binary.at("/data/a.txt").access & 6, 6);
    EXPECT_EQ(binary.at("/data/link-out").access, 0);
    EXPECT_EQ(binary.at("/data/link-out").size, 0u);

    // A link inside the root is listed through.
    EXPECT_TRUE(listed("/data/link-in/", true).count("/data/link-in/b.bin"));
}

// The expected bits are asked of the system and not worked out from the mode, because the mode
// alone does not decide: root, for one, may read a file of mode 0000.
TEST_F(FileSystemTest, AccessBitsAreWhatTheServerMayDo)
{
    mTree.folder("data/modes");
    for (const mode_t mode : {0700, 0600, 0500, 0400, 0300, 0200, 0100, 0000, 0644, 0755}) {
        // The mode is written in decimal, so 0700 gives the name m448. The ten modes differ, and
        // so do the ten names.
        const std::string name = "data/modes/m" + std::to_string(mode);
        // The content has to be written before the chmod, as modes such as 0400 would keep an
        // ordinary user from opening the file for writing.
        mTree.file(name, "x");
        ASSERT_EQ(::chmod(mTree.path(name).c_str(), mode), 0);
    }
    const auto binary = listed("/data/modes/", true);
    ASSERT_EQ(binary.size(), 10u);
    for (const auto& [path, entry] : binary) {
        // Dropping the leading slash turns the served path into one relative to the tree:
        // "/data/modes/m448" becomes "data/modes/m448". This works because the root's name and its
        // local folder are both "data".
        const std::string local = mTree.path(path.substr(1));
        int expected = 0;
        for (const int bit : {R_OK, W_OK, X_OK}) {
            // AT_EACCESS checks with the effective user and group, the ones that count when a file
            // is really opened. For an owner who is not root, mode 0500 passes for reading and
            // executing and gives 4 + 1 = 5.
            if (::faccessat(AT_FDCWD, local.c_str(), bit, AT_EACCESS) == 0)
                expected |= bit == R_OK ? 4 : bit == W_OK ? 2 : 1;
        }
        EXPECT_EQ(entry.access, expected) << path;
    }
}

// Hashes are compared with those of a separate program, so an error in the server's own hashing
// cannot hide. The three paths cover a file, a folder and a missing name in a single request.
TEST_F(FileSystemTest, ListingWithHashesMatchesSha1sum)
{
    const std::vector<FileListing> listings =
        listWithHashes({"/data/a.txt", "/data/sub/", "/data/missing.txt"}, false, "sha1");
    ASSERT_EQ(listings.size(), 3u);

    ASSERT_EQ(listings[0].files.size(), 1u);
    EXPECT_EQ(listings[0].files[0].hash, sha1sumOf(mTree.path("data/a.txt")));
    EXPECT_EQ(listings[0].path, "/data/a.txt");
    EXPECT_TRUE(listings[0].error.empty());
    EXPECT_NE(std::find(listings[0].supportedHashType.begin(), listings[0].supportedHashType.end(), "sha1"),
              listings[0].supportedHashType.end());

    ASSERT_EQ(listings[1].files.size(), 2u); // b.bin and deeper/
    for (const FileListing::Entry& entry : listings[1].files) {
        if (entry.name == "b.bin") {
            EXPECT_EQ(entry.hash, sha1sumOf(mTree.path("data/sub/b.bin")));
            EXPECT_EQ(entry.size, 300000u);
        } else {
            EXPECT_EQ(entry.name, "deeper");
            // Folders have no hash, even when one was asked for.
            EXPECT_TRUE(entry.hash.empty());
        }
    }
    EXPECT_TRUE(listings[2].files.empty());
    EXPECT_NE(listings[2].error.find("No such file"), std::string::npos) << listings[2].error;

    // statOnly: the folder itself, no contents.
    const std::vector<FileListing> stat = listWithHashes({"/data/sub"}, true, "");
    ASSERT_EQ(stat.size(), 1u);
    ASSERT_EQ(stat[0].files.size(), 1u);
    EXPECT_EQ(stat[0].files[0].name, "sub");
    EXPECT_EQ(stat[0].files[0].type, FileEntry::Folder);

    // An unknown hash type fails the whole request, unlike the missing path above, which only
    // marked its own listing. The values need names because the call takes pointers to them.
    const std::string unknown = "crc99";
    const bool statOnly = true;
    const APIResponse refused = run([&](API& api, uint64_t& id, APIResponse* r) {
        return api.lsListAsync({"/data/a.txt"}, id, &statOnly, &unknown, r);
    });
    EXPECT_FALSE(refused.success);
}

// The steps build on each other: the file made as "big" becomes "renamed" and then "moved", and
// "moved" is the existing name that the later move of a.txt must not replace. Reordering them
// breaks the later checks.
TEST_F(FileSystemTest, SizeFolderSparseFileRenameMoveAndDelete)
{
    APIResponse response = run([](API& api, uint64_t& id, APIResponse* r) { return api.duAsync("/data/sub/", id, r); });
    ASSERT_TRUE(response.success) << response.message;
    // b.bin has 300000 bytes and deeper/c.txt has 4 ("deep"), giving 300004. The folders
    // themselves add nothing.
    EXPECT_EQ(response.returnValue.child("du").asUInt64(), 300004u);

    ASSERT_TRUE(mApi->mkdir("/data/new", &response)) << response.message;
    EXPECT_FALSE(mApi->mkdir("/data/new", &response));
    EXPECT_NE(response.message.find("Already exists"), std::string::npos) << response.message;
    // The new folder, described by itself, as the client checks it after a mkdir.
    response = listFolder(*mApi, "/data/new/", false, true);
    ASSERT_TRUE(response.success) << response.message;
    const std::vector<FileEntry> self = entriesOf(response.returnValue.child("ls"));
    ASSERT_EQ(self.size(), 1u);
    EXPECT_EQ(self[0].path.genericString(), "/data/new");
    EXPECT_EQ(self[0].type, FileEntry::Folder);

    // 10 GB without taking 10 GB.
    const uint64_t tenGigabytes = 10ull * 1000 * 1000 * 1000;
    response = run([&](API& api, uint64_t& id, APIResponse* r) {
        return api.mkFileAsync("/data/new/big", tenGigabytes, id, nullptr, r);
    });
    ASSERT_TRUE(response.success) << response.message;
    struct stat info {};
    ASSERT_EQ(::stat(mTree.path("data/new/big").c_str(), &info), 0);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), tenGigabytes);
    // st_blocks counts units of 512 bytes whatever the block size of the file system. The limit is
    // 1 MiB, so fewer than 2048 such units may be in use for a file that claims 10 GB.
    EXPECT_LT(static_cast<uint64_t>(info.st_blocks) * 512, 1u << 20);
    response = run([&](API& api, uint64_t& id, APIResponse* r) {
        return api.mkFileAsync("/data/new/big", 5, id, nullptr, r);
    });
    EXPECT_FALSE(response.success) << "an existing file is changed only when asked";
    // With the flag set, the same call shrinks the existing file from 10,000,000,000 bytes to 5.
    const bool modify = true;
    response = run([&](API& api, uint64_t& id, APIResponse* r) {
        return api.mkFileAsync("/data/new/big", 5, id, &modify, r);
    });
    ASSERT_TRUE(response.success) << response.message;
    ASSERT_EQ(::stat(mTree.path("data/new/big").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 5);

    // Rename, then move into another folder; never over an existing name.
    response = run([](API& api, uint64_t& id, APIResponse* r) {
        return api.mvAsync("/data/new/big", "/data/new/renamed", id, r);
    });
    ASSERT_TRUE(response.success) << response.message;
    response = run([](API& api, uint64_t& id, APIResponse* r) {
        return api.mvAsync("/data/new/renamed", "/data/sub/deeper/moved", id, r);
    });
    ASSERT_TRUE(response.success) << response.message;
    EXPECT_EQ(::access(mTree.path("data/sub/deeper/moved").c_str(), F_OK), 0);
    response = run([](API& api, uint64_t& id, APIResponse* r) {
        return api.mvAsync("/data/a.txt", "/data/sub/deeper/moved", id, r);
    });
    EXPECT_FALSE(response.success);
    EXPECT_NE(response.message.find("Already exists"), std::string::npos) << response.message;
    // A folder cannot be moved to a place beneath itself.
    response = run([](API& api, uint64_t& id, APIResponse* r) { return api.mvAsync("/data/sub", "/data/sub/x", id, r); });
    EXPECT_FALSE(response.success);

    // Recursive delete; a root stays.
    ASSERT_TRUE(mApi->rm("/data/sub/", &response)) << response.message;
    // By now the folder also holds deeper/ with two files in it, so this shows that contents go
    // too.
    EXPECT_NE(::access(mTree.path("data/sub").c_str(), F_OK), 0);
    EXPECT_FALSE(mApi->rm("/data/", &response));
    EXPECT_EQ(::access(mTree.path("data").c_str(), F_OK), 0);
}

TEST_F(FileSystemTest, ErrorsSayWhatIsWrong)
{
    // The message is compared as a whole, so the wording, the quotes and the path as it was given
    // are all part of what is tested.
    struct Case {
        const char* path;
        bool directory;
        const char* message;
    };
    const Case cases[] = {
        {"/data/missing/", false, "No such file or folder: \"/data/missing/\"."},
        {"/data/a.txt", false, "Not a folder: \"/data/a.txt\"."},
        {"/nothere/", false, "No such root folder: \"nothere\"."},
        {"", false, "No path given."},
    };
    for (const Case& c : cases) {
        const APIResponse response = listFolder(*mApi, c.path, true, c.directory);
        EXPECT_FALSE(response.success) << c.path;
        EXPECT_EQ(response.message, c.message) << c.path;
    }
    APIResponse response;
    // The parent does not exist, and mkdir is expected to report that and not to create the
    // missing level.
    EXPECT_FALSE(mApi->mkdir("/data/missing/child", &response));
    EXPECT_NE(response.message.find("No such file or folder"), std::string::npos) << response.message;
    EXPECT_FALSE(mApi->rm("/data/missing", &response));
    EXPECT_NE(response.message.find("No such file or folder"), std::string::npos) << response.message;

    // Root passes permission checks whatever the mode, so the refusal can only be seen as another
    // user. The mode is put back right after the listing, as the tree could not be cleaned up with
    // a folder that cannot be entered.
    if (::geteuid() != 0) {
        ::chmod(mTree.path("data/sub").c_str(), 0);
        response = listFolder(*mApi, "/data/sub/");
        ::chmod(mTree.path("data/sub").c_str(), 0755);
        EXPECT_FALSE(response.success);
        EXPECT_NE(response.message.find("Permission denied"), std::string::npos) << response.message;
    }
}

// Each path is tried with five commands, so that a check made in one of them but forgotten in
// another shows up. The paths leave by "..", by a full local path, through links, and in the
// drive, share and backslash forms of Windows.
TEST_F(FileSystemTest, PathsLeavingTheRootAreRefused)
{
    const std::string outside = mTree.path("outside");
    const std::vector<std::string> escapes = {
        "/data/../outside/",           "/data/sub/../../outside/secret.txt", "..",
        outside + "/secret.txt",       "/data/link-out/",                    "/data/link-out/secret.txt",
        "/data/secret-link",           "C:/Windows",                         "//server/share/x",
        "\\data\\..\\outside",
    };
    for (const std::string& path : escapes) {
        const APIResponse listing = listFolder(*mApi, path);
        EXPECT_FALSE(listing.success) << path;
        APIResponse response;
        EXPECT_FALSE(mApi->mkdir(path + "/made", &response)) << path;
        response = run([&](API& api, uint64_t& id, APIResponse* r) { return api.duAsync(path, id, r); });
        EXPECT_FALSE(response.success) << path;
        response = run([&](API& api, uint64_t& id, APIResponse* r) {
            return api.mkFileAsync(path + "/file", 10, id, nullptr, r);
        });
        EXPECT_FALSE(response.success) << path;
        // The source exists and may be moved, so a failure here is due to the destination. It also
        // has to stay in place for the next round of the loop.
        response = run([&](API& api, uint64_t& id, APIResponse* r) { return api.mvAsync("/data/a.txt", path, id, r); });
        EXPECT_FALSE(response.success) << path;
    }
    // The clear refusals say why.
    APIResponse response = listFolder(*mApi, "/data/../outside/");
    EXPECT_EQ(response.errorType, "InsufficientPermissions");
    EXPECT_NE(response.message.find("\"..\""), std::string::npos) << response.message;
    response = listFolder(*mApi, "/data/link-out/");
    EXPECT_EQ(response.errorType, "InsufficientPermissions");
    EXPECT_NE(response.message.find("outside the folders this user may reach"), std::string::npos);

    // A hash of a file behind a link that leads out is not computed.
    const std::vector<FileListing> listings = listWithHashes({"/data/secret-link"}, true, "sha1");
    ASSERT_EQ(listings.size(), 1u);
    EXPECT_TRUE(listings[0].files.empty());
    EXPECT_FALSE(listings[0].error.empty());

    // Removing a link removes the link, never what it points at.
    ASSERT_TRUE(mApi->rm("/data/link-out", &response)) << response.message;
    EXPECT_EQ(::access((outside + "/secret.txt").c_str(), F_OK), 0);
    // access() follows links, and the check above has shown that the target is still there, so a
    // failure here means that the link itself is gone.
    EXPECT_NE(::access(mTree.path("data/link-out").c_str(), F_OK), 0);
    // A link planted where a file is to be made is not written through.
    ASSERT_EQ(::symlink((outside + "/planted").c_str(), mTree.path("data/trap").c_str()), 0);
    response = run([](API& api, uint64_t& id, APIResponse* r) { return api.mkFileAsync("/data/trap", 10, id, nullptr, r); });
    EXPECT_FALSE(response.success);
    const bool modify = true;
    response = run([&](API& api, uint64_t& id, APIResponse* r) { return api.mkFileAsync("/data/trap", 10, id, &modify, r); });
    EXPECT_FALSE(response.success);
    EXPECT_NE(::access((outside + "/planted").c_str(), F_OK), 0);
    EXPECT_EQ(::access((outside + "/secret.txt").c_str(), F_OK), 0);
}

TEST_F(FileSystemTest, ANameWithALineBreakCannotForgeARow)
{
    // Such a name in the row form would end its row and start a made-up one.
    mTree.file("data/sub/evil\nfake|4|0|1|2|3|6|", "x");
    const auto entries = listed("/data/sub/", true);
    // The three are b.bin, deeper and the odd name, counted as one entry. A forged row would add
    // "/data/sub/fake" as a fourth.
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries.count("/data/sub/evil\nfake|4|0|1|2|3|6|"));
    EXPECT_FALSE(entries.count("/data/sub/fake"));
}

TEST(FileSystemAccounts, AnUnsandboxedAccountWithoutRootsSeesTheWholeFileSystem)
{
    TempTree tree;
    tree.file("x.txt", "x");
    // Built directly and not through startServing, which would add a --root argument.
    auto server = std::make_unique<StandInServer>();
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;

    SharedApi admin = logIn(*server, adminUser());
    const std::vector<FileEntry> roots = listRoots(*admin);
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].path.genericString(), "/");
    // With "/" as the only root, local paths and served paths are the same, so the tree's own path
    // can be used as it is.
    const auto listing = entriesOf(listFolder(*admin, tree.root() + "/").returnValue.child("ls"));
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0].path.genericString(), tree.path("x.txt"));

    // A sandboxed account without roots reaches nothing.
    SharedApi user = logIn(*server, plainUser());
    // Having no roots is not an error: listRoots expects the command to succeed, with an empty
    // list.
    EXPECT_TRUE(listRoots(*user).empty());
    EXPECT_FALSE(listFolder(*user, tree.root() + "/").success);
}

// A listing may fail or be complete, but must not succeed with entries left out, which a client
// would take for deleted files.
TEST(FileSystemFlipping, AListingThatMeetsAPermissionChangeFailsRatherThanShortens)
{
    if (::access("/usr/bin/setpriv", X_OK) != 0 && ::geteuid() == 0)
        GTEST_SKIP() << "setpriv is needed to run the stand-in as root without its permission override";
    // Listing this many entries takes long enough to be likely to overlap with a change of mode,
    // which comes about every 500 microseconds.
    constexpr int kEntries = 20000;
    TempTree tree;
    tree.folder("data/flip");
    for (int i = 0; i < kEntries; ++i)
        tree.file("data/flip/entry-" + std::to_string(i), "");
    test_support::StandInOptions options;
    options.withoutPermissionOverride = true;
    auto server = startServing(tree.path("data"), options);
    SharedApi api = logIn(*server, plainUser());

    // The folder loses and regains its search permission all the while it is listed.
    std::atomic<bool> flipping {true};
    std::thread flipper([&] {
        const std::string folder = tree.path("data/flip");
        // The flag is read only at the top, after the mode was set back to 0755, so the thread
        // leaves the folder readable whenever it ends. The last listing and the clean-up rely on
        // that.
        while (flipping) {
            ::chmod(folder.c_str(), 0);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            ::chmod(folder.c_str(), 0755);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    // How the twelve attempts divide depends on timing, so the counts are only recorded in the
    // test report and nothing is asserted about them.
    int whole = 0;
    int failed = 0;
    for (int i = 0; i < 12; ++i) {
        const APIResponse response = listFolder(*api, "/data/flip/");
        if (!response.success) {
            ++failed;
            EXPECT_NE(response.message.find("Permission denied"), std::string::npos) << response.message;
            continue;
        }
        EXPECT_EQ(entriesOf(response.returnValue.child("ls")).size(), size_t(kEntries)) << i;
        ++whole;
    }
    // The loop above uses only EXPECT checks, which do not return early. Leaving the test before
    // the join would destroy a running thread object, and that ends the whole process.
    flipping = false;
    flipper.join();
    RecordProperty("wholeListings", whole);
    RecordProperty("failedListings", failed);
    // Once the folder holds still, it lists whole.
    const APIResponse settled = listFolder(*api, "/data/flip/");
    ASSERT_TRUE(settled.success) << settled.message;
    EXPECT_EQ(entriesOf(settled.returnValue.child("ls")).size(), size_t(kEntries));
}

} // namespace
