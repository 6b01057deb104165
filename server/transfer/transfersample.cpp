/*
 * Turns two readings of a transfer's running totals into rates and loads by dividing each
 * counter's rise by the time between them.
 */
#include "server/transfer/transfersample.h"

#include <algorithm>

namespace {

uint64_t risen(uint64_t before, uint64_t after)
{
    // Unsigned subtraction would wrap: a fall from 1000 to 900 must give 0, not a huge number.
    return after > before ? after - before : 0;
}

double percentOf(uint64_t part, uint64_t whole)
{
    return whole ? std::min(100.0, 100.0 * double(part) / double(whole)) : 0.0;
}

} // namespace

double counterRate(uint64_t before, uint64_t after, uint64_t spanMicros)
{
    // 5000000 bytes in 2000000 microseconds make 2500000 per second.
    return spanMicros ? double(risen(before, after)) * 1e6 / double(spanMicros) : 0.0;
}

SampleRates ratesBetween(const TransferSample& previous, const TransferSample& current)
{
    const uint64_t span = risen(previous.time, current.time);
    SampleRates rates;
    rates.send = counterRate(previous.sent, current.sent, span);
    rates.ack = counterRate(previous.acked, current.acked, span);
    rates.read = counterRate(previous.read, current.read, span);
    rates.readLoad = percentOf(risen(previous.readMicros, current.readMicros), span);
    rates.ackLoad = percentOf(risen(previous.ackWaitMicros, current.ackWaitMicros), span);
    rates.capLoad = percentOf(risen(previous.capWaitMicros, current.capWaitMicros), span);
    return rates;
}
