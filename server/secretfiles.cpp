/*
 * Writes and reads files meant for their owner alone. writePrivateJson() takes the text out of the
 * writer, then has makePrivateFolder() prepare the folder and writePrivateFile() replace the file;
 * readPrivateJson() loads the text with readWholeFile() and parses it. The writing functions
 * explain a failure through error, which must not be null.
 */
#include "server/secretfiles.h"

#include "arch/JsonReader.h"
#include "arch/JsonWriter.h"
#include "arch/Secret.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

bool makePrivateFolder(const std::string& folder, std::string* error)
{
    boost::system::error_code code;
    boost::filesystem::create_directories(folder, code);
    if (code) {
        *error = "Cannot create folder " + folder + ": " + code.message();
        return false;
    }
    // create_directories leaves the mode of an existing folder alone, so it is set on every call.
    // Only the last folder is changed, not its parents.
    if (::chmod(folder.c_str(), 0700) != 0) {
        *error = "Cannot protect folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool writePrivateFile(const std::string& path, const std::string& text, std::string* error)
{
    // Kept beside path because rename replaces a file atomically only within one file system.
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());
    // O_EXCL fails if the name is taken again after the unlink, even by a link, so the 0600 mode
    // applies to a new file.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = "Cannot create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    size_t written = 0;
    // write() may take only part: of 100 bytes, 60 may go first and 40 on the next pass.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // Synced before the rename, or a crash could leave path naming a file whose data never reached
    // the disk.
    const bool synced = written == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = "Cannot write " + path + ": " + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    // An empty file counts as read and gives an empty text.
    return !in.bad();
}

bool readPrivateJson(const std::string& path, JsonReader& reader)
{
    std::string text;
    if (!readWholeFile(path, &text))
        return false;
    const bool parsed = reader.parse(text);
    qv::wipeSecret(text);
    // A parse that leaves no root value counts as a failure too.
    return parsed && reader.root();
}

bool writePrivateJson(const std::string& folder, const std::string& fileName, JsonWriter& writer, std::string* error)
{
    // Copied first, because the wipe below destroys the document in the writer.
    std::string text = writer.getString();
    // The writer's buffer is plain heap memory that it would free unwiped.
    qv::wipeSecret(const_cast<char*>(writer.getString()), text.size());
    // If the folder cannot be prepared nothing is written, but the wipe below still runs.
    const bool saved = makePrivateFolder(folder, error) && writePrivateFile(folder + "/" + fileName, text, error);
    qv::wipeSecret(text);
    return saved;
}
