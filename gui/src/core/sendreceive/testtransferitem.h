#pragma once

#include "core/values/filesdata.h"

#include "apiclient/RemotePath.h"

#include <QString>

#include <cstdint>
#include <map>
#include <string>

// The generated file of a test transfer and the texts that describe the test, kept apart from
// the page so each can be checked on its own.

// Bits of a test's flags: the sender reads the file, the receiver writes it.
constexpr int kTestReads = 1;
constexpr int kTestWrites = 2;

// "veltest_<MB>m_<first 12 hex digits of a new UUID>.tmp".
std::string testFileName(uint32_t sizeMb);

// The one item of a test: the file in the sending folder, its destination in the receiving
// folder, a plain file of sizeMb * 1048576 bytes.
FilesData makeTestItem(const zx::velmorant::RemotePath& sendingFolder,
                       const zx::velmorant::RemotePath& receivingFolder, const std::string& fileName,
                       uint32_t sizeMb);

// "name" and "description" of a test transfer: "Test transfer to <receiver>" with the switched-off
// sides in brackets, and where the file goes.
std::map<std::string, QString> testTransferUserData(const FilesData& item, int flags, const QString& sendName,
                                                     const zx::velmorant::RemotePath& receivingFolder,
                                                     const QString& recvName);
