/*
 * Builds a temporary folder tree, starts a server on it, logs in and runs commands that answer in
 * two steps. A test makes its TempTree first, passes a folder in it to startServing and the server
 * to logIn; listRoots and listFolder then go through runAsync, and entriesOf turns the answer into
 * entries. Server and login failures are recorded as test failures, but the object is still
 * returned. The tree must outlive the server that serves it.
 */
#pragma once

// Helpers of the file-system, configuration and link tests: a temporary folder tree, a stand-in
// serving it, and the two-step form of asynchronous commands.

#include "support/standinserver.h"

#include "apiclient/API.h"
#include "apiclient/FileEntry.h"
#include "apiclient/ListingParser.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs_test {

using zx::velmorant::API;
using zx::velmorant::APIResponse;
using zx::velmorant::FileEntry;
using zx::velmorant::SharedApi;

// A fresh folder under /tmp, removed with everything in it at the end.
class TempTree {
public:
    TempTree()
    {
        // mkdtemp writes the unique suffix over the X's, so it needs a writable array.
        char pattern[] = "/tmp/velmorant-fs-XXXXXX";
        mRoot = ::mkdtemp(pattern);
    }
    ~TempTree()
    {
        boost::system::error_code ignored;
        // The error_code form does not throw on a file-system error, which matters in a
        // destructor. Links are removed without being followed.
        boost::filesystem::remove_all(mRoot, ignored);
    }
    const std::string& root() const { return mRoot; }
    std::string path(const std::string& relative) const { return mRoot + "/" + relative; }

    void folder(const std::string& relative) const { boost::filesystem::create_directories(path(relative)); }
    void file(const std::string& relative, const std::string& content) const
    {
        // The parent folder must exist already. The temporary stream closes at the end of the
        // statement, so the content is written before the next step.
        std::ofstream(path(relative), std::ios::binary) << content;
    }

private:
    std::string mRoot;
};

// The command's own answer after getRequestResult; success false when either step failed.
inline APIResponse runAsync(API& api, const std::function<bool(uint64_t&, APIResponse*)>& start)
{
    APIResponse response;
    uint64_t id = 0;
    if (start(id, &response))
        api.getRequestResult(id, &response);
    return response;
}

inline std::unique_ptr<test_support::StandInServer> startServing(const std::string& dataFolder,
                                                                  test_support::StandInOptions options = {})
{
    // Must come before the options are moved into the server.
    options.extraArguments.insert(options.extraArguments.end(), {"--root", "data=" + dataFolder});
    auto server = std::make_unique<test_support::StandInServer>(std::move(options));
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

inline SharedApi logIn(const test_support::StandInServer& server, const test_support::StandInUser& user)
{
    SharedApi api = server.connect();
    APIResponse response;
    EXPECT_TRUE(api->login(user.name, user.password, &response)) << response.message;
    return api;
}

inline std::vector<FileEntry> entriesOf(const qv::JsonNode& listing)
{
    std::vector<FileEntry> entries;
    zx::velmorant::parseListing(listing, entries);
    return entries;
}

inline std::vector<FileEntry> listRoots(API& api)
{
    const APIResponse response = runAsync(api, [&](uint64_t& id, APIResponse* r) { return api.lsRootsAsync(id, r); });
    EXPECT_TRUE(response.success) << response.message;
    return entriesOf(response.returnValue.child("lsRoots"));
}

inline APIResponse listFolder(API& api, const std::string& path, bool binary = true, bool directory = false)
{
    const std::string resultAs = "binary";
    return runAsync(api, [&](uint64_t& id, APIResponse* r) {
        // A null pointer leaves the form to the server's default.
        return api.lsAsync(path, directory, id, r, binary ? &resultAs : nullptr);
    });
}

} // namespace fs_test
