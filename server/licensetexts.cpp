/*
 * Keeps a fixed table of licence notices, keyed by library name, and hands out the same table on
 * every call.
 */
#include "server/licensetexts.h"

const std::map<std::string, std::string>& thirdPartyLicenseTexts()
{
    // Built on the first call, which C++ makes safe between threads, and never changed after that,
    // so callers can read the reference without a lock. The map orders names by byte value, which
    // puts capitals before small letters: "zlib" comes last. Adjacent literals join into one text,
    // so each line needs its own line feed. Of two entries with the same name, only the first
    // would be kept.
    static const std::map<std::string, std::string> sTexts = {
        {"OpenSSL",
         "OpenSSL 3 (https://www.openssl.org/), Copyright The OpenSSL Project Authors.\n"
         "Licensed under the Apache License, Version 2.0; you may obtain a copy of the License at\n"
         "https://www.apache.org/licenses/LICENSE-2.0. Distributed on an \"AS IS\" BASIS, WITHOUT\n"
         "WARRANTIES OR CONDITIONS OF ANY KIND.\n"},
        {"zlib",
         "zlib (https://zlib.net/), Copyright Jean-loup Gailly and Mark Adler.\n"
         "Used under the zlib licence: this software is provided 'as-is', without any express or\n"
         "implied warranty; it may be used for any purpose, including commercial applications,\n"
         "subject to the licence's conditions on origin and altered versions.\n"},
        {"Boost",
         "Boost C++ Libraries (https://www.boost.org/): filesystem, system, program_options.\n"
         "Distributed under the Boost Software License, Version 1.0\n"
         "(https://www.boost.org/LICENSE_1_0.txt).\n"},
        {"RapidJSON",
         "RapidJSON (https://rapidjson.org/), Copyright THL A29 Limited, a Tencent company, and\n"
         "Milo Yip. Licensed under the MIT License (https://opensource.org/licenses/MIT); provided\n"
         "\"AS IS\", without warranty of any kind.\n"},
    };
    return sTexts;
}
