#pragma once

#include <string>

class UserStore;

// Reads the users of a standalone instance from a JSON file:
//   {"users": [{"name": "ann", "password": "...", "superuser": false, "wrangler": false,
//               "permissions": 0, "sandboxed": true}, ...]}
// Only "name" and "password" are required. Passwords live in this file, not on the command
// line, where every local user could read them.
bool loadUsersFile(const std::string& path, UserStore& users, std::string* error);
