#pragma once
// libzip, the reader of story archives. On Linux it is loaded when a story's zip is first opened
// rather than with the program, so a story in a folder never maps it nor what it brings
// (OpenSSL's libcrypto, 1.4 MB of memory, for encrypted zips morvi refuses anyway); elsewhere it
// is linked. The functions are named from libzip's own header, so their types are libzip's.

#include <zip.h>

#include <string>

namespace platform {

#define MORVI_ZIP_FUNCTIONS(X) \
  X(zip_error_init)            \
  X(zip_error_fini)            \
  X(zip_error_strerror)        \
  X(zip_source_buffer_create)  \
  X(zip_source_free)           \
  X(zip_open_from_source)      \
  X(zip_discard)               \
  X(zip_get_num_entries)       \
  X(zip_get_name)              \
  X(zip_strerror)              \
  X(zip_fopen_index)           \
  X(zip_fclose)                \
  X(zip_fread)                 \
  X(zip_file_strerror)

struct TZipLibrary {
#define MORVI_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
  MORVI_ZIP_FUNCTIONS(MORVI_ZIP_MEMBER)
#undef MORVI_ZIP_MEMBER
};

// libzip's functions, found the first time it is called, from any thread; afterwards what the
// first call found. Null when the library or one of its functions cannot be found; then Problem
// (when given) says why.
const TZipLibrary* LoadZipLibrary(std::string* problem = nullptr);

}  // namespace platform
