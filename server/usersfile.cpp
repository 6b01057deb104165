/*
 * Fills the user store from a JSON file at start-up, stopping with a message at the first entry
 * that lacks a name or password. Users ahead of that entry have been added by then, so after a
 * false return the store may be partly filled.
 */
#include "server/usersfile.h"

#include "server/secretfiles.h"
#include "server/userstore.h"

#include "arch/JsonReader.h"
#include "arch/Secret.h"

#include <unistd.h>

bool loadUsersFile(const std::string& path, UserStore& users, std::string* error)
{
    // Tested separately so that a missing or unreadable file gets its own message.
    if (::access(path.c_str(), R_OK) != 0) {
        *error = "Cannot read the users file " + path;
        return false;
    }
    JsonReader reader;
    const qv::JsonNode* list = readPrivateJson(path, reader) ? reader.root()->childByKey("users") : nullptr;
    if (!list || list->kind() != qv::JsonNode::Sequence) {
        *error = "The users file " + path + " holds no \"users\" list.";
        return false;
    }
    for (const qv::JsonNode* entry : list->sequence()) {
        UserRecord user;
        std::string password;
        if (entry->kind() != qv::JsonNode::Mapping || !entry->getRequired("name", user.name, true)
            || !entry->getRequired("password", password)) {
            *error = "Every user of " + path + " needs a \"name\" and a \"password\".";
            return false;
        }
        entry->get("superuser", user.superuser);
        entry->get("wrangler", user.wrangler);
        entry->get("sandboxed", user.sandboxed);
        entry->get("permissions", user.permissions);
        users.addUser(user, password);
        // addUser has kept just a digest, so the plain text is no longer needed.
        qv::wipeSecret(password);
    }
    return true;
}
