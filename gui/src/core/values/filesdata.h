#pragma once

#include <boost/filesystem/path.hpp>

#include <QList>
#include <QMetaType>

#include <cstdint>
#include <set>

// One item of the send side's lists: a file or folder chosen for a transfer.
struct FilesData {
    enum Status { Failed = 0, Unavailable = 1, Calculating = 2, Known = 3 };

    // Bits of `type`.
    static constexpr uint16_t SymlinkType = 1;
    static constexpr uint16_t DirectoryType = 2;
    static constexpr uint16_t FileType = 4;

    // Bits of `feature`.
    static constexpr uint16_t SharedFolderFeature = 1;
    static constexpr uint16_t WatchFolderFeature = 2;

    boost::filesystem::path path;        // on its own Location (local: absolute, links resolved)
    boost::filesystem::path logicalPath; // where it is listed and mapped in a transfer
    uint16_t type = 0;
    uint16_t feature = 0;
    uint64_t size = 0;
    int64_t mtime = 0;   // seconds since 1970-01-01 UTC
    int64_t mtimeus = 0; // microseconds, as a listing reports it
    int sizeStatus = Unavailable;
    int mtimeStatus = Unavailable;
    int mtimeusStatus = Unavailable;
    // Logical paths of the list's folder rows that contain this item; the list fills it.
    std::set<boost::filesystem::path> includedIn;
};

Q_DECLARE_METATYPE(FilesData)
