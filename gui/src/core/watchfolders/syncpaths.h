#pragma once

#include <string>
#include <string_view>
#include <vector>

// Path text of the sync planner: UTF-8, '/' as the separator, compared as text.

// A drive ("C:...") or share ("\\...") path gets '/' for every '\'; trailing '/' go, except
// for a lone "/" and a drive root such as "C:/".
std::string normalizeSyncPath(std::string_view path);

// The path with one '/' at its end; "" gives "/".
std::string withTrailingSlash(std::string_view path);

// The folders holding the normalised path that lie strictly below root, deepest first: for
// root /d and path /d/a/b/f, /d/a/b then /d/a. Nothing when the path is not below the root.
std::vector<std::string> ancestorFolders(std::string_view path, std::string_view root);

// The normalised path equals other, ASCII letters compared without case.
bool samePathIgnoringCase(std::string_view path, std::string_view other);

// Passes to skip after the n-th failed deletion: 0 for n <= 1, else min(2^(n-1), 8) - 1.
int deleteWaitForAttempt(int n);

// True when the normalised path lies strictly below the normalised root and none of its
// elements below the root is empty, "." or "..", splitting at '/' and '\' as servers do.
// Every path the planner deletes or writes on the destination must pass.
bool isConfinedBelow(std::string_view path, std::string_view normalizedRoot);
