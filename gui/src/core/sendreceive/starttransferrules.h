#pragma once

#include <boost/filesystem/path.hpp>

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// The small decisions of a transfer start, kept apart from the request so each can be checked on
// its own.

// A reported socket buffer below 1.5 MiB; 0 means not reported.
bool isSmallSocketBuffer(uint64_t size);
// A receive buffer size that needs no warning: 0 (not reported) or at least 0x180000.
bool isRecvBufferSizeAcceptable(uint64_t size);

// Why a transfer to this machine by reverse dial cannot start: this machine (at address) holds no
// live registration at the sending server named senderName.
QString reverseDialNotRegisteredText(const QString& address, const QString& senderName);

// "The OS on <owner> granted a smaller UDP socket buffer than requested; ...".
QString bufferWarningText(const QString& owner);

// The label of the notification text: the quoted first path with the count of the others, or
// "<n> files" when the first path is unknown (empty).
QString notificationLabel(const std::string& firstDestPath, uint64_t totalFiles);
// "<label> transferred to folder \"<folder>\"".
QString notificationText(const QString& label, const boost::filesystem::path& folder);

// "transferFlags" of a start: the caller's flags with 1 (read the source) unless reads are
// disabled and 2 (write the destination) unless writes are disabled, combined bit by bit so a
// flag already present is never counted twice.
uint32_t combinedTransferFlags(uint32_t flags, bool disableReads, bool disableWrites);
// Whether "transferFlags" is sent at all; otherwise the server's default applies.
bool sendsTransferFlags(uint32_t flags, bool disableReads, bool disableWrites);

// The target folder as the receiving server gets it: UTF-8, trailing separators removed (a root
// stays a root), every other element kept.
std::string targetFolderText(const boost::filesystem::path& folder);

// The same folder as a receive token scoped to it shows it: its one root, named after the
// folder's last element ("shared" for a root).
std::string tokenViewOfFolder(const std::string& folder);
