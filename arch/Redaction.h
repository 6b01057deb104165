#pragma once

#include <string>
#include <vector>

// Secrets are kept out of anything we record (crash reports, logs). These replace them by "***".

// True for option and parameter names that carry secrets: names containing "password",
// "passwd", "secret", "token" or "key" (any case), and "pass" itself. Leading dashes are ignored.
bool isSecretName(const std::string& name);

// One argument or URL: the value of "--<secret>=value", the values of "<secret>=value"
// parameters at the start or after '?', '&' or ';', and the password of "scheme://user:password@".
std::string redactSecrets(const std::string& text);

// The arguments, each redacted as above; the argument after a bare secret option
// ("--password", then the value) is replaced as a whole.
std::vector<std::string> redactCommandLine(int argc, const char* const* argv);
