/*
 * Checks the string-level path rules with tables of inputs and expected results, without touching
 * the file system. Normalization sets the common form, forward slashes on drive and share paths
 * and no trailing slash, and the comparison, parent-folder and confinement checks accept the other
 * spellings too. The waits between deletion retries are tested here as well.
 */
#include "core/watchfolders/syncpaths.h"

#include <gtest/gtest.h>

TEST(SyncPaths, normalizingTouchesBackslashesOnlyOnDriveAndSharePathsAndDropsTrailingSlashes)
{
    // A backslash is an ordinary character in a path that starts with a single slash, so that path
    // stays as it is. Roots keep their last slash: "C:\" becomes "C:/" and not "C:", which is a
    // different path.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {"/", "/"},           {"///", "/"},       {"/a/b///", "/a/b"},
        {"/a\\b\\", "/a\\b\\"}, {"C:\\a\\b\\", "C:/a/b"}, {"C:\\", "C:/"}, {"c://", "c:/"},
        {"C:", "C:"},       {"\\\\srv\\sh\\", "//srv/sh"}, {"a/", "a"},
    };
    for (const auto& [path, normalized] : cases)
        EXPECT_EQ(normalizeSyncPath(path), normalized) << path;
}

TEST(SyncPaths, trailingSlashAndCaseBlindComparison)
{
    EXPECT_EQ(withTrailingSlash(""), "/");
    EXPECT_EQ(withTrailingSlash("/a"), "/a/");
    EXPECT_EQ(withTrailingSlash("/a/"), "/a/");
    EXPECT_TRUE(samePathIgnoringCase("/D/A/", "/d/a"));
    EXPECT_TRUE(samePathIgnoringCase("C:\\D", "c:/d"));
    EXPECT_FALSE(samePathIgnoringCase("/d/ab", "/d/a"));
    EXPECT_FALSE(samePathIgnoringCase("/d/\xc3\x84", "/d/\xc3\xa4")); // only ASCII letters fold
}

TEST(SyncPaths, ancestorsLieStrictlyBelowTheRootDeepestFirst)
{
    using Folders = std::vector<std::string>;
    struct Case {
        const char* path;
        const char* root;
        Folders folders;
    };
    // From /d/a/b/f with root /d the walk gives /d/a/b, then /d/a, and stops before /d itself.
    // /dx/a/f gives nothing, as the root has to match as a whole element.
    const Case cases[] = {
        {"/d/a/b/f", "/d", {"/d/a/b", "/d/a"}},
        {"/d/a/b/f/", "/d/", {"/d/a/b", "/d/a"}},
        {"/d/f", "/d", {}},
        {"/d", "/d", {}},
        {"/dx/a/f", "/d", {}},
        {"/e/a/f", "/d", {}},
        {"C:\\d\\a\\f", "C:/d", {"C:/d/a"}},
        {"/a/f", "/", {"/a"}},
        // The prefix test alone lets ".." through; the planner refuses such paths before this.
        {"/d/../x/f", "/d", {"/d/../x", "/d/.."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ancestorFolders(c.path, c.root), c.folders) << c.path << " under " << c.root;
}

TEST(SyncPaths, deletionRetriesWaitLongerUpToSevenPasses)
{
    // The index is the number of failed attempts. From 1 on, the wait is 2^(n-1) - 1 with a cap of
    // 7, so 3 attempts give 3 and 4 give 7; the largest int must hit the cap without overflowing.
    const int waits[] = {0, 0, 1, 3, 7, 7, 7};
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(deleteWaitForAttempt(n), waits[n]) << n;
    EXPECT_EQ(deleteWaitForAttempt(2147483647), 7);
}

TEST(SyncPaths, onlyCleanPathsStrictlyBelowTheRootAreConfined)
{
    struct Case {
        const char* path;
        const char* root;
        bool confined;
    };
    // Dots are refused just as whole elements, so "..a" and "b.." pass. Case counts here, unlike
    // in samePathIgnoringCase, and a backslash below a slash root is refused although normalizing
    // would keep it. An empty root confines nothing.
    const Case cases[] = {
        {"/d/a", "/d", true},
        {"/d/a/b/", "/d", true},
        {"/d/a b/c.txt", "/d", true},
        {"/d/..a/b..", "/d", true},
        {"C:\\d\\a", "C:/d", true},
        {"C:/a", "C:/", true},
        {"/a", "/", true},
        {"/d", "/d", false},
        {"/d/", "/d", false},
        {"/dx", "/d", false},
        {"/dx/a", "/d", false},
        {"/D/a", "/d", false},
        {"/d/../x", "/d", false},
        {"/d/..", "/d", false},
        {"/d/a/../../x", "/d", false},
        {"/d/./a", "/d", false},
        {"/d//a", "/d", false},
        {"/d/a\\..\\..\\x", "/d", false},
        {"/d/a\\", "/d", false},
        {"/d\\..\\x", "/d", false},
        {"C:\\d\\..\\x", "C:/d", false},
        {"D:/d/a", "C:/d", false},
        {"d/a", "/d", false},
        {"", "/d", false},
        {"/a", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isConfinedBelow(c.path, c.root), c.confined) << c.path << " under " << c.root;
}
