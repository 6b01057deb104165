#pragma once

#include "arch/JsonReader.h"
#include "core/monitor/recvtransfer.h"
#include "core/monitor/transfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Small builders for monitor records in tests.
namespace recordtest {

inline std::shared_ptr<monitor::Transfer> transfer(const std::string& id, const std::string& name = "",
                                                   monitor::Status status = monitor::Sending)
{
    auto t = std::make_shared<monitor::Transfer>();
    t->transferId = id;
    t->status = status;
    if (!name.empty())
        t->userData["name"] = name;
    t->reportingServer.address = "10.0.0.1";
    t->destination.destinationIP = "10.0.0.2";
    t->metrics = monitor::computeTransferMetrics(*t);
    return t;
}

inline std::shared_ptr<monitor::RecvTransfer> recvTransfer(const std::string& id, const std::string& name = "")
{
    auto t = std::make_shared<monitor::RecvTransfer>();
    t->transferId = id;
    t->status = monitor::Receiving;
    if (!name.empty())
        t->userData["name"] = name;
    t->sourceAddr = "10.0.0.1";
    t->reportingServer.address = "10.0.0.2";
    return t;
}

// Parses text and hands its root to read; the reader keeps the nodes alive for the call.
template <typename Read>
void withJson(const std::string& text, Read read)
{
    JsonReader reader;
    ASSERT_TRUE(reader.parse(text)) << text;
    read(*reader.root());
}

} // namespace recordtest
