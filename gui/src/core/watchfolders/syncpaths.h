#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Path text of the sync planner: UTF-8, '/' as the separator, compared as text.

// A drive ("C:...") or share ("\\...") path gets '/' for every '\'; trailing '/' go, except
// for a lone "/" and a drive root such as "C:/".
std::string normalizeSyncPath(std::string_view path);

// The same text as normalizeSyncPath, as a view into path, or into storage when separators had
// to be rewritten; for hot loops that should not copy every path.
std::string_view normalizedSyncPathView(std::string_view path, std::string& storage);

// The length of root followed by one '/', when the normalised path lies strictly below root.
std::optional<size_t> rootPrefixLength(std::string_view normalized, std::string_view root);

// The path with one '/' at its end; "" gives "/".
std::string withTrailingSlash(std::string_view path);

// The folders holding the normalised path that lie strictly below root, deepest first: for
// root /d and path /d/a/b/f, /d/a/b then /d/a. Nothing when the path is not below the root.
std::vector<std::string> ancestorFolders(std::string_view path, std::string_view root);

// The folders of ancestorFolders for an already normalised path, as views into it, deepest
// first; stops early when visit returns false.
template <typename Visit>
void forEachAncestorFolder(std::string_view normalized, std::string_view root, Visit visit)
{
    const std::optional<size_t> prefixLength = rootPrefixLength(normalized, root);
    if (!prefixLength)
        return;
    for (size_t slash = normalized.rfind('/'); slash != std::string_view::npos && slash >= *prefixLength;
         slash = normalized.rfind('/', slash - 1))
        if (!visit(normalized.substr(0, slash)))
            return;
}

// The normalised path equals other, ASCII letters compared without case.
bool samePathIgnoringCase(std::string_view path, std::string_view other);

// Passes to skip after the n-th failed deletion: 0 for n <= 1, else min(2^(n-1), 8) - 1.
int deleteWaitForAttempt(int n);

// True when the normalised path lies strictly below the normalised root and none of its
// elements below the root is empty, "." or "..", splitting at '/' and '\' as servers do.
// Every path the planner deletes or writes on the destination must pass.
bool isConfinedBelow(std::string_view path, std::string_view normalizedRoot);
