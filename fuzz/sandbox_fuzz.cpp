// Feeds wire paths to the sandbox of a small folder tree with links that lead in, out, to an
// absolute place and in a loop. Whatever the path, an accepted one must name something whose
// folder lies inside the root (and, when followed, the thing itself too).
#include "server/sandbox.h"

#include "arch/Logger.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string gBase;

// Runs through atexit. gBase was constructed before the handler was registered, so it is destroyed
// only after this has run. remove_all deletes links themselves and doesn't follow them, so the
// target of "abs" stays untouched.
void removeTree()
{
    boost::system::error_code ignored;
    boost::filesystem::remove_all(gBase, ignored);
}

std::string makeTree()
{
    char pattern[] = "/tmp/velmorant-sandbox-fuzz-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    gBase = pattern;
    std::atexit(removeTree);
    boost::filesystem::create_directories(gBase + "/root/sub/deeper");
    boost::filesystem::create_directories(gBase + "/outside");
    // Relative targets count from the link's own folder: "../../outside" in /root/sub climbs to
    // the base and lands in /outside. "loop" names itself, so realpath fails on it.
    const std::pair<const char*, const char*> links[] = {
        {"sub", "/root/in"}, {"../outside", "/root/out"}, {"/etc", "/root/abs"}, {"loop", "/root/loop"},
        {"../../outside", "/root/sub/up"}};
    for (const auto& [target, link] : links) {
        if (::symlink(target, (gBase + link).c_str()) != 0)
            std::abort();
    }
    // The checks compare paths as text with realpath results, so the root must be canonical too,
    // even where /tmp is itself a link.
    char* root = ::realpath((gBase + "/root").c_str(), nullptr);
    std::string canonical = root;
    std::free(root);
    return canonical;
}

// Resolves only the parent, so the last element may be missing or a link: root/out gives root,
// while root/out/x gives the outside folder. An unresolvable parent gives an empty string.
std::string canonicalFolderOf(const std::string& path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    char* resolved = ::realpath(folder.empty() ? "/" : folder.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string text = resolved;
    std::free(resolved);
    return text;
}

void check(const SandboxResult& result, const std::string& root, bool followed)
{
    if (!result.ok)
        return;
    const std::string& local = result.path.localPath;
    if (!SandboxResolver::isInside(local, root))
        std::abort();
    // The root's own parent lies outside it, so the root is compared exactly instead.
    if (result.path.isRoot ? local != root : !SandboxResolver::isInside(canonicalFolderOf(local), root))
        std::abort();
    // A followed path must also exist: a null from realpath counts as not inside and aborts.
    if (followed) {
        char* resolved = ::realpath(local.c_str(), nullptr);
        const bool inside = resolved && SandboxResolver::isInside(resolved, root);
        std::free(resolved);
        if (!inside)
            std::abort();
    }
    if (result.path.wirePath.rfind("/data", 0) != 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and shared by all later ones.
    static const std::string sRoot = [] {
        LogSettings settings;
        settings.stream = nullptr;
        settings.mask = 0;
        installLogSettings(settings);
        return makeTree();
    }();
    static const SandboxResolver sSandbox({{"data", sRoot}});
    const std::string path(reinterpret_cast<const char*>(data), size);
    check(sSandbox.resolveForReading(path, true), sRoot, true);
    check(sSandbox.resolveForReading(path, false), sRoot, false);
    check(sSandbox.resolveForCreating(path), sRoot, false);
    return 0;
}
