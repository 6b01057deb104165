# Writes the licence texts of the components the client ships, taken from the Debian packages'
# copyright files and the common licence texts they refer to. Run in script mode:
#   cmake -DOUTPUT=<file.cpp> -P writeclientlicenses.cmake
set(doc /usr/share/doc)
set(common /usr/share/common-licenses)

# The paragraph of a copyright text whose first line matches the pattern, up to the next empty line.
function(copyright_paragraph text first_line out)
  string(REGEX MATCH "\n${first_line}\n[^\n]+(\n[^\n]+)*" paragraph "${text}")
  if(paragraph STREQUAL "")
    message(FATAL_ERROR "No paragraph \"${first_line}\" in a copyright file")
  endif()
  string(SUBSTRING "${paragraph}" 1 -1 paragraph)
  set(${out} "${paragraph}\n" PARENT_SCOPE)
endfunction()

function(read_text file out)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "Missing ${file}: install the package that provides it (scripts/install-deps)")
  endif()
  file(READ ${file} text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(with_common_licences text out)
  set(result "${text}")
  foreach(name ${ARGN})
    read_text(${common}/${name} licence)
    string(APPEND result "\n\n======== ${common}/${name} ========\n\n${licence}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()


# Boost's copyright file lists every source folder (2 MB): its general paragraph and the licence
# paragraph (the one that carries the text, indented below its first line) say it all.
read_text(${doc}/libboost-filesystem1.74.0/copyright boost_raw)
copyright_paragraph("${boost_raw}" "Files: \\*" boost_files)
copyright_paragraph("${boost_raw}" "License: BSL-1.0\n [^\n]*" boost_licence)
set(boost "Upstream-Name: Boost\n\n${boost_files}\n${boost_licence}")

read_text(${doc}/libssl3/copyright openssl)
with_common_licences("${openssl}" openssl Apache-2.0)

read_text(${doc}/libqt6core6/copyright qt)
with_common_licences("${qt}" qt LGPL-3 GPL-3)

read_text(${doc}/rapidjson-dev/copyright rapidjson)

read_text(${doc}/fonts-roboto-unhinted/copyright roboto)
with_common_licences("${roboto}" roboto Apache-2.0)

read_text(${doc}/zlib1g/copyright zlib)

set(source "// Generated at build time from the Debian copyright files; do not edit.\n")
string(APPEND source "#include \"core/common/clientlicensetexts.h\"\n\n")
string(APPEND source "const ClientLicenseText kClientLicenseTexts[] = {\n")
foreach(entry "Boost|boost" "OpenSSL (QtNetwork)|openssl" "Qt|qt" "RapidJSON|rapidjson" "Roboto|roboto" "zlib|zlib")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 variable)
  set(text "${${variable}}")
  string(FIND "${text}" ")licence\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "The ${name} text contains the raw-string delimiter")
  endif()
  string(APPEND source "    {\"${name}\", R\"licence(${text})licence\"},\n")
endforeach()
string(APPEND source "};\n\nconst int kClientLicenseTextCount = int(sizeof kClientLicenseTexts / sizeof kClientLicenseTexts[0]);\n")
file(WRITE ${OUTPUT}.tmp "${source}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
