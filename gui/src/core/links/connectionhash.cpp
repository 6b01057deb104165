/*
 * Folds the address, API control port and user name, in that order, into one seed, so swapping
 * steps changes the value.
 */
#include "core/links/connectionhash.h"

#include "core/locations/location.h"

#include <boost/container_hash/hash.hpp>

#include <string>

uint64_t connectionHash(const Location& location)
{
    std::size_t seed = 0;
    boost::hash_combine(seed, location.mAddress.toStdString());
    boost::hash_combine(seed, location.mApiControlPort);
    boost::hash_combine(seed, location.mLogin.user());
    return seed;
}
