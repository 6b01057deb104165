/*
 * Lists mount points by reading the kernel's mount table whole and then parsing it as text, so
 * parseMountInfo() needs no real table.
 */
#include "core/common/volumes.h"

#include "arch/Logger.h"
#include "arch/TextUtil.h"

#include <fstream>
#include <sstream>

namespace {

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

// The kernel writes space, tab, newline and backslash in paths as "\ooo".
std::string unescapeMountPath(const std::string& field)
{
    std::string path;
    for (size_t i = 0; i < field.size(); ++i) {
        // The length is checked before the digits are read. A backslash without three octal digits
        // after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2])
            && isOctal(field[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            path += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            path += field[i];
        }
    }
    return path;
}

} // namespace

std::vector<std::string> parseMountInfo(const std::string& text)
{
    std::vector<std::string> paths;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        int index = 0;
        // Each read overwrites the field, so after five reads it holds the fifth; a shorter line
        // stops with a lower index.
        while (index < 5 && fields >> field)
            ++index;
        if (index == 5)
            paths.push_back(unescapeMountPath(field));
    }
    return paths;
}

std::vector<std::string> listVolumes()
{
    std::ifstream file("/proc/self/mountinfo");
    if (!file) {
        LOG_ERROR("Reading the mount table failed: %s", errnoText().c_str());
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return parseMountInfo(text.str());
}
