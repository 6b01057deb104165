// Checks every #include of the sources against the table of layers (layers.txt): each include is
// resolved to its file the way the compiler finds it, so that the widget library widgets/ and the
// client's own widgets stay apart. Prints file:line for each include against the direction.
//
// Usage: layeringcheck <source root> <layers table>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder of the tree (relative to the root, with '/') and the folders it may include.
struct Unit {
    std::string folder;
    std::set<std::string> allowed;
    // A library or tier that holds folders of the table: its files must sit in one of them.
    bool container = false;
};

std::string trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> list;
    for (std::string word; in >> word;)
        list.push_back(word);
    return list;
}

// Reads the table; false with a message on a line it does not understand.
bool readTable(const fs::path& path, std::vector<Unit>* units, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path.string();
        return false;
    }
    std::string section;
    std::map<std::string, std::set<std::string>> libraries;
    std::vector<std::string> guiFolders;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        if (section == "[libraries]") {
            const size_t arrow = line.find("->");
            if (arrow == std::string::npos) {
                *error = path.string() + ":" + std::to_string(number) + ": \"->\" expected";
                return false;
            }
            const std::vector<std::string> uses = words(line.substr(arrow + 2));
            libraries[trim(line.substr(0, arrow))] = {uses.begin(), uses.end()};
        } else if (section == "[gui/src]") {
            guiFolders.push_back(line);
        } else {
            *error = path.string() + ":" + std::to_string(number) + ": outside a known section";
            return false;
        }
    }
    for (const auto& [folder, uses] : libraries)
        units->push_back({folder, uses, folder.rfind("gui/src", 0) == 0});
    // A folder may include the folders before it, and the libraries of the longest entry of
    // [libraries] that holds it (gui/src, or a tier such as gui/src/core).
    std::set<std::string> earlier;
    for (const std::string& folder : guiFolders) {
        const std::string path = "gui/src/" + folder;
        std::string tier = "gui/src";
        for (const auto& entry : libraries) {
            if (path.rfind(entry.first + "/", 0) == 0 && entry.first.size() > tier.size())
                tier = entry.first;
        }
        std::set<std::string> allowed = earlier;
        allowed.insert(libraries[tier].begin(), libraries[tier].end());
        units->push_back({path, allowed});
        earlier.insert(path);
    }
    return true;
}

// The unit a file belongs to: the longest folder of the table that holds it.
const Unit* unitOf(const std::vector<Unit>& units, const std::string& file)
{
    const Unit* best = nullptr;
    for (const Unit& unit : units) {
        if (file.rfind(unit.folder + "/", 0) == 0 && (!best || unit.folder.size() > best->folder.size()))
            best = &unit;
    }
    return best;
}

bool isSource(const fs::path& path)
{
    static const std::set<std::string> kEndings = {".h", ".hpp", ".cpp", ".cc", ".cxx"};
    return kEndings.count(path.extension().string()) > 0;
}

// The file an include names, searched as the compiler does for a file of this unit: the
// including file's folder (quoted form only), then the unit's include folders. Nothing when the
// file is not in the tree (system, Qt, generated headers).
std::optional<std::string> resolve(const fs::path& root, const std::string& from, const std::string& name,
                                   bool quoted)
{
    std::vector<fs::path> folders;
    if (quoted)
        folders.push_back(fs::path(from).parent_path());
    // velmorant_gui puts gui/src before the root, which every library adds.
    if (from.rfind("gui/src/", 0) == 0)
        folders.push_back("gui/src");
    folders.push_back("");
    for (const fs::path& folder : folders) {
        const fs::path candidate = (folder / name).lexically_normal();
        std::error_code code;
        if (fs::is_regular_file(root / candidate, code))
            return candidate.generic_string();
    }
    return std::nullopt;
}

struct Include {
    int line;
    std::string name;
    bool quoted;
};

std::vector<Include> includesOf(const fs::path& file)
{
    std::vector<Include> found;
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string text = trim(line);
        if (text.rfind('#', 0) != 0)
            continue;
        const std::string directive = trim(text.substr(1));
        if (directive.rfind("include", 0) != 0)
            continue;
        const std::string target = trim(directive.substr(7));
        if (target.size() < 2 || (target.front() != '"' && target.front() != '<'))
            continue;
        const char close = target.front() == '"' ? '"' : '>';
        const size_t end = target.find(close, 1);
        if (end != std::string::npos)
            found.push_back({number, target.substr(1, end - 1), close == '"'});
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: layeringcheck <source root> <layers table>\n";
        return 2;
    }
    const fs::path root = argv[1];
    std::vector<Unit> units;
    std::string error;
    if (!readTable(argv[2], &units, &error)) {
        std::cerr << error << "\n";
        return 2;
    }
    int violations = 0;
    int checked = 0;
    for (const Unit& top : units) {
        // gui/src and its tiers are walked through their folders; a file directly in one has no layer.
        std::error_code code;
        for (fs::recursive_directory_iterator it(root / top.folder, code), end; !code && it != end; it.increment(code)) {
            if (!it->is_regular_file() || !isSource(it->path()))
                continue;
            const std::string file = it->path().lexically_relative(root).generic_string();
            const Unit* unit = unitOf(units, file);
            if (unit != &top)
                continue;
            if (unit->container) {
                std::cout << file << ":1: the file is in no folder of the layers table\n";
                ++violations;
                continue;
            }
            for (const Include& include : includesOf(it->path())) {
                const std::optional<std::string> target = resolve(root, file, include.name, include.quoted);
                if (!target)
                    continue;
                ++checked;
                const Unit* to = unitOf(units, *target);
                if (!to || to == unit || unit->allowed.count(to->folder))
                    continue;
                std::cout << file << ":" << include.line << ": #include \"" << include.name << "\" reaches "
                          << *target << ": " << unit->folder << " may not include " << to->folder << "\n";
                ++violations;
            }
        }
    }
    std::cout << checked << " includes within the tree checked, " << violations << " against the layers\n";
    return violations == 0 ? 0 : 1;
}
