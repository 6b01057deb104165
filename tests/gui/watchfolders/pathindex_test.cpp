#include "arch/JsonNode.h"
#include "core/watchfolders/pathindex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Grown from empty well past its first table, every path stays found; a path given again takes
// its later entry; paths that only share a prefix or differ in case are other paths.
TEST(PathIndex, findsEveryPathAndKeepsTheLaterEntry)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 5000; ++i)
        paths.push_back("/d/folder" + std::to_string(i % 7) + "/file" + std::to_string(i));
    std::vector<qv::JsonNode> entries(paths.size() + 1);
    PathIndex index;
    for (size_t i = 0; i < paths.size(); ++i)
        index.insertOrAssign(paths[i], &entries[i]);
    index.insertOrAssign(paths[42], &entries.back());

    for (size_t i = 0; i < paths.size(); ++i)
        ASSERT_EQ(index.find(paths[i]), i == 42 ? &entries.back() : &entries[i]) << paths[i];
    for (const char* absent : {"", "/d", "/d/folder0/file", "/d/folder0/file00", "/D/folder0/file0", "/d/folder0/file0/"})
        EXPECT_FALSE(index.contains(absent)) << absent;
    EXPECT_EQ(PathIndex().find("/d"), nullptr);
}
