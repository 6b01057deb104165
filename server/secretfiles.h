#pragma once

#include <string>

class JsonReader;
class JsonWriter;

// Files that hold keys or other secrets: folders 0700, files 0600, replaced atomically.

// Creates folder (and its parents) when missing and makes sure it is 0700.
bool makePrivateFolder(const std::string& folder, std::string* error);

// Writes text to path through a temporary 0600 file that is then renamed over it.
bool writePrivateFile(const std::string& path, const std::string& text, std::string* error);

// Reads a whole file; false when it cannot be read.
bool readWholeFile(const std::string& path, std::string* text);

// A JSON file that holds secrets (configuration, tokens, users). Reading parses the file into
// reader and wipes the text; false when the file cannot be read or parsed. Writing makes the
// folder private, replaces folder/fileName with the writer's document and wipes every copy of the
// text, the writer's own buffer included.
bool readPrivateJson(const std::string& path, JsonReader& reader);
bool writePrivateJson(const std::string& folder, const std::string& fileName, JsonWriter& writer, std::string* error);
