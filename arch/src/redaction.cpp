#include "arch/Redaction.h"

#include <algorithm>
#include <cctype>

namespace {

const char kHidden[] = "***";

std::string withoutLeadingDashes(const std::string& name)
{
    const size_t start = name.find_first_not_of('-');
    return start == std::string::npos ? std::string() : name.substr(start);
}

bool isOption(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// "scheme://user:password@host..." keeps the user and hides the password.
std::string redactUrlPassword(std::string text)
{
    const size_t scheme = text.find("://");
    if (scheme == std::string::npos)
        return text;
    const size_t start = scheme + 3;
    const size_t end = std::min(text.find_first_of("/?#", start), text.size());
    const size_t at = text.rfind('@', end);
    if (at == std::string::npos || at < start)
        return text;
    const size_t colon = text.find(':', start);
    if (colon == std::string::npos || colon > at)
        return text;
    return text.replace(colon + 1, at - colon - 1, kHidden);
}

// Hides the values of secret "name=value" parameters of a query-like text.
std::string redactParameters(std::string text)
{
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("?&;#", start), text.size());
        const size_t equals = text.find('=', start);
        if (equals != std::string::npos && equals < end && isSecretName(text.substr(start, equals - start))) {
            text.replace(equals + 1, end - equals - 1, kHidden);
            start = equals + 1 + sizeof kHidden - 1;
        } else {
            start = end;
        }
        if (start < text.size())
            ++start; // past the separator
    }
    return text;
}

} // namespace

bool isSecretName(const std::string& name)
{
    std::string lower = withoutLeadingDashes(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "pass")
        return true;
    for (const char* word : {"password", "passwd", "secret", "token", "key"}) {
        if (lower.find(word) != std::string::npos)
            return true;
    }
    return false;
}

std::string redactSecrets(const std::string& text)
{
    if (isOption(text)) {
        const size_t equals = text.find('=');
        if (equals != std::string::npos && isSecretName(text.substr(0, equals)))
            return text.substr(0, equals + 1) + kHidden;
    }
    return redactParameters(redactUrlPassword(text));
}

std::vector<std::string> redactCommandLine(int argc, const char* const* argv)
{
    std::vector<std::string> args;
    bool hideNext = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (hideNext) {
            args.push_back(kHidden);
            hideNext = false;
            continue;
        }
        args.push_back(redactSecrets(arg));
        hideNext = isOption(arg) && arg.find('=') == std::string::npos && isSecretName(arg);
    }
    return args;
}
